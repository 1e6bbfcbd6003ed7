// Damage a run passes over, as FFmpeg's tools do, is said in the log at the
// end: packets the decoder refused, packets without a DTS core, and an input
// (WAV, W64, AIFF, FLAC) that ends before the length its header states.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/common/StreamDescription.h"
#include "support/AudioCheck.h"
#include "support/MediaFixtures.h"
#include "support/ProcessorCounts.h"
#include "support/TestFiles.h"

namespace {

int64_t microseconds(const std::string& seconds) { return std::llround(std::stod(seconds) * 1e6); }

// A whole-number field of an ffprobe entry ("pos", "size").
int64_t number(const ProbeFields& entry, const char* key) { return std::atoll(entry.at(key).c_str()); }

// Index of the packet that holds byte `at` of the file.
size_t packetHolding(const std::vector<ProbeFields>& packets, int64_t at) {
    for (size_t i = 0; i < packets.size(); ++i)
        if (at >= number(packets[i], "pos") && at < number(packets[i], "pos") + number(packets[i], "size")) return i;
    return packets.size();
}

// What is left of a 10 s input is what FFmpeg decodes of it, and short of
// 10 s; the frames FFmpeg decodes.
int64_t expectShortAsFfmpegDecodes(const Decoded& ffmpeg, const std::string& out) {
    const Decoded ours = decodeAudio(out);
    EXPECT_LT(ours.frames(), 10 * 48000);
    EXPECT_EQ(ours.frames(), ffmpeg.frames());
    EXPECT_TRUE(ours.samples == ffmpeg.samples);
    return int64_t(ffmpeg.frames());
}

// A stereo 440 Hz sine at 48 kHz, as FLAC.
bool makeFlac(const std::string& path, int seconds) {
    return ffmpegMake({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=" + std::to_string(seconds),
                       "-ac", "2", "-c:a", "flac", path});
}

TEST(DamageReport, DamagedFlacSaysHowManyPacketsWereSkippedAndWhere) {
    struct Case {
        const char* name;
        std::vector<double> where;  // of the runs of damaged bytes, as parts of the file
    } cases[] = {
        {"far apart", {0.25, 0.5, 0.75}},
        // Frames a decoder working in threads still holds when the input ends.
        {"among the last frames", {0.97, 0.985, 0.995}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string clean = dir.file("clean.flac"), in = dir.file("damaged.flac"), out = dir.file("out.wav");
        ASSERT_TRUE(makeFlac(clean, 10));
        // Runs of bytes overwritten in the middle of frames, each in a frame of its own.
        std::vector<uint8_t> bytes = readFile(clean);
        const std::vector<ProbeFields> packets = ffprobeAudioPackets(clean);
        std::vector<size_t> hit;
        for (const double where : c.where) {
            const size_t at = static_cast<size_t>(bytes.size() * where);
            for (size_t i = at; i < at + 64; ++i) bytes[i] ^= 0x5A;
            hit.push_back(packetHolding(packets, static_cast<int64_t>(at)));
        }
        writeFile(in, bytes);
        ASSERT_LT(hit.back(), packets.size());
        const Decoded ffmpeg = decodeAudio(in);
        const std::string line = "Skipped " + std::to_string(hit.size()) + " damaged packets the decoder refused in " +
                                 in + ", the first at " + timeTextOf(microseconds(packets[hit[0]].at("pts_time")));

        // The decoder's threads tell of a damaged packet some packets later,
        // the last ones only when it is drained.
        for (const int cpus : processorCounts()) {
            SCOPED_TRACE(std::to_string(cpus) + " processors");
            const TranscodeRun run = transcode({"--type", "3", "--bits", "16"}, in, out, cpus);
            ASSERT_EQ(run.exitCode, 0) << run.errors;
            expectShortAsFfmpegDecodes(ffmpeg, out);
            EXPECT_NE(run.errors.find(line), std::string::npos) << run.errors;
        }
    }
}

TEST(DamageReport, NothingDecodedBecauseEveryPacketWasRefusedFailsTheRun) {
    TempDir dir;
    const std::string clean = dir.file("clean.flac"), in = dir.file("damaged.flac"), out = dir.file("out.wav");
    ASSERT_TRUE(makeFlac(clean, 2));
    // Every frame keeps its header, so the demuxer finds it, and fails its check.
    std::vector<uint8_t> bytes = readFile(clean);
    for (const ProbeFields& p : ffprobeAudioPackets(clean)) {
        const size_t pos = static_cast<size_t>(number(p, "pos")), size = static_cast<size_t>(number(p, "size"));
        for (size_t i = pos + 16; i + 2 < pos + size && i < bytes.size(); ++i) bytes[i] ^= 0x5A;
    }
    writeFile(in, bytes);

    for (const int cpus : processorCounts()) {
        SCOPED_TRACE(std::to_string(cpus) + " processors");
        const TranscodeRun run = transcode({"--type", "3", "--bits", "16"}, in, out, cpus);
        EXPECT_NE(run.exitCode, 0) << run.errors;
        EXPECT_NE(run.errors.find("No audio could be decoded from"), std::string::npos) << run.errors;
        EXPECT_NE(run.errors.find("damaged packets the decoder refused in " + in), std::string::npos) << run.errors;
    }
}

TEST(DamageReport, WavCutShortSaysWhereItEnds) {
    const std::string note = " ends at 00:00:03.500, before the 00:00:10.000 its header states";
    struct Case {
        const char* name;
        std::vector<std::string> muxer;
        bool streamed;  // the data size left unknown, as a writer to a pipe leaves it
    } cases[] = {{"RIFF", {}, false}, {"RF64", {"-rf64", "always"}, false}, {"streamed RIFF", {}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string whole = dir.file("whole.wav"), in = dir.file("cut.wav"), out = dir.file("out.flac");
        std::vector<std::string> make = {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=10",
                                         "-ac", "2", "-c:a", "pcm_s16le"};
        make.insert(make.end(), c.muxer.begin(), c.muxer.end());
        make.push_back(whole);
        ASSERT_TRUE(ffmpegMake(make));
        std::vector<uint8_t> bytes = readFile(whole);
        const size_t header = bytes.size() - 10 * 48000 * 4;
        if (c.streamed) std::fill(bytes.begin() + long(header) - 4, bytes.begin() + long(header), 0xFF);
        // A whole file says nothing of the kind.
        writeFile(whole, bytes);
        const TranscodeRun wholeRun = transcode({"--type", "4"}, whole, out);
        ASSERT_EQ(wholeRun.exitCode, 0) << wholeRun.errors;
        EXPECT_EQ(wholeRun.errors.find("its header states"), std::string::npos) << wholeRun.errors;

        // Cut after 3.5 s of whole sample frames.
        bytes.resize(header + 168000 * 4);
        writeFile(in, bytes);
        const TranscodeRun run = transcode({"--type", "4"}, in, out);
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        const Decoded ours = decodeAudio(out), ffmpeg = decodeAudio(in);
        EXPECT_EQ(ours.frames(), 168000);
        EXPECT_TRUE(ours.samples == ffmpeg.samples);
        EXPECT_EQ(run.errors.find(in + note) != std::string::npos, !c.streamed) << run.errors;
    }
}

TEST(DamageReport, OtherFormatsCutShortSayWhereTheyEnd) {
    // Each states its length its own way: AIFF a frame count, W64 a data
    // size, FLAC its total samples.
    struct Case {
        const char* extension;
        std::vector<int> cpus;  // 0: the machine's own; FLAC decodes in threads
    } cases[] = {{"aiff", {0}}, {"w64", {0}}, {"flac", processorCounts()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        TempDir dir;
        const std::string whole = dir.file(std::string("whole.") + c.extension),
                          in = dir.file(std::string("cut.") + c.extension), out = dir.file("out.wav");
        ASSERT_TRUE(ffmpegMake({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=10", "-ac", "2",
                                "-c:a", std::string(c.extension) == "flac" ? "flac" : "pcm_s16le", whole}));
        const TranscodeRun wholeRun = transcode({"--type", "3", "--bits", "16"}, whole, out);
        ASSERT_EQ(wholeRun.exitCode, 0) << wholeRun.errors;
        EXPECT_EQ(wholeRun.errors.find("its header states"), std::string::npos) << wholeRun.errors;

        std::vector<uint8_t> bytes = readFile(whole);
        bytes.resize(bytes.size() * 55 / 100);
        writeFile(in, bytes);
        const Decoded ffmpeg = decodeAudio(in);
        for (const int cpus : c.cpus) {
            SCOPED_TRACE(std::to_string(cpus) + " processors");
            const TranscodeRun run = transcode({"--type", "3", "--bits", "16"}, in, out, cpus);
            ASSERT_EQ(run.exitCode, 0) << run.errors;
            const int64_t frames = expectShortAsFfmpegDecodes(ffmpeg, out);
            const std::string line = in + " ends at " + timeTextOf(std::llround(frames * 1e6 / 48000)) +
                                     ", before the 00:00:10.000 its header states";
            EXPECT_NE(run.errors.find(line), std::string::npos) << run.errors;
        }
    }
}

TEST(DamageReport, PacketsWithoutADtsCoreAreCountedAndTheRestIsCopied) {
    TempDir dir;
    const std::string clean = dir.file("clean.mkv"), in = dir.file("damaged.mkv"), out = dir.file("out.dts");
    ASSERT_TRUE(ffmpegMake({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=2", "-ac", "2", "-c:a",
                            "dca", "-strict", "-2", clean}));
    // The core sync word of the 20th and the 40th packet damaged.
    std::vector<uint8_t> bytes = readFile(clean);
    const std::vector<ProbeFields> packets = ffprobeAudioPackets(clean);
    const size_t damaged[] = {20, 40};
    const uint8_t sync[] = {0x7F, 0xFE, 0x80, 0x01};
    for (const size_t k : damaged) {
        // The packet's data follows the Matroska block header at its position.
        const auto at = std::search(bytes.begin() + number(packets[k], "pos"), bytes.end(),
                                    std::begin(sync), std::end(sync));
        ASSERT_NE(at, bytes.end());
        *at ^= 0xFF;
    }
    writeFile(in, bytes);

    const TranscodeRun run = transcode({"--type", "7"}, in, out);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    // FFmpeg's copy of the clean cores, less the two damaged packets.
    const std::string copy = dir.file("copy.dts");
    ASSERT_TRUE(ffmpegMake({"-i", clean, "-c", "copy", "-f", "dts", copy}));
    std::vector<uint8_t> expected = readFile(copy);
    const size_t frame = static_cast<size_t>(number(packets[0], "size"));
    ASSERT_EQ(expected.size(), frame * packets.size());
    for (auto k = std::rbegin(damaged); k != std::rend(damaged); ++k)
        expected.erase(expected.begin() + long(*k * frame), expected.begin() + long((*k + 1) * frame));
    EXPECT_TRUE(readFile(out) == expected);
    const std::string line = "Skipped 2 packets without a DTS core in " + in + ", the first at " +
                             timeTextOf(microseconds(packets[damaged[0]].at("pts_time")));
    EXPECT_NE(run.errors.find(line), std::string::npos) << run.errors;
}

}  // namespace
