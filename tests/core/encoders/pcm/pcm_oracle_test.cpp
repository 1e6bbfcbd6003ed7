// Samples read through the PCM reader against what ffmpeg and sox decode
// from the same files.
#include <gtest/gtest.h>

#include <cstring>

#include "encoders/pcm/PcmReader.h"
#include "support/PcmStreams.h"
#include "support/WavBuilder.h"

namespace {

using F = PcmSampleFormat;

// Raw little-endian samples decoded by ffmpeg ("s32le", "f32le", ...).
std::vector<uint8_t> ffmpegDecode(const std::string& path, const std::string& raw) {
    // -v error keeps stderr to errors only, and "-" sends the raw samples to stdout.
    const CommandResult r = runCommand({"ffmpeg", "-v", "error", "-i", path, "-f", raw, "-c:a", "pcm_" + raw, "-"});
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    return bytesOf(r.output);
}

// An ASSERT failure here returns only from make; the calling test keeps running and fails later.
void make(const std::vector<std::string>& argv) {
    const CommandResult r = runCommand(argv);
    ASSERT_EQ(r.exitCode, 0) << argv[0] << ": " << r.errors;
}

// The single file is opened through PcmStreams in the requested format and read to its end.
std::vector<uint8_t> readThrough(PcmSampleFormat format, const std::string& path, const TempDir& dir) {
    PcmStreams streams(dir);
    PcmReader reader;
    const PcmOpenResult r = openPcm(reader, {streams.path(path)}, format);
    EXPECT_EQ(r.result, 0) << r.errors;
    return readAllPcm(reader, 4096);
}

// Read format and the ffmpeg raw format that matches it.
struct Target {
    F format;
    const char* raw;
};
// Each read format is paired with the ffmpeg raw format of the same bytes.
const Target s32{F::S32, "s32le"}, flt{F::FLT, "f32le"}, dbl{F::DBL, "f64le"}, s16{F::S16, "s16le"};

}  // namespace

// The last two cases read in a format unlike the file's, so the reader's conversion must give the
// same bytes as ffmpeg's own.
TEST(PcmOracle, FfmpegFilesOfEveryDepth) {
    struct Case {
        const char* codec;
        Target target;
    } cases[] = {
        {"pcm_u8", s32}, {"pcm_s16le", s32}, {"pcm_s24le", s32}, {"pcm_s32le", s32},
        {"pcm_f32le", flt}, {"pcm_f64le", dbl}, {"pcm_s24le", s16}, {"pcm_s16le", flt},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codec);
        const std::string wav = dir.file(std::string(c.codec) + ".wav");
        // Three 0.7-second sources, a 440 Hz sine, noise with a fixed seed and a 97 Hz sine,
        // merged into one three-channel file in the case's codec.
        make({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=f=440:d=0.7:sample_rate=48000", "-f", "lavfi",
              "-i", "anoisesrc=d=0.7:a=0.9:seed=7:r=48000", "-f", "lavfi", "-i", "sine=f=97:d=0.7:sample_rate=48000",
              "-filter_complex", "[0][1][2]amerge=inputs=3", "-c:a", c.codec, wav});
        const std::vector<uint8_t> ours = readThrough(c.target.format, wav, dir);
        EXPECT_FALSE(ours.empty());
        EXPECT_TRUE(ours == ffmpegDecode(wav, c.target.raw));
    }
}

TEST(PcmOracle, SoxFilesWithFactAndExtensibleChunks) {
    struct Case {
        std::vector<std::string> encoding;
        int channels;
        Target target;
    } cases[] = {
        {{"-b", "8", "-e", "unsigned"}, 1, s32},   {{"-b", "16", "-e", "signed"}, 2, s32},
        {{"-b", "24", "-e", "signed"}, 6, s32},    {{"-b", "32", "-e", "signed"}, 3, s32},
        {{"-b", "32", "-e", "float"}, 6, flt},     {{"-b", "64", "-e", "float"}, 2, dbl},
        {{"-b", "16", "-e", "signed"}, 8, s16},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding[1] + " bits, " + c.encoding[3] + ", " + std::to_string(c.channels) + " channels");
        const std::string wav = dir.file("sox.wav");
        std::vector<std::string> argv = {"sox", "-V1", "-n", "-r", "44100", "-c", std::to_string(c.channels)};
        argv.insert(argv.end(), c.encoding.begin(), c.encoding.end());
        // The sox command makes 0.6 seconds of synthesized sound at volume 0.7 into the file named
        // first.
        for (const char* s : {wav.c_str(), "synth", "0.6", "sine", "300", "pinknoise", "sine", "1000", "vol", "0.7"})
            argv.push_back(s);
        make(argv);
        const std::vector<uint8_t> ours = readThrough(c.target.format, wav, dir);
        EXPECT_FALSE(ours.empty());
        EXPECT_TRUE(ours == ffmpegDecode(wav, c.target.raw));
    }
}

