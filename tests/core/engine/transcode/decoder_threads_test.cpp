// Decoders that FFmpeg could run in threads (FLAC, ALAC, WavPack, TTA) give
// every sample as FFmpeg decodes it, whatever the number of processors, and
// so does damage and what is said of it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/TimeText.h"
#include "support/AudioCheck.h"
#include "support/MediaFixtures.h"
#include "support/ProcessorCounts.h"
#include "support/TestFiles.h"

namespace {

// Converts `in` on each processor count: the first output must decode as
// FFmpeg decoded the input, the others be that output byte for byte, and
// each run's stderr pass `check`.
void expectTheSameOnEveryProcessorCount(const std::vector<std::string>& arguments, const std::string& in,
                                        const std::string& out, const Decoded& ffmpeg,
                                        const std::function<void(const std::string&)>& check) {
    std::vector<uint8_t> first;
    for (const int cpus : processorCounts()) {
        SCOPED_TRACE(std::to_string(cpus) + " processors");
        const TranscodeRun run = transcode(arguments, in, out, cpus);
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        check(run.errors);
        if (!first.empty()) {
            EXPECT_TRUE(readFile(out) == first);
            continue;
        }
        const Decoded ours = decodeAudio(out);
        EXPECT_EQ(ours.frames(), ffmpeg.frames());
        EXPECT_TRUE(ours.samples == ffmpeg.samples);
        first = readFile(out);
    }
}

TEST(DecoderThreads, EverySampleOnAnyNumberOfProcessors) {
    struct Case {
        const char* extension;
        const char* codec;
    } cases[] = {{"flac", "flac"}, {"m4a", "alac"}, {"wv", "wavpack"}, {"tta", "tta"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codec);
        TempDir dir;
        const std::string in = dir.file(std::string("in.") + c.extension), out = dir.file("out.wav");
        // Not a whole number of any coder's frames.
        ASSERT_TRUE(ffmpegMake({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=3.0107", "-af",
                                "pan=stereo|c0=c0|c1=-0.5*c0", "-c:a", c.codec, in}));
        const Decoded ffmpeg = decodeAudio(in);
        ASSERT_GT(ffmpeg.frames(), 3 * 44100);
        expectTheSameOnEveryProcessorCount({"--type", "3", "--bits", "16"}, in, out, ffmpeg, [](const std::string&) {});
    }
}


// The lines of a run that name its input (the stream dump's aside): the
// program's own lines of what it passed over.
std::vector<std::string> linesNaming(const std::string& errors, const std::string& in) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < errors.size()) {
        size_t end = errors.find('\n', start);
        if (end == std::string::npos) end = errors.size();
        const std::string line = errors.substr(start, end - start);
        if (line.find(in) != std::string::npos && line.rfind("Input #", 0) != 0) lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// Damage a decoder refuses or only logs gives the same audio and the same
// lines whatever the number of processors: FFmpeg's frame threads dropped
// the frames around this FLAC damage without an error on two or more.
TEST(DecoderThreads, DamageGivesTheSameAudioAndLinesOnAnyNumberOfProcessors) {
    struct Case {
        const char* name;
        const char* extension;
        std::vector<std::string> make;  // ffmpeg's arguments before the output
        size_t packet;                  // where the bytes are damaged: from its start,
        long offset;                    // back from it where negative
        size_t bytes;
        uint8_t mask;                   // what they are XORed with
        size_t linePacket;              // where the line says the damage is
        std::string line;               // its text before " in FILE, the first at T"
    } cases[] = {
        {"FLAC damage frame threads drop silently", "flac",
         {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=20", "-af", "pan=stereo|c0=c0|c1=-0.5*c0",
          "-c:a", "flac"},
         89, 2556, 256, 0x5A, 90, "Skipped 1 damaged packet the decoder refused"},
        // The last byte of a frame is its CRC: the frame decodes as if whole.
        {"FLAC frame whose CRC fails", "flac",
         {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=20", "-c:a", "flac"},
         41, -1, 1, 0x01, 40, "The decoder found damaged data 1 time"},
        {"TrueHD payload bit flip", "thd",
         {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=4", "-af",
          "pan=5.1|c0=c0|c1=0.5*c0|c2=0.3*c0|c3=0.1*c0|c4=0.7*c0|c5=0.2*c0", "-c:a", "truehd", "-strict", "-2", "-f",
          "truehd"},
         1001, 46, 1, 0x10, 1001, "The decoder found damaged data 1 time"},
        {"AC-3 block concealed", "ac3",
         {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=4", "-ac", "2", "-c:a", "ac3", "-b:a",
          "192k"},
         60, 26, 1, 0xFF, 60, "The decoder found damaged data 1 time"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string clean = dir.file(std::string("clean.") + c.extension),
                          in = dir.file(std::string("damaged.") + c.extension), out = dir.file("out.wav");
        std::vector<std::string> make = c.make;
        make.push_back(clean);
        ASSERT_TRUE(ffmpegMake(make));
        const std::vector<ProbeFields> packets = ffprobeAudioPackets(clean);
        ASSERT_GT(packets.size(), c.linePacket);
        std::vector<uint8_t> bytes = readFile(clean);
        const size_t at = static_cast<size_t>(std::stol(packets[c.packet].at("pos")) + c.offset);
        ASSERT_LE(at + c.bytes, bytes.size());
        for (size_t i = at; i < at + c.bytes; ++i) bytes[i] ^= c.mask;
        writeFile(in, bytes);
        const std::string line = c.line + " in " + in + ", the first at " +
                                 timeTextOf(std::llround(std::stod(packets[c.linePacket].at("pts_time")) * 1e6)) +
                                 (c.line.rfind("The decoder", 0) == 0 ? ": the audio there may be wrong" : "");
        // FFmpeg's decoding on one thread, which is what ours must give everywhere.
        const Decoded ffmpeg = decodeAudio(in, {"-threads", "1"});
        expectTheSameOnEveryProcessorCount({"--type", "3", "--bits", "32"}, in, out, ffmpeg,
                                           [&](const std::string& errors) {
                                               EXPECT_EQ(linesNaming(errors, in), std::vector<std::string>{line})
                                                   << errors;
                                           });
    }
}

}  // namespace
