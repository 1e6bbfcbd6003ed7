// A track whose first packet lies beyond FFmpeg's probe window (after
// seconds of video) comes without a sample format from the container, or in
// a transport stream without any of its parameters: the chain is built for
// the frames the decoder gives, and the output is what FFmpeg decodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/AudioCheck.h"
#include "support/DtsHdShape.h"
#include "support/MediaFixtures.h"
#include "support/TestFiles.h"

namespace {

// 25 s of small video with 4 s of 5.1(side) audio that starts at 18 s; each
// channel at its own level, so that one in another's place shows.
bool makeLateTrack(const std::string& path, const std::vector<std::string>& codec) {
    std::vector<std::string> args = {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=25", "-itsoffset", "18",
                                     "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=4",
                                     "-af", "pan=5.1(side)|c0=0.9*c0|c1=0.8*c0|c2=0.7*c0|c3=0.6*c0|c4=0.5*c0|c5=0.4*c0", "-c:v", "mpeg4"};
    args.insert(args.end(), codec.begin(), codec.end());
    args.push_back(path);
    return ffmpegMake(args);
}

TEST(LateTrack, ConvertsAsFfmpegDecodesIt) {
    const std::vector<std::string> truehd = {"-c:a", "truehd", "-strict", "-2"}, dts = {"-c:a", "dca", "-strict", "-2"};
    struct Case {
        const char* name;
        std::vector<std::string> codec;
        std::vector<std::string> options;
        double gain;  // of the output against FFmpeg's decoding
    } cases[] = {
        {"TrueHD to 32-bit WAV", truehd, {"--type", "3", "--bits", "32"}, 1},
        {"TrueHD to FLAC", truehd, {"--type", "4"}, 1},
        {"DTS to 32-bit WAV", dts, {"--type", "3", "--bits", "32"}, 1},
        // With a volume the frames go through the filter graph first.
        {"TrueHD with a volume", truehd, {"--type", "3", "--bits", "32", "--volume", "-6.02"}, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string in = dir.file("late.mkv"), out = dir.file(c.options[1] == "4" ? "out.flac" : "out.wav");
        ASSERT_TRUE(makeLateTrack(in, c.codec));
        // The fixture shows the fault: the container leaves the sample format unset.
        const std::vector<ProbeFields> streams = ffprobeAudioStreams(in);
        ASSERT_EQ(streams.size(), 1u);
        ASSERT_EQ(streams[0].at("sample_fmt"), "unknown");

        const TranscodeRun run = transcode(c.options, in, out);
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        const Decoded ours = decodeAudio(out), ffmpeg = decodeAudio(in);
        ASSERT_EQ(ours.channels, 6);
        ASSERT_EQ(ours.frames(), 4 * 48000);
        ASSERT_EQ(ours.frames(), ffmpeg.frames());
        if (c.gain == 1) {
            EXPECT_TRUE(ours.samples == ffmpeg.samples);
        } else {
            for (int ch = 0; ch < 6; ++ch)
                EXPECT_NEAR(rms(ours.channel(ch)) / rms(ffmpeg.channel(ch)), c.gain, 0.002) << "channel " << ch;
        }
    }
}

const std::vector<std::string> kLongProbe = {"-analyzeduration", "100M", "-probesize", "200M"};

// 25 s of small video in a Blu-ray transport stream, with `audio` (input
// options and file) from 20 s on, its codec options `codec`.
bool makeLateTransportStream(const std::string& path, const std::vector<std::string>& audio,
                             const std::vector<std::string>& codec) {
    std::vector<std::string> args = {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=25", "-itsoffset", "20"};
    args.insert(args.end(), audio.begin(), audio.end());
    args.insert(args.end(), {"-map", "0:v", "-map", "1:a", "-c:v", "mpeg4"});
    args.insert(args.end(), codec.begin(), codec.end());
    args.insert(args.end(), {"-f", "mpegts", "-mpegts_m2ts_mode", "1", path});
    return ffmpegMake(args);
}

TEST(LateTrack, InATransportStreamConvertsAsFfmpegDecodesItWithALongerProbe) {
    const std::vector<std::string> tone = {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=4",
                                           "-af", "pan=5.1(side)|c0=0.9*c0|c1=0.8*c0|c2=0.7*c0|c3=0.6*c0|c4=0.5*c0|c5=0.4*c0"};
    struct Case {
        const char* name;
        std::vector<std::string> codec;
        bool extension;  // DTS core frames each followed by an extension substream
    } cases[] = {
        {"TrueHD", {"-c:a", "truehd", "-strict", "-2"}, false},
        {"DTS", {"-c:a", "dca", "-strict", "-2"}, false},
        {"DTS with an extension substream", {"-c:a", "copy"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string in = dir.file("late.m2ts"), out = dir.file("out.wav");
        std::vector<std::string> audio = tone;
        if (c.extension) {
            const std::string core = dir.file("core.dts"), hd = dir.file("hd.dts");
            std::vector<std::string> make = tone;
            make.insert(make.end(), {"-c:a", "dca", "-strict", "-2", "-f", "dts", core});
            ASSERT_TRUE(ffmpegMake(make));
            const std::vector<uint8_t> shaped = withExtensionSubstreams(readFile(core), 2600);
            ASSERT_FALSE(shaped.empty());
            writeFile(hd, shaped);
            audio = {"-f", "dts", "-i", hd};
        }
        ASSERT_TRUE(makeLateTransportStream(in, audio, c.codec));
        // The fixture shows the fault: FFmpeg's default probe finds no parameters.
        const std::vector<ProbeFields> streams = ffprobeAudioStreams(in);
        ASSERT_FALSE(streams.empty());
        ASSERT_EQ(streams[0].at("sample_rate"), "0");

        const TranscodeRun run = transcode({"--type", "3", "--bits", "32"}, in, out);
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        const Decoded ours = decodeAudio(out), ffmpeg = decodeAudio(in, kLongProbe);
        ASSERT_EQ(ours.channels, 6);
        ASSERT_GE(ours.frames(), 4 * 48000);
        // FFmpeg's count of channels comes from the short probe: compare samples.
        ASSERT_EQ(ours.samples.size(), ffmpeg.samples.size());
        EXPECT_TRUE(ours.samples == ffmpeg.samples);
    }
}

uint32_t mpegCrc(const uint8_t* data, size_t size) {
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 0; i < size; ++i) {
        crc ^= uint32_t(data[i]) << 24;
        for (int bit = 0; bit < 8; ++bit) crc = crc & 0x80000000 ? crc << 1 ^ 0x04C11DB7 : crc << 1;
    }
    return crc;
}

// The transport stream's audio made unknowable: its type in the program
// table one FFmpeg does not know, its payload zeros, so that no probe of its
// bytes names it either.
void hideAudioKind(std::vector<uint8_t>& ts, int pmtPid, int audioPid) {
    for (size_t at = 4; at + 188 <= ts.size(); at += 192) {
        uint8_t* p = &ts[at];
        const int pid = (p[1] & 0x1F) << 8 | p[2];
        const bool start = p[1] & 0x40;
        size_t q = 4;
        if (p[3] & 0x20) q += 1 + p[4];
        if (pid == audioPid) {
            if (start) q += 9 + p[q + 8];
            std::fill(p + q, p + 188, 0);
        } else if (pid == pmtPid && start) {
            uint8_t* section = p + q + 1 + p[q];
            const size_t length = size_t((section[1] & 0x0F) << 8 | section[2]), end = 3 + length - 4;
            for (size_t e = 12 + size_t((section[10] & 0x0F) << 8 | section[11]); e + 5 <= end;
                 e += 5 + size_t((section[e + 3] & 0x0F) << 8 | section[e + 4]))
                if (((section[e + 1] & 0x1F) << 8 | section[e + 2]) == audioPid) section[e] = 0x9F;
            const uint32_t crc = mpegCrc(section, end);
            for (int k = 0; k < 4; ++k) section[end + size_t(k)] = uint8_t(crc >> (24 - 8 * k));
        }
    }
}

TEST(LateTrack, OfNoKnownKindFailsSayingItsParametersWereNotFound) {
    TempDir dir;
    const std::string in = dir.file("unknown.m2ts"), out = dir.file("out.wav");
    ASSERT_TRUE(makeLateTransportStream(in, {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=4"},
                                        {"-c:a", "dca", "-strict", "-2"}));
    std::vector<uint8_t> bytes = readFile(in);
    // FFmpeg's muxer puts the program table at PID 0x100 and the audio at 0x1100.
    hideAudioKind(bytes, 0x100, 0x1100);
    writeFile(in, bytes);
    // Not even FFmpeg's longer probe names it.
    ASSERT_TRUE(decodeAudio(in, kLongProbe).samples.empty());

    const TranscodeRun run = transcode({"--type", "3"}, in, out);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.errors.find("The parameters of stream 1 of " + in + " could not be found"), std::string::npos)
        << run.errors;
}

}  // namespace
