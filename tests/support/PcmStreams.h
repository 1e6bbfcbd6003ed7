#pragma once
// Streams over scratch WAV files for the PCM reader's tests, and the calls
// the tests make through the reader with a bound on their time.
#include <cstdio>
#include <string>
#include <vector>

#include "encoders/pcm/PcmReader.h"
#include "support/TestFiles.h"

// Streams the set opened; all closed with the set.
class PcmStreams {
public:
    explicit PcmStreams(const TempDir& dir) : dir_(dir) {}
    ~PcmStreams();
    PcmStreams(const PcmStreams&) = delete;
    PcmStreams& operator=(const PcmStreams&) = delete;

    // The bytes as a file, opened for reading.
    FILE* file(const std::vector<uint8_t>& bytes);
    // An existing file, opened for reading.
    FILE* path(const std::string& path);
    // The bytes through a pipe, so nothing can seek.
    FILE* pipe(const std::vector<uint8_t>& bytes);
    // Either of the two above.
    FILE* open(const std::vector<uint8_t>& bytes, bool piped) { return piped ? pipe(bytes) : file(bytes); }
    std::vector<FILE*>& all() { return streams_; }

private:
    const TempDir& dir_;
    std::vector<FILE*> streams_;
    std::vector<bool> piped_;
    int count_ = 0;
};

struct PcmOpenResult {
    int result;
    std::string errors;  // what the reader wrote to standard error
};

// Opens the reader over the streams and clears the read-to-end flags as the
// jobs do; aborts the test program when it takes longer than a few seconds.
PcmOpenResult openPcm(PcmReader& reader, std::vector<FILE*> streams, PcmSampleFormat format);
// Every frame the reader still delivers, as bytes, in reads of framesPerRead.
std::vector<uint8_t> readAllPcm(PcmReader& reader, int framesPerRead = 1000);
