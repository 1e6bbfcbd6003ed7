#pragma once
// Minimal reader of 16-bit PCM WAV files for the driver's encode commands.
#include <cstdint>
#include <cstdio>
#include <string>

class WavInput16 {
public:
    ~WavInput16();
    // False with a message in error() when the file is not a 16-bit PCM WAV.
    bool open(const std::string& path);
    // Reads up to frames frames as interleaved 16-bit samples; returns the frames read, -1 on error.
    long read(int16_t* out, long frames);
    int channels() const { return channels_; }
    int sampleRate() const { return sampleRate_; }
    const std::string& error() const { return error_; }

private:
    bool fail(const std::string& why);
    std::FILE* file_ = nullptr;
    int channels_ = 0;
    int sampleRate_ = 0;
    uint64_t dataLeft_ = 0;  // bytes of the data chunk not yet read
    std::string path_;
    std::string error_;
};
