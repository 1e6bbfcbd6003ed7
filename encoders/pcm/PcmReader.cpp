/*
 * Opens one PcmFile per stream, checks that several files are all mono and share the first file's
 * rate, and reads them as one source. A single file's frames pass straight through. Several files
 * are read one after another into side-by-side slices of the work memory, padded with silence
 * where a file ended, then interleaved into the caller's buffer. Each file's first short read is
 * noted, and when its header stated more data, a line about the early end is kept. Every refused
 * open runs close, which clears the whole record except quiet.
 */
#include "encoders/pcm/PcmReader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "platform/Reporter.h"
#include "platform/TimeText.h"

namespace {

// Sample j of file i (at i x stride + j in the block) goes to j x files + i.
template <size_t Width>
void interleave(void* out, const uint8_t* block, int32_t frames, int32_t stride, int32_t files) {
    // Example with 2 files, stride 3 and width 2: sample 1 of file 1 sits at byte (1x3+1)x2 = 8 of
    // the block and goes to byte (1x2+1)x2 = 6 of out.
    auto* o = static_cast<uint8_t*>(out);
    for (int32_t j = 0; j < frames; ++j)
        for (int32_t i = 0; i < files; ++i)
            std::memcpy(o + (static_cast<size_t>(j) * files + i) * Width,
                        block + (static_cast<size_t>(i) * stride + j) * Width, Width);
}

std::string fileName(const char* const* names, int32_t i) {
    // Index i is 0-based, so file 0 without a given name is called "input file 1".
    return names && names[i] ? std::string(names[i]) : "input file " + std::to_string(i + 1);
}

// Leaves the reader closed with the reason of the failed open.
int refuse(PcmReader& reader, PcmOpenError why, std::string message = {}) {
    // close runs first because it resets openError and openMessage, which are then set to this
    // refusal's reason.
    reader.close();
    reader.openError = why;
    reader.openMessage = std::move(message);
    return -1;
}

}  // namespace

int PcmReader::open(int32_t count, FILE* const* streams, PcmSampleFormat format, const char* const* names) {
    openMessage.clear();
    // This check returns before close, so a reader that is already open stays open when the count
    // is out of range.
    if (count < 1 || count > PcmMaxFiles) {
        std::fprintf(stderr, "invalid number of files: %d. must be > 0\n", count);
        openError = PcmOpenError::FileCount;
        return -1;
    }
    close();
    uint64_t longest = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (pcmfile_init(&files[i], streams ? streams[i] : nullptr, format) < 0) {
            std::fprintf(stderr, "error initializing file #%d\n", i);
            return refuse(*this, PcmOpenError::Unreadable);
        }
        // The channel check only applies with several files, since each file becomes exactly one
        // output channel.
        if (count > 1 && files[i].channels != 1) {
            std::fprintf(stderr, "all files must be mono when using multiple input files\n");
            return refuse(*this, PcmOpenError::NotMono);
        }
        // Read at the first file's rate, a channel would run fast or slow.
        if (files[i].sampleRate != files[0].sampleRate) {
            const std::string why = "Sample rate of " + fileName(names, i) + " (" +
                                    std::to_string(files[i].sampleRate) + " Hz) differs from " + fileName(names, 0) +
                                    " (" + std::to_string(files[0].sampleRate) + " Hz)";
            std::fprintf(stderr, "%s\n", why.c_str());
            return refuse(*this, PcmOpenError::RatesDiffer, why);
        }
        // sampleCount is the longest file's length in frames; shorter files are padded with
        // silence while reading.
        longest = std::max(longest, files[i].sampleCount);
        this->names[i] = fileName(names, i);
    }
    sampleCount = longest;
    fileCount = count;
    readFormat = format;
    channels = count == 1 ? files[0].channels : count;
    // Several mono files get the default mask for their count, for example 0x3F for 6 files.
    channelMask = count == 1 ? files[0].channelMask : pcmDefaultChannelMask(count);
    sampleRate = files[0].sampleRate;
    return 0;
}

void PcmReader::setReadToEof(int32_t flag) {
    // The flag is copied into every open file, overriding what the header parse set for each one.
    readToEof = flag;
    for (int32_t i = 0; i < fileCount; ++i) files[i].readToEof = flag;
}

