/*
 * Tests the WAV path of PcmReader. Each test builds a RIFF/WAVE byte image with WavBuilder and
 * hands it to openPcm or reader.open, as a regular file or as a pipe through PcmStreams. It then
 * checks the header fields the reader fills and the bytes or frames that read and readAllPcm
 * deliver. Refusals compare the exact error text: the parse's own line, then the reader's "error
 * initializing file #0" line. Other tests drive read directly to cover the per-call frame cap,
 * sign widening of packed samples, partial trailing frames, files past 4 GiB, randomly mutated
 * headers and a stream that fails mid-read.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "encoders/pcm/PcmReader.h"
#include "support/PcmStreams.h"
#include "support/StderrCapture.h"
#include "support/WavBuilder.h"

namespace {

using F = PcmSampleFormat;

// Returns v as four bytes from appendLe, used here as the 4-byte body of a "fact" chunk.
std::vector<uint8_t> le32(uint32_t v) {
    std::vector<uint8_t> b;
    appendLe(b, v, 4);
    return b;
}

// A plain 16-bit stereo file at 48 kHz around the given data chunk.
std::vector<uint8_t> stereo16(const std::vector<uint8_t>& samples) {
    // The 12-byte RIFF header, the 24-byte fmt chunk and the 8-byte data header put the first
    // sample at byte 44, the offset CanonicalHeaderStartsAtByte44 expects.
    return WavBuilder().fmt(1, 2, 48000, 16).chunk("data", samples).bytes();
}

// The 16-byte body of a plain "fmt " chunk.
std::vector<uint8_t> fmtBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
    std::vector<uint8_t> b = WavBuilder().fmt(tag, channels, rate, bits).bytes();
    // Drops the 12-byte RIFF/WAVE header and the 8-byte id and size of the fmt chunk, leaving only
    // its body.
    return std::vector<uint8_t>(b.begin() + 20, b.end());
}

// Reinterprets the bytes as int32 in host order; a tail shorter than 4 bytes is dropped.
std::vector<int32_t> asInt32(const std::vector<uint8_t>& bytes) {
    std::vector<int32_t> v(bytes.size() / 4);
    std::memcpy(v.data(), bytes.data(), v.size() * 4);
    return v;
}

}  // namespace

TEST(PcmWav, RefusesBrokenHeadersWithOneLine) {
    const std::vector<uint8_t> fmt16 = WavBuilder().fmt(1, 1, 48000, 16).bytes();
    std::vector<uint8_t> cutInHeader = stereo16(byteRamp(8));
    // 12 bytes of RIFF header plus the 24-byte fmt chunk plus 3 of the 8 data-header bytes.
    cutInHeader.resize(12 + 24 + 3);  // ends inside the "data" header
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* line;  // the parse's own line, before the reader's
    } cases[] = {
        {"empty file", {}, "invalid RIFF id in wav header\n"},
        {"RF64", WavBuilder("RF64").fmt(1, 1, 48000, 16).chunk("data", byteRamp(4)).bytes(),
         "invalid RIFF id in wav header\n"},
        {"not WAVE", WavBuilder("RIFF", "AVI ").fmt(1, 1, 48000, 16).bytes(), "invalid WAVE id in wav header\n"},
        {"cut after RIFF", {'R', 'I', 'F', 'F', 0, 0}, "invalid WAVE id in wav header\n"},
        {"short fmt", WavBuilder().chunk("fmt ", byteRamp(14)).chunk("data", byteRamp(4)).bytes(),
         "invalid fmt chunk in wav header\n"},
        {"tag 2", WavBuilder().fmt(2, 1, 48000, 16).chunk("data", byteRamp(4)).bytes(),
         "unsupported wFormatTag: 0x02\n"},
        {"extensible of 18 bytes",
         WavBuilder().chunk("fmt ", [] {
             std::vector<uint8_t> b = fmtBody(0xFFFE, 2, 48000, 16);
             // Two zero bytes make an 18-byte body, shorter than an extensible fmt body, so the
             // 0xFFFE tag is refused as unsupported.
             b.resize(18);
             return b;
         }()).chunk("data", byteRamp(4)).bytes(),
         "unsupported wFormatTag: 0xFFFE\n"},
        {"zero channels", WavBuilder().fmt(1, 0, 48000, 16).chunk("data", byteRamp(4)).bytes(),
         "invalid number of channels in wav header\n"},
        {"zero rate", WavBuilder().fmt(1, 1, 0, 16).chunk("data", byteRamp(4)).bytes(),
         "invalid sample rate in wav header\n"},
        {"rate beyond 31 bits", WavBuilder().fmt(1, 1, 0x80000000u, 16).chunk("data", byteRamp(4)).bytes(),
         "invalid sample rate in wav header\n"},
        {"zero bits", WavBuilder().fmt(1, 1, 48000, 0).chunk("data", byteRamp(4)).bytes(),
         "invalid sample bit width in wav header\n"},
        {"12 bits", WavBuilder().fmt(1, 1, 48000, 12).chunk("data", byteRamp(4)).bytes(),
         "unsupported sample bit width in wav header: 12\n"},
        {"64-bit integer", WavBuilder().fmt(1, 1, 48000, 64).chunk("data", byteRamp(16)).bytes(),
         "64-bit integer samples not supported\n"},
        {"data before fmt", WavBuilder().chunk("data", byteRamp(4)).fmt(1, 1, 48000, 16).bytes(), ""},
        {"cut after fmt", fmt16, "missing data chunk in wav header\n"},
        {"cut inside a chunk header", cutInHeader, "missing data chunk in wav header\n"},
        {"huge chunk before data",
         WavBuilder().fmt(1, 1, 48000, 16).chunk("LIST", byteRamp(10), 0x7FFFFFF0).chunk("data", byteRamp(4)).bytes(),
         "missing data chunk in wav header\n"},
        {"fmt size past the end",
         WavBuilder().chunk("fmt ", fmtBody(1, 1, 48000, 16), 0xFFFFFFF0).bytes(),
         "missing data chunk in wav header\n"},
    };
    for (const Case& c : cases) {
        // Every case must be refused the same way whether the reader can seek or not.
        for (bool piped : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (piped ? " (piped)" : ""));
            TempDir dir;
            PcmStreams streams(dir);
            PcmReader reader;
            const PcmOpenResult r = openPcm(reader, {streams.open(c.bytes, piped)}, F::S16);
            EXPECT_EQ(r.result, -1);
            // For "data before fmt" the case line is empty, so only the reader's line is expected.
            EXPECT_EQ(r.errors, std::string(c.line) + "error initializing file #0\n");
            // A refused file must not be counted as opened.
            EXPECT_EQ(reader.fileCount, 0);
        }
    }
}

TEST(PcmWav, CanonicalHeaderStartsAtByte44) {
    TempDir dir;
    PcmStreams streams(dir);
    PcmReader reader;
    const std::vector<uint8_t> samples = byteRamp(400);
    ASSERT_EQ(openPcm(reader, {streams.file(stereo16(samples))}, F::S16).result, 0);
    const PcmFile& f = reader.files[0];
    EXPECT_EQ(f.dataStart, 44u);
    // 400 bytes of 16-bit stereo are 4 bytes per frame, so 100 frames.
    EXPECT_EQ(f.sampleCount, 100u);
    EXPECT_EQ(f.sourceFormat, F::S16);
    EXPECT_EQ(reader.channels, 2);
    EXPECT_EQ(reader.channelMask, 0x3u);
    EXPECT_EQ(reader.sampleRate, 48000);
    EXPECT_EQ(readAllPcm(reader, 7), samples);
}

TEST(PcmWav, FormatChunkVariants) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        F source;
        int isFloat;
        int channels;
        // For plain fmt chunks these cases show a default mask chosen by channel count: 1 gives
        // 0x4, 2 gives 0x3, 3 gives 0x103, 4 gives 0x107, 6 gives 0x3F and 7 gives 0. Extensible
        // chunks keep the mask they declare.
        uint32_t mask;
    } cases[] = {
        {"extensible float", WavBuilder().fmtExtensible(6, 48000, 32, 0x60F, 3).chunk("data", byteRamp(48)).bytes(),
         F::FLT, 1, 6, 0x60F},
        {"extensible integer", WavBuilder().fmtExtensible(2, 48000, 24, 0x3, 1).chunk("data", byteRamp(12)).bytes(),
         F::S24, 0, 2, 0x3},
        {"tag 3 with 16 bits", WavBuilder().fmt(3, 1, 48000, 16).chunk("data", byteRamp(4)).bytes(), F::S16, 0, 1, 0x4},
        {"64-bit float", WavBuilder().fmt(3, 1, 48000, 64).chunk("data", byteRamp(16)).bytes(), F::DBL, 1, 1, 0x4},
        {"8 bits", WavBuilder().fmt(1, 3, 8000, 8).chunk("data", byteRamp(6)).bytes(), F::U8, 0, 3, 0x103},
        {"20 bits", WavBuilder().fmt(1, 4, 96000, 20).chunk("data", byteRamp(24)).bytes(), F::S20, 0, 4, 0x107},
        {"7 channels plain", WavBuilder().fmt(1, 7, 48000, 16).chunk("data", byteRamp(28)).bytes(), F::S16, 0, 7, 0},
        {"6 channels plain", WavBuilder().fmt(1, 6, 48000, 16).chunk("data", byteRamp(24)).bytes(), F::S16, 0, 6, 0x3F},
        {"second fmt overrides",
         WavBuilder().fmt(1, 1, 48000, 16).fmt(3, 2, 44100, 32).chunk("data", byteRamp(16)).bytes(), F::FLT, 1, 2, 0x3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        PcmStreams streams(dir);
        PcmReader reader;
        // S32 is requested throughout; sourceFormat must still reflect the file, for example tag 3
        // with 16 bits gives integer S16 with isFloat 0.
        const PcmOpenResult r = openPcm(reader, {streams.file(c.bytes)}, F::S32);
        ASSERT_EQ(r.result, 0) << r.errors;
        EXPECT_EQ(r.errors, "");
        EXPECT_EQ(reader.files[0].sourceFormat, c.source);
        EXPECT_EQ(reader.files[0].isFloat, c.isFloat);
        EXPECT_EQ(reader.channels, c.channels);
        EXPECT_EQ(reader.channelMask, c.mask);
        // Each data chunk is sized to exactly two frames: 48 bytes at 6 channels by 4 bytes, 24
        // bytes at 4 channels by 3 bytes for the 20-bit case, 6 bytes at 3 channels by 1 byte.
        EXPECT_EQ(reader.sampleCount, 2u);
    }
}

TEST(PcmWav, ChunkWalkFindsTheSampleData) {
    const std::vector<uint8_t> samples = byteRamp(40, 3);
    // A 5-byte body is odd, so the walk must step over a pad byte to land on the data header.
    const std::vector<uint8_t> oddList = {'I', 'N', 'F', 'O', 'x'};
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"odd LIST with pad byte", WavBuilder().fmt(1, 2, 48000, 16).chunk("LIST", oddList).chunk("data", samples).bytes()},
        {"odd fmt with pad byte", WavBuilder().chunk("fmt ", [] {
             std::vector<uint8_t> b = fmtBody(1, 2, 48000, 16);
             // A 17th byte makes the fmt chunk odd-sized; the reader has to skip both the extra
             // byte and its pad to reach data.
             b.push_back(0x55);
             return b;
         }()).chunk("data", samples).bytes()},
        {"zero-size chunk", WavBuilder().fmt(1, 2, 48000, 16).chunk("junk", {}).chunk("data", samples).bytes()},
        {"chunks after data", WavBuilder().fmt(1, 2, 48000, 16).chunk("data", samples).chunk("LIST", byteRamp(30)).bytes()},
        {"fact before data", WavBuilder().fmt(1, 2, 48000, 16).chunk("fact", le32(10)).chunk("data", samples).bytes()},
    };
    for (const Case& c : cases) {
        for (bool piped : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (piped ? " (piped)" : ""));
            TempDir dir;
            PcmStreams streams(dir);
            PcmReader reader;
            const PcmOpenResult r = openPcm(reader, {streams.open(c.bytes, piped)}, F::S16);
            ASSERT_EQ(r.result, 0) << r.errors;
            // Every layout, seekable or piped, must yield the same sample bytes.
            EXPECT_EQ(readAllPcm(reader, 3), samples);
        }
    }
}

TEST(PcmWav, DataSizesThatDoNotMatchTheFile) {
    const std::vector<uint8_t> samples = byteRamp(4000);
    // The declared data size may disagree with the 4000 bytes actually written, which are 1000
    // frames of 16-bit stereo.
    auto withData = [&](uint32_t declared) {
        return WavBuilder().fmt(1, 2, 48000, 16).chunk("data", samples, declared).bytes();
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool piped;
        uint64_t sampleCount;  // 0: unknown until the stream ends
        size_t delivered;      // bytes of samples
    } cases[] = {
        {"larger than the file", withData(1000000), false, 1000, 4000},
        {"size 0", withData(0), false, 1000, 4000},
        {"size 0xFFFFFFFF", withData(0xFFFFFFFF), false, 1000, 4000},
        {"size 0 through a pipe", withData(0), true, 0, 4000},
        {"size 0xFFFFFFFF through a pipe", withData(0xFFFFFFFF), true, 0, 4000},
        {"smaller than the file", withData(400), false, 100, 400},
        {"smaller through a pipe", withData(400), true, 100, 400},
        {"partial last frame", withData(403), false, 100, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        PcmStreams streams(dir);
        PcmReader reader;
        // On a seekable file, a size of 0, of 0xFFFFFFFF or one beyond the file falls back to the
        // file's length: 1000 frames. Through a pipe the count stays 0. A smaller size is obeyed:
        // 403 bytes give 100 whole frames and the 3 leftover bytes are not delivered.
        const PcmOpenResult r = openPcm(reader, {streams.open(c.bytes, c.piped)}, F::S16);
        ASSERT_EQ(r.result, 0) << r.errors;
        EXPECT_EQ(reader.sampleCount, c.sampleCount);
        EXPECT_EQ(readAllPcm(reader, 64), std::vector<uint8_t>(samples.begin(), samples.begin() + c.delivered));
    }
}

TEST(PcmWav, SizeZeroSetsReadToEndUntilTheJobClearsIt) {
    TempDir dir;
    PcmStreams streams(dir);
    PcmReader reader;
    // A declared size of 0 over 10 bytes of 8-bit mono.
    FILE* s = streams.file(WavBuilder().fmt(1, 1, 48000, 8).chunk("data", byteRamp(10), 0).bytes());
    ASSERT_EQ(reader.open(1, &s, F::U8), 0);
    // Size 0 turns on reading to the end, and dataSize reports the 10 bytes the file actually
    // holds.
    EXPECT_EQ(reader.files[0].readToEof, 1);
    EXPECT_EQ(reader.files[0].dataSize, 10u);
    // With the flag cleared, reading still stops after those 10 bytes.
    reader.setReadToEof(0);
    EXPECT_EQ(reader.files[0].readToEof, 0);
    EXPECT_EQ(readAllPcm(reader), byteRamp(10));
}

TEST(PcmWav, PackedSamplesWidenWithTheirSign) {
    // Four 3-byte samples, two stereo frames, each at an extreme or small value.
    const std::vector<uint8_t> samples = {0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F, 0x10, 0x00, 0x00, 0xF0, 0xFF, 0xFF};
    struct Case {
        uint16_t bits;
        std::vector<int32_t> expected;
    } cases[] = {
        {24, {-8388608, 8388607, 16, -16}},
        {20, {-524288, 524287, 1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        TempDir dir;
        PcmStreams streams(dir);
        PcmReader reader;
        ASSERT_EQ(openPcm(reader, {streams.file(WavBuilder().fmt(1, 2, 48000, c.bits).chunk("data", samples).bytes())},
                          c.bits == 24 ? F::S24 : F::S20)
                      .result,
                  0);
        EXPECT_EQ(asInt32(readAllPcm(reader, 1)), c.expected);
    }
}

TEST(PcmWav, PartialPackedFrameAfterOneFrameStaysInBounds) {
    // Six 24-bit channels: one whole frame of 18 bytes and 17 bytes more.
    TempDir dir;
    PcmStreams streams(dir);
    PcmReader reader;
    // A frame is 6 channels by 3 bytes, 18 bytes; 35 bytes leave 17 after the first frame.
    const std::vector<uint8_t> bytes = WavBuilder().fmt(1, 6, 48000, 24).chunk("data", byteRamp(35)).bytes();
    ASSERT_EQ(openPcm(reader, {streams.file(bytes)}, F::S24).result, 0);
    // Room for two frames, filled with 7 so untouched slots can be seen.
    std::vector<int32_t> out(12, 7);
    EXPECT_EQ(reader.read(out.data(), 2), 1);
    // Bytes 0, 1, 2 of the ramp, little-endian; out[5] below is bytes 15, 16, 17.
    EXPECT_EQ(out[0], 0x020100);
    EXPECT_EQ(out[5], 0x11100F);
    // The second frame's slots stay unwritten: the 17 trailing bytes never reach out.
    EXPECT_EQ(out[6], 7);
    EXPECT_EQ(reader.read(out.data(), 2), 0);
}

TEST(PcmWav, OneReadDeliversAtMost240000Frames) {
    TempDir dir;
    PcmStreams streams(dir);
    PcmReader reader;
    const std::vector<uint8_t> samples = byteRamp(300000);
    ASSERT_EQ(openPcm(reader, {streams.file(WavBuilder().fmt(1, 1, 48000, 8).chunk("data", samples).bytes())}, F::U8)
                  .result,
              0);
    std::vector<uint8_t> out(300000);
    // Even with 300000 frames available and asked for, one call returns at most 240000.
    EXPECT_EQ(reader.read(out.data(), 300000), 240000);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 240000, samples.begin()));
    EXPECT_EQ(reader.read(out.data(), 300000), 60000);
    EXPECT_EQ(reader.read(out.data(), 300000), 0);
}

TEST(PcmWav, StreamedWavOverFourGigabytesReadsToItsEnd) {
    // A sparse file: the header of a streaming writer (sizes 0xFFFFFFFF),
    // 2^32 + 4000 bytes of 8-bit samples, the last ones marked.
    TempDir dir;
    const std::string path = dir.file("big.wav");
    // 2^32 + 4000 frames of 8-bit mono, too many for a 32-bit size field.
    const uint64_t samples = (uint64_t(1) << 32) + 4000;
    writeFile(path, WavBuilder().riffSize(0xFFFFFFFF).fmt(1, 1, 48000, 8).chunk("data", {}, 0xFFFFFFFF).bytes());
    {
        FILE* f = std::fopen(path.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        // Writing the last 3 bytes extends the file to 44 + samples bytes; the unwritten hole
        // reads back as zeros.
        ASSERT_EQ(fseeko(f, static_cast<off_t>(44 + samples - 3), SEEK_SET), 0);
        ASSERT_EQ(std::fwrite("\x01\x02\x03", 1, 3, f), 3u);
        ASSERT_EQ(std::fclose(f), 0);
    }
    PcmStreams streams(dir);
    PcmReader reader;
    ASSERT_EQ(openPcm(reader, {streams.path(path)}, F::U8).result, 0);
    // The count must come from the file's length, not from the 0xFFFFFFFF fields, and must not
    // wrap at 32 bits.
    EXPECT_EQ(reader.sampleCount, samples);
    std::vector<uint8_t> out(PcmMaxReadFrames);
    uint64_t total = 0;
    int n = 0, last = 0;
    while ((n = reader.read(out.data(), PcmMaxReadFrames)) > 0) {
        total += static_cast<uint64_t>(n);
        last = n;
    }
    EXPECT_EQ(n, 0);
    EXPECT_EQ(total, samples);
    // The final read must end exactly on the three marked bytes 1, 2, 3.
    ASSERT_GE(last, 3);
    EXPECT_EQ(out[last - 3], 1);
    EXPECT_EQ(out[last - 1], 3);
}

TEST(PcmWav, MutatedHeadersNeverCrashOrOverread) {
    // Valid files of several layouts with bytes of their headers replaced at
    // random (fixed seed); each either opens and reads or is refused.
    const std::vector<std::vector<uint8_t>> seeds = {
        stereo16(byteRamp(64)),
        WavBuilder().fmtExtensible(6, 48000, 24, 0x3F, 1).chunk("LIST", byteRamp(7)).chunk("data", byteRamp(90)).bytes(),
        WavBuilder().fmt(3, 2, 44100, 64).chunk("fact", le32(4)).chunk("data", byteRamp(64)).bytes(),
    };
    const uint32_t interesting[] = {0, 1, 2, 3, 0x7F, 0x80, 0xFF, 0xFFFF, 0xFFFE, 0x7FFFFFFF, 0xFFFFFFFF, 12, 20, 64};
    uint64_t state = 12345;
    // A 64-bit linear congruential step from a fixed seed, so every run mutates the same way; the
    // top 31 bits are returned.
    auto next = [&] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<uint32_t>(state >> 33);
    };
    TempDir dir;
    int opened = 0;
    for (int iteration = 0; iteration < 3000; ++iteration) {
        std::vector<uint8_t> bytes = seeds[iteration % seeds.size()];
        for (int k = 1 + next() % 3; k > 0; --k) {
            // Mutations land in the first 80 bytes, where the headers are.
            const size_t at = next() % std::min<size_t>(bytes.size(), 80);
            // Half the values come from the edge-case list, half are raw random words.
            const uint32_t v = next() % 2 ? interesting[next() % std::size(interesting)] : next();
            // Writes v little-endian over up to four bytes, clipped at the end of the buffer.
            for (int b = 0; b < 4 && at + b < bytes.size(); ++b) bytes[at + b] = static_cast<uint8_t>(v >> (8 * b));
        }
        // One file in four is also cut to a random shorter length, possibly zero.
        if (next() % 4 == 0) bytes.resize(next() % bytes.size());
        SCOPED_TRACE(iteration);
        PcmStreams streams(dir);
        PcmReader reader;
        // The requested output format is random too, so every conversion path meets broken
        // headers.
        const auto format = static_cast<F>(next() % PcmFormatCount);
        const PcmOpenResult r = openPcm(reader, {streams.file(bytes)}, format);
        if (r.result < 0) {
            // Any refusal must still end with the reader's initialization line.
            EXPECT_NE(r.errors.find("error initializing file #0\n"), std::string::npos) << r.errors;
            continue;
        }
        ++opened;
        if (reader.channels > 64) continue;  // a buffer for many channels proves nothing more
        const std::vector<uint8_t> all = readAllPcm(reader, 3);
        // Frame width in the requested output format, used to turn delivered bytes into frames.
        const uint64_t frameBytes = uint64_t(reader.channels) * PcmFormatBytes[static_cast<int>(format)];
        // No run may deliver more whole frames than the header-derived count.
        EXPECT_LE(all.size() / frameBytes, reader.sampleCount);
    }
    // Enough mutants must open for the reading checks to mean something.
    EXPECT_GT(opened, 100);
}

TEST(PcmWav, ReadErrorIsAFailureNotTheEnd) {
    // A stream that fails after its header and a few samples, as a dying disk does.
    struct Source {
        std::vector<uint8_t> bytes;
        size_t at;
        size_t failAt;
    } source{stereo16(byteRamp(40000)), 0, 44 + 20000};
    cookie_io_functions_t io = {};
    io.read = [](void* c, char* buf, size_t size) -> ssize_t {
        auto* s = static_cast<Source*>(c);
        if (s->at >= s->failAt) {
            errno = EIO;
            return -1;
        }
        // Serves bytes only up to failAt; every later call sets EIO and returns -1.
        const size_t n = std::min(size, s->failAt - s->at);
        std::memcpy(buf, s->bytes.data() + s->at, n);
        s->at += n;
        return static_cast<ssize_t>(n);
    };
    // fopencookie wraps the callbacks in a FILE* so the reader sees an ordinary stream.
    FILE* stream = fopencookie(&source, "rb", io);
    ASSERT_NE(stream, nullptr);
    PcmReader reader;
    ASSERT_EQ(openPcm(reader, {stream}, F::S16).result, 0);
    std::vector<uint8_t> out(4 * 1000);
    int n = 0;
    uint64_t frames = 0;
    // Captures stderr only for the reading phase.
    StderrCapture capture;
    while ((n = reader.read(out.data(), 1000)) > 0) frames += static_cast<uint64_t>(n);
    // The failure must surface as -1 rather than as the 0 of a normal end.
    EXPECT_EQ(n, -1);
    EXPECT_LE(frames, 5000u);
    // The reader reports the failure once, with exactly this line.
    EXPECT_EQ(capture.text(), "error reading wav file\n");
    reader.close();
    std::fclose(stream);
}
