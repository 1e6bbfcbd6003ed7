#pragma once
// One to six WAV files read as one source of interleaved frames: one file of
// any channel count, or several mono files, one channel each, in the order
// given. The caller opens and closes the streams; failures are one English
// line on standard error and a result of -1.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "encoders/pcm/PcmFile.h"
#include "encoders/pcm/PcmSampleFormat.h"

constexpr int32_t PcmMaxFiles = 6;

// Why the last open failed.
enum class PcmOpenError { None, FileCount, Unreadable, NotMono, RatesDiffer };

struct PcmReader {
    PcmFile files[PcmMaxFiles];
    int32_t fileCount = 0;        // 0 while closed
    uint64_t sampleCount = 0;     // frames of the longest file
    int32_t channels = 0;
    uint32_t channelMask = 0;
    int32_t sampleRate = 0;       // shared by every file
    int32_t readToEof = 0;
    PcmSampleFormat readFormat = PcmSampleFormat::U8;
    PcmScratch work;              // the files' samples of one read, side by side
    PcmOpenError openError = PcmOpenError::None;
    std::string openMessage;      // the last refusal's reason, naming the file, where there is one
    std::string names[PcmMaxFiles];  // as given to open, for the lines that name a file
    bool ended[PcmMaxFiles] = {};
    // Files whose samples ended before the length their header states, one
    // line each ("<name> ends at T, before the T2 its header states"), noted
    // when reading reaches that end (the file's channel is silence from there
    // while others go on) and said in the log unless quiet: a second reader
    // of the same files keeps them to itself.
    std::vector<std::string> endedEarly;
    bool quiet = false;

    PcmReader() = default;
    ~PcmReader() { close(); }
    PcmReader(const PcmReader&) = delete;
    PcmReader& operator=(const PcmReader&) = delete;

    // streams are open and at their start; 0 or -1. Several files must share
    // one sample rate; names (one per stream, may be null) name a file of
    // another rate in the failure, written to standard error and kept in
    // openMessage.
    int open(int32_t count, FILE* const* streams, PcmSampleFormat format, const char* const* names = nullptr);
    // 0 makes every file stop at the end of its data chunk.
    void setReadToEof(int32_t flag);
    // Up to frames frames (at most PcmMaxReadFrames) into out, which has room
    // for frames x channels samples of the read format. The count delivered,
    // 0 once every file has ended, or -1.
    int read(void* out, int32_t frames);
    // Frees the read-ahead blocks and work memory and clears the record (but
    // quiet); the streams stay open.
    void close();

private:
    // File i delivered got of asked frames: at fewer it has ended.
    void noteEnd(int32_t i, int got, int32_t asked);
};