int PcmReader::read(void* out, int32_t frames) {
    // A single file goes straight into out without the work block; frames above PcmMaxReadFrames
    // are capped by pcmfile_read_samples, so noteEnd compares against the capped count.
    if (fileCount == 1) {
        const int got = pcmfile_read_samples(&files[0], out, frames);
        noteEnd(0, got, std::min(frames, PcmMaxReadFrames));
        return got;
    }
    if (fileCount < 1 || frames <= 0) return 0;
    const int format = static_cast<int>(readFormat);
    if (!out || format < 0 || format >= PcmFormatCount) return -1;
    // No file delivers more than this, so the block need not be larger.
    const int32_t n = std::min(frames, PcmMaxReadFrames);
    const uint64_t width = static_cast<uint64_t>(PcmFormatBytes[format]);
    // The block holds fileCount slices of n samples each, for example 3 files of 1000 S16 frames
    // give 6000 bytes.
    const uint64_t size = static_cast<uint64_t>(n) * width * static_cast<uint64_t>(fileCount);
    // Sizes beyond 32 bits are refused.
    if (size > UINT32_MAX) return -1;
    uint8_t* block = work.reserve(size);
    if (!block) return -1;
    int32_t longest = 0;
    for (int32_t i = 0; i < fileCount; ++i) {
        // Slice i starts i x n x width bytes in, which is why interleave uses n as the stride.
        uint8_t* part = block + static_cast<uint64_t>(i) * n * width;
        const int got = pcmfile_read_samples(&files[i], part, n);
        if (got < 0) return -1;
        noteEnd(i, got, n);
        // A file that has ended reads as silence.
        if (got < n) std::memset(part + static_cast<uint64_t>(got) * width, 0, static_cast<size_t>(n - got) * width);
        longest = std::max(longest, got);
    }
    // The widths in PcmFormatBytes are 1, 2, 4 or 8; 8 (DBL) falls into the default case.
    switch (width) {
    case 1: interleave<1>(out, block, longest, n, fileCount); break;
    case 2: interleave<2>(out, block, longest, n, fileCount); break;
    case 4: interleave<4>(out, block, longest, n, fileCount); break;
    default: interleave<8>(out, block, longest, n, fileCount); break;
    }
    // Frames past the longest file's count are not interleaved; once every file returns 0, longest
    // is 0 and the read reports the end.
    return longest;
}

void PcmReader::noteEnd(int32_t i, int got, int32_t asked) {
    // A negative result, a full read or a file already marked ended is not reported again, so each
    // file yields at most one line.
    if (got < 0 || got >= asked || ended[i]) return;
    ended[i] = true;
    const PcmFile& f = files[i];
    // Without a stated size, block alignment or rate, no expected length can be computed, so the
    // end is only marked.
    if (f.statedDataSize == 0 || f.blockAlign <= 0 || f.sampleRate <= 0) return;
    const uint64_t align = static_cast<uint64_t>(f.blockAlign);
    // Example: blockAlign 4, 40000 bytes consumed and 80000 stated give 10000 frames read of 20000
    // stated; at 48000 Hz that is 208333 µs against 416666 µs.
    const uint64_t readFrames = (f.position - f.dataStart) / align, statedFrames = f.statedDataSize / align;
    if (readFrames >= statedFrames) return;
    auto microseconds = [&](uint64_t frames) {
        return static_cast<int64_t>(frames * 1000000 / static_cast<uint64_t>(f.sampleRate));
    };
    endedEarly.push_back(endsEarlyText(names[i], microseconds(readFrames), microseconds(statedFrames)));
    if (!quiet) reportLine("%s\n", endedEarly.back().c_str());
}

void PcmReader::close() {
    for (PcmFile& f : files) {
        f.release();
        // Each file is reset to a default PcmFile after its memory is freed, so stale header
        // fields cannot leak into the next open.
        f = PcmFile();
    }
    work.release();
    fileCount = 0;
    sampleCount = 0;
    channels = 0;
    channelMask = 0;
    sampleRate = 0;
    readToEof = 0;
    readFormat = PcmSampleFormat::U8;
    openError = PcmOpenError::None;
    openMessage.clear();
    for (int32_t i = 0; i < PcmMaxFiles; ++i) {
        names[i].clear();
        ended[i] = false;
    }
    endedEarly.clear();
}
