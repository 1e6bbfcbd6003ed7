#pragma once
// Media read back with Debian's ffmpeg, and measures of the samples,
// for checking the transcode chain against something it did not write.
#include <cstdint>
#include <string>
#include <vector>

// Every sample of the first audio stream as FFmpeg decodes it, interleaved,
// as signed 32-bit (16-bit sources shifted left by 16). Empty when FFmpeg
// cannot decode the file. `inputOptions` go before the input (a longer probe).
struct Decoded {
    int channels = 0;
    int sampleRate = 0;
    std::vector<int32_t> samples;
    int64_t frames() const { return channels ? static_cast<int64_t>(samples.size()) / channels : 0; }
    std::vector<double> channel(int c) const;  // scaled to -1..1
};
Decoded decodeAudio(const std::string& path, const std::vector<std::string>& inputOptions = {});

// Runs the driver's transcode with the given options; the result of the run.
// With cpus > 0 it runs as on a machine of that many processors.
struct TranscodeRun {
    int exitCode;
    std::string errors;
};
TranscodeRun transcode(const std::vector<std::string>& options, const std::string& in, const std::string& out,
                       int cpus = 0);

// Level of what is left after the best-fitting sine of the frequency is taken
// out, relative to that sine, in dB (more negative is cleaner).
double residualDb(const std::vector<double>& x, double rate, double frequency);
// Amplitude of the frequency in x, from its correlation with a sine and a
// cosine (exact when x holds whole periods).
double toneAmplitude(const std::vector<double>& x, double rate, double frequency);
// Frequency of a steady tone, from its rising zero crossings.
double toneFrequency(const std::vector<double>& x, double rate);
double rms(const std::vector<double>& x);
// Normalised correlation of x with y shifted by lag (y[n + lag] against x[n]),
// over samples [from, to) of x; y is silence outside its length.
double correlation(const std::vector<double>& x, const std::vector<double>& y, int64_t from, int64_t to, int64_t lag);
// The lag in [-maxLag, maxLag] of the highest correlation; 0 unless another
// lag correlates strictly better.
int64_t bestLag(const std::vector<double>& x, const std::vector<double>& y, int64_t from, int64_t to, int64_t maxLag);
