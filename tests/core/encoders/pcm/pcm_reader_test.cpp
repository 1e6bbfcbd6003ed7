/*
 * Tests PcmReader directly. open takes a count and an array of FILE streams, one file or several
 * mono files, a read format and optionally names for its messages; on failure it returns -1,
 * prints a line, sets openError and openMessage, leaves fileCount at 0 and releases every file's
 * byteBuffer. read fills an interleaved buffer with up to the requested frames and returns how
 * many, 0 at the end and -1 when a file shrank under it. close releases the buffers but leaves the
 * streams open, and may be called twice.
 */
#include <gtest/gtest.h>

#include <cstring>

#include <unistd.h>

#include "encoders/pcm/PcmReader.h"
#include "support/PcmStreams.h"
#include "support/StderrCapture.h"
#include "support/WavBuilder.h"

namespace {

using F = PcmSampleFormat;

// Format 1, one channel, 16 bits, at the given rate.
std::vector<uint8_t> mono16(const std::vector<uint8_t>& samples, uint32_t rate = 48000) {
    return WavBuilder().fmt(1, 1, rate, 16).chunk("data", samples).bytes();
}

std::vector<int16_t> asInt16(const std::vector<uint8_t>& bytes) {
    // An odd trailing byte is dropped.
    std::vector<int16_t> v(bytes.size() / 2);
    std::memcpy(v.data(), bytes.data(), v.size() * 2);
    return v;
}

// n samples of a mono 16-bit file whose values tell the channel and the frame.
std::vector<uint8_t> channelSamples(int channel, int n) {
    std::vector<uint8_t> b;
    // Sample j of channel c holds c * 1000 + j + 1, e.g. channel 2 frame 5 is 2006; the + 1 keeps
    // every real sample apart from the zeros of padding.
    for (int j = 0; j < n; ++j) appendLe(b, static_cast<uint16_t>(channel * 1000 + j + 1), 2);
    return b;
}

}  // namespace

TEST(PcmReader, RefusesFileCountsOutsideOneToSix) {
    for (int count : {0, -1, 7}) {
        SCOPED_TRACE(count);
        TempDir dir;
        PcmStreams streams(dir);
        // Count -1 makes no streams, the same as 0.
        for (int i = 0; i < std::max(count, 0); ++i) streams.file(mono16(byteRamp(4)));
        PcmReader reader;
        // With no streams the reader gets a null list.
        FILE* const* list = streams.all().empty() ? nullptr : streams.all().data();
        StderrCapture capture;
        EXPECT_EQ(reader.open(count, list, F::S16), -1);
        EXPECT_EQ(capture.text(),
                  "invalid number of files: " + std::to_string(count) + ". must be > 0\n");
        // A refused count leaves the reader with no files.
        EXPECT_EQ(reader.fileCount, 0);
    }
}