TEST(PcmOracle, TwentyBitFileLeftJustifiedInThreeBytes) {
    // No tool here writes 20-bit WAV; ffmpeg reads one as 24-bit samples.
    std::vector<uint8_t> samples;
    // A fixed seed and fixed constants make the same samples on every run.
    uint32_t state = 99;
    for (int i = 0; i < 2 * 3000; ++i) {
        state = state * 1103515245u + 12345u;
        // The mask keeps 20 bits at the top of each 3-byte sample and zeroes its low 4 bits.
        appendLe(samples, (state >> 8) & 0xFFFFF0u, 3);
    }
    TempDir dir;
    const std::string wav = dir.file("s20.wav");
    writeFile(wav, WavBuilder().fmt(1, 2, 48000, 20).chunk("data", samples).bytes());
    const std::vector<uint8_t> ours = readThrough(F::S32, wav, dir);
    // 3000 frames of two channels at 4 bytes each when read as S32.
    EXPECT_EQ(ours.size(), 3000u * 2 * 4);
    EXPECT_TRUE(ours == ffmpegDecode(wav, "s32le"));
}

TEST(PcmOracle, PipedFfmpegWavReadsToItsEnd) {
    TempDir dir;
    const CommandResult piped = runCommand({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                                            "anoisesrc=d=1.1:r=48000:seed=1", "-ac", "2", "-f", "wav", "-"});
    ASSERT_EQ(piped.exitCode, 0) << piped.errors;
    const std::vector<uint8_t> bytes = bytesOf(piped.output);
    // Bytes 4 to 7 hold the RIFF size, left as all ones by a writer that cannot seek back.
    ASSERT_EQ(std::memcmp(&bytes[4], "\xFF\xFF\xFF\xFF", 4), 0);  // the sizes were never filled in
    const std::string wav = dir.file("piped.wav");
    writeFile(wav, bytes);
    const std::vector<uint8_t> expected = ffmpegDecode(wav, "s16le");
    // 1.1 seconds at 48000 Hz are 52800 frames, of two 2-byte samples each.
    EXPECT_EQ(expected.size(), 52800u * 4);
    EXPECT_TRUE(readThrough(F::S16, wav, dir) == expected);
    PcmStreams streams(dir);
    PcmReader reader;
    // The same bytes are read again from a pipe, where the reader cannot seek.
    ASSERT_EQ(openPcm(reader, {streams.pipe(bytes)}, F::S16).result, 0);
    EXPECT_TRUE(readAllPcm(reader, 1000) == expected);
}

TEST(PcmOracle, Rf64IsRefused) {
    TempDir dir;
    const std::string wav = dir.file("rf64.wav");
    // -rf64 always makes ffmpeg write an RF64 header in place of RIFF, which the reader refuses.
    make({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=d=0.1", "-rf64", "always", wav});
    PcmStreams streams(dir);
    PcmReader reader;
    const PcmOpenResult r = openPcm(reader, {streams.path(wav)}, F::S16);
    EXPECT_EQ(r.result, -1);
    EXPECT_EQ(r.errors, "invalid RIFF id in wav header\nerror initializing file #0\n");
}

TEST(PcmDriver, WritesSamplesAndDescribesTheSource) {
    TempDir dir;
    const std::string left = dir.file("l.wav"), right = dir.file("r.wav");
    make({"sox", "-V1", "-n", "-r", "48000", "-b", "24", left, "synth", "0.3", "sine", "440"});
    make({"sox", "-V1", "-n", "-r", "48000", "-b", "24", right, "synth", "0.2", "whitenoise"});
    const CommandResult r = runCommand({driverPath(), "pcm", "s24", left, right});
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    // The longer input, 0.3 seconds at 48000 Hz, gives 14400 samples; two mono files give mask
    // 0x3.
    EXPECT_EQ(r.errors, "channels=2 rate=48000 mask=0x3 samples=14400\n");
    // ffmpeg's interleaving of the same two files, shorter one padded with silence.
    const CommandResult joined = runCommand({"ffmpeg", "-v", "error", "-i", left, "-i", right, "-filter_complex",
                                             "[1]apad[p];[0][p]amerge=inputs=2", "-f", "s32le", "-c:a", "pcm_s32le", "-"});
    ASSERT_EQ(joined.exitCode, 0) << joined.errors;
    // S24 in memory is the value itself; ffmpeg's s32 carries it in the top 24 bits.
    ASSERT_EQ(r.output.size(), joined.output.size());
    for (size_t i = 0; i < r.output.size(); i += 4) {
        int32_t ours, theirs;
        std::memcpy(&ours, &r.output[i], 4);
        std::memcpy(&theirs, &joined.output[i], 4);
        // The 24-bit source leaves ffmpeg's low byte zero, so dividing by 256 is exact.
        ASSERT_EQ(ours, theirs / 256) << "sample " << i / 4;
    }
}

TEST(PcmDriver, RefusedFileFailsWithTheReadersLine) {
    TempDir dir;
    const std::string bad = dir.file("bad.wav");
    // A 12-bit header is refused at open, before any sample is written to stdout.
    writeFile(bad, WavBuilder().fmt(1, 1, 48000, 12).chunk("data", byteRamp(4)).bytes());
    const CommandResult r = runCommand({driverPath(), "pcm", "s16", bad});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(r.errors, "unsupported sample bit width in wav header: 12\nerror initializing file #0\n");
    EXPECT_EQ(r.output, "");
}