TEST(PcmReader, RefusesABadFileAmongSeveral) {
    struct Case {
        const char* name;
        std::vector<std::vector<uint8_t>> files;
        const char* errors;
        PcmOpenError why;
    } cases[] = {
        {"stereo second file",
         {mono16(byteRamp(4)), WavBuilder().fmt(1, 2, 48000, 16).chunk("data", byteRamp(8)).bytes()},
         "all files must be mono when using multiple input files\n", PcmOpenError::NotMono},
        {"third file not a WAV",
         {mono16(byteRamp(4)), mono16(byteRamp(4)), {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0, 0, 0}},
         "invalid RIFF id in wav header\nerror initializing file #2\n", PcmOpenError::Unreadable},
        // Read at the first file's rate, the second would run fast.
        {"second file of another rate",
         {mono16(byteRamp(4), 48000), mono16(byteRamp(4), 44100)},
         "Sample rate of input file 2 (44100 Hz) differs from input file 1 (48000 Hz)\n",
         PcmOpenError::RatesDiffer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        PcmStreams streams(dir);
        for (const auto& bytes : c.files) streams.file(bytes);
        PcmReader reader;
        const PcmOpenResult r = openPcm(reader, streams.all(), F::S16);
        EXPECT_EQ(r.result, -1);
        EXPECT_EQ(r.errors, c.errors);
        EXPECT_EQ(reader.openError, c.why);
        EXPECT_EQ(reader.fileCount, 0);
        // Buffers of files opened before the bad one are released too.
        for (const PcmFile& f : reader.files) EXPECT_EQ(f.byteBuffer.data, nullptr);
    }
}

TEST(PcmReader, SixMonoFilesOfDifferentLengthsInterleave) {
    const int lengths[6] = {700, 1000, 1, 0, 999, 350};
    TempDir dir;
    PcmStreams streams(dir);
    for (int i = 0; i < 6; ++i) streams.file(mono16(channelSamples(i, lengths[i])));
    PcmReader reader;
    ASSERT_EQ(openPcm(reader, streams.all(), F::S16).result, 0);
    EXPECT_EQ(reader.channels, 6);
    EXPECT_EQ(reader.channelMask, 0x3Fu);
    // The sample count is that of the longest file, 1000 frames.
    EXPECT_EQ(reader.sampleCount, 1000u);
    // Full blocks until the longest file ends; ended files read as zeros.
    std::vector<int16_t> all;
    std::vector<int16_t> block(512 * 6);
    std::vector<int> counts;
    for (int n; (n = reader.read(block.data(), 512)) > 0;) {
        counts.push_back(n);
        all.insert(all.end(), block.begin(), block.begin() + n * 6);
    }
    // 1000 frames read 512 at a time give one full block and 488.
    EXPECT_EQ(counts, (std::vector<int>{512, 488}));
    ASSERT_EQ(all.size(), 6000u);
    for (int j = 0; j < 1000; ++j)
        for (int i = 0; i < 6; ++i)
            ASSERT_EQ(all[j * 6 + i], j < lengths[i] ? i * 1000 + j + 1 : 0) << "frame " << j << " channel " << i;
    // A read after the end leaves the buffer alone.
    std::fill(block.begin(), block.end(), 77);
    // At the end read returns 0 and leaves the buffer as it was.
    EXPECT_EQ(reader.read(block.data(), 512), 0);
    EXPECT_EQ(block[0], 77);
}

TEST(PcmReader, SeveralFilesConvertToTheReadFormat) {
    TempDir dir;
    PcmStreams streams(dir);
    std::vector<uint8_t> a, b;
    appendLe(a, 0x8000, 2);
    appendLe(a, 0x4000, 2);
    appendLe(b, 0x7FFF, 2);
    PcmReader reader;
    ASSERT_EQ(openPcm(reader, {streams.file(mono16(a)), streams.file(mono16(b))}, F::FLT).result, 0);
    float out[4] = {9, 9, 9, 9};
    // Only two frames exist, so 2 is returned: a0 and b0, then a1 and zero for b's missing sample.
    EXPECT_EQ(reader.read(out, 4), 2);
    // 0x8000 is -32768, which becomes exactly -1.0; 0x4000 gives 0.5.
    EXPECT_EQ(out[0], -1.0f);
    EXPECT_EQ(out[1], 32767.0f / 32768.0f);
    EXPECT_EQ(out[2], 0.5f);
    EXPECT_EQ(out[3], 0.0f);
}

TEST(PcmReader, ChannelMasksAndRates) {
    const std::vector<uint8_t> extMono = WavBuilder().fmtExtensible(1, 48000, 16, 0x8, 1).chunk("data", byteRamp(4)).bytes();
    struct Case {
        const char* name;
        std::vector<std::vector<uint8_t>> files;
        int channels;
        uint32_t mask;
    } cases[] = {
        {"five mono files with masks of their own", {extMono, extMono, extMono, extMono, extMono}, 5, 0x37},
        {"two mono files", {mono16(byteRamp(4)), mono16(byteRamp(4))}, 2, 0x3},
        {"three mono files", {mono16(byteRamp(4)), mono16(byteRamp(4)), mono16(byteRamp(4))}, 3, 0x103},
        {"one extensible file", {WavBuilder().fmtExtensible(6, 48000, 16, 0x60F, 1).chunk("data", byteRamp(12)).bytes()}, 6, 0x60F},
        {"one mono file with a mask", {extMono}, 1, 0x8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        PcmStreams streams(dir);
        for (const auto& bytes : c.files) streams.file(bytes);
        PcmReader reader;
        ASSERT_EQ(openPcm(reader, streams.all(), F::S32).result, 0);
        EXPECT_EQ(reader.channels, c.channels);
        EXPECT_EQ(reader.channelMask, c.mask);
    }
}

TEST(PcmReader, TheRefusalNamesTheFileOfAnotherRate) {
    TempDir dir;
    PcmStreams streams(dir);
    const char* names[] = {"/in/L.wav", "/in/R.wav", "/in/C.wav"};
    FILE* files[] = {streams.file(mono16(byteRamp(4), 44100)), streams.file(mono16(byteRamp(4), 44100)),
                     streams.file(mono16(byteRamp(4), 96000))};
    PcmReader reader;
    StderrCapture capture;
    // The third file, at 96000 Hz, differs from the first, and the message uses the given names.
    EXPECT_EQ(reader.open(3, files, F::S16, names), -1);
    EXPECT_EQ(capture.text(), "Sample rate of /in/C.wav (96000 Hz) differs from /in/L.wav (44100 Hz)\n");
    EXPECT_EQ(reader.openError, PcmOpenError::RatesDiffer);
    EXPECT_EQ(reader.openMessage, "Sample rate of /in/C.wav (96000 Hz) differs from /in/L.wav (44100 Hz)");
    EXPECT_EQ(reader.fileCount, 0);
    for (const PcmFile& f : reader.files) EXPECT_EQ(f.byteBuffer.data, nullptr);
    // Files of one rate other than 48000 Hz open.
    EXPECT_EQ(reader.open(2, files, F::S16, names), 0);
    EXPECT_EQ(reader.sampleRate, 44100);
    EXPECT_EQ(reader.openMessage, "");
}

TEST(PcmReader, FileCutWhileReadFailsOneShortFromTheStartReadsToItsEnd) {
    const int frames = 48000;
    struct Case {
        const char* what;
        bool cutBeforeOpen;
        int readers;  // files read together
    } cases[] = {
        {"one file cut between two reads", false, 1},
        {"second of two files cut between two reads", false, 2},
        {"one file short from the start", true, 1},
        {"two files, the second short from the start", true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        PcmStreams streams(dir);
        const std::vector<uint8_t> wav = mono16(channelSamples(1, frames));
        const std::string cut = dir.file("cut.wav");
        writeFile(cut, wav);
        // 44 header bytes plus 48000 bytes hold 24000 of the 48000 two-byte frames.
        const off_t half = static_cast<off_t>(44 + frames);  // header and half the frames
        // A file short from the start is cut before open; otherwise it is cut after the first read
        // of 1000 frames.
        if (c.cutBeforeOpen) ASSERT_EQ(truncate(cut.c_str(), half), 0);
        if (c.readers == 2) streams.file(wav);
        streams.path(cut);
        PcmReader reader;
        ASSERT_EQ(openPcm(reader, streams.all(), F::S16).result, 0);
        std::vector<int16_t> block(1000 * 2);
        ASSERT_EQ(reader.read(block.data(), 1000), 1000);
        if (!c.cutBeforeOpen) ASSERT_EQ(truncate(cut.c_str(), half), 0);
        StderrCapture capture;
        int n, total = 1000;
        while ((n = reader.read(block.data(), 1000)) > 0) total += n;
        if (c.cutBeforeOpen) {
            // Read as far as it goes, and said once, naming the file.
            EXPECT_EQ(n, 0);
            // With two files the full one carries the run to 48000 frames and the cut file is
            // padded; alone the cut file gives 24000.
            EXPECT_EQ(total, c.readers == 2 ? frames : frames / 2);
            // The file is named by its 1-based position, 2 when it follows the full file; 24000 of
            // 48000 frames at 48000 Hz are 0.5 of 1.0 seconds.
            const std::string said = "input file " + std::to_string(c.readers) +
                                     " ends at 00:00:00.500, before the 00:00:01.000 its header states";
            EXPECT_EQ(capture.text(), said + "\n");
            EXPECT_EQ(reader.endedEarly, std::vector<std::string>{said});
        } else {
            // A file that shrinks after open ends the run with -1 and no endedEarly entry.
            EXPECT_EQ(n, -1);
            EXPECT_EQ(capture.text(), "wav file became shorter while it was read\n");
            EXPECT_TRUE(reader.endedEarly.empty());
        }
    }
}

TEST(PcmReader, CloseLeavesTheStreamsOpenAndCanBeRepeated) {
    TempDir dir;
    PcmStreams streams(dir);
    FILE* s = streams.file(mono16(byteRamp(40)));
    PcmReader reader;
    ASSERT_EQ(openPcm(reader, {s}, F::S16).result, 0);
    reader.close();
    EXPECT_EQ(reader.fileCount, 0);
    EXPECT_EQ(reader.files[0].byteBuffer.data, nullptr);
    // A second close is allowed after the first.
    reader.close();
    // The stream is still usable: it can be read from its start again.
    ASSERT_EQ(std::fseek(s, 0, SEEK_SET), 0);
    ASSERT_EQ(openPcm(reader, {s}, F::S16).result, 0);
    // 40 bytes of 16-bit samples are 20 samples.
    EXPECT_EQ(asInt16(readAllPcm(reader)).size(), 20u);
}
