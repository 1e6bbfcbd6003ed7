/*
 * Implements the audio checks: decodeAudio takes the first audio stream's channel count and rate
 * from a probe, then has ffmpeg write its samples as raw s32le into a temporary folder. transcode
 * runs the driver's transcode command through runCommand. The other functions measure tone, level
 * and alignment on channels that Decoded::channel has scaled to -1..1. bestLag builds on
 * correlation, and the tone measures expect one channel holding a steady sine.
 */
#include "support/AudioCheck.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "support/MediaFixtures.h"
#include "support/TestFiles.h"

Decoded decodeAudio(const std::string& path, const std::vector<std::string>& inputOptions) {
    Decoded d;
    const std::vector<ProbeFields> streams = ffprobeAudioStreams(path);
    // A field missing from the probe, or a probe with no audio stream, reads as 0.
    auto number = [&](const char* key) {
        if (streams.empty()) return 0;
        const auto it = streams[0].find(key);
        return it == streams[0].end() ? 0 : std::atoi(it->second.c_str());
    };
    d.channels = number("channels");
    d.sampleRate = number("sample_rate");
    TempDir dir;
    const std::string raw = dir.file("samples.raw");
    std::vector<std::string> args = inputOptions;
    args.insert(args.end(), {"-i", path, "-map", "0:a:0", "-f", "s32le", "-c:a", "pcm_s32le", raw});
    // On an ffmpeg failure this returns a fresh Decoded, so channels and rate come back as zero
    // too, not the probed values.
    if (!ffmpegMake(args)) return Decoded();
    const std::vector<uint8_t> bytes = readFile(raw);
    // Each sample takes four bytes, and a trailing partial sample is dropped. The bytes are copied
    // as they are, so they read as s32le only on a little-endian host.
    d.samples.resize(bytes.size() / 4);
    if (!d.samples.empty()) std::memcpy(d.samples.data(), bytes.data(), d.samples.size() * 4);
    return d;
}

std::vector<double> Decoded::channel(int c) const {
    std::vector<double> x;
    x.reserve(static_cast<size_t>(frames()));
    for (size_t i = static_cast<size_t>(c); i < samples.size(); i += static_cast<size_t>(channels))
        x.push_back(samples[i] / 2147483648.0);
    return x;
}

TranscodeRun transcode(const std::vector<std::string>& options, const std::string& in, const std::string& out,
                       int cpus) {
    std::vector<std::string> argv = {driverPath()};
    // --cpus has to come before the command name, because the driver's main takes options only
    // there.
    if (cpus > 0) argv.insert(argv.end(), {"--cpus", std::to_string(cpus)});
    argv.push_back("transcode");
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(in);
    argv.push_back(out);
    CommandResult r = runCommand(argv);
    return {r.exitCode, r.errors};
}

double residualDb(const std::vector<double>& x, double rate, double frequency) {
    // Least-squares fit of a sine and a cosine (plus offset is negligible).
    double ss = 0, cc = 0, sc = 0, xs = 0, xc = 0;
    // w is in radians per sample: 1000 Hz at 48000 Hz gives about 0.1309.
    const double w = 2 * M_PI * frequency / rate;
    for (size_t n = 0; n < x.size(); ++n) {
        const double s = std::sin(w * n), c = std::cos(w * n);
        ss += s * s, cc += c * c, sc += s * c, xs += x[n] * s, xc += x[n] * c;
    }
    // Cramer's rule on the two normal equations gives a, the sine weight, and b, the cosine
    // weight.
    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det, b = (xc * ss - xs * sc) / det;
    double signal = 0, noise = 0;
    for (size_t n = 0; n < x.size(); ++n) {
        const double fit = a * std::sin(w * n) + b * std::cos(w * n);
        signal += fit * fit;
        noise += (x[n] - fit) * (x[n] - fit);
    }
    // This is a power ratio: a residual with a thousandth of the fit's power gives -30 dB.
    return 10 * std::log10(noise / signal);
}

double toneAmplitude(const std::vector<double>& x, double rate, double frequency) {
    double c = 0, s = 0;
    for (size_t n = 0; n < x.size(); ++n) {
        c += x[n] * std::cos(2 * M_PI * frequency * n / rate);
        s += x[n] * std::sin(2 * M_PI * frequency * n / rate);
    }
    // Two over N turns the correlation sums into a peak amplitude. A sine of amplitude 0.5 over
    // whole periods makes the hypot about 0.25·N, which gives back 0.5.
    return 2 * std::hypot(c, s) / x.size();
}

double toneFrequency(const std::vector<double>& x, double rate) {
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t n = 1; n < x.size(); ++n) {
        if (x[n - 1] < 0 && x[n] >= 0) {
            // Linear interpolation between the two samples places the crossing at a fraction of a
            // sample.
            const double at = (n - 1) + x[n - 1] / (x[n - 1] - x[n]);
            if (first < 0) first = at;
            else ++crossings;
            last = at;
        }
    }
    // The first crossing only anchors the span, so crossings counts whole periods from first to
    // last. For example, 100 periods over 4800 samples at 48000 Hz give 1000 Hz, and fewer than
    // two crossings give 0.
    return crossings > 0 ? crossings * rate / (last - first) : 0;
}

double rms(const std::vector<double>& x) {
    double sum = 0;
    for (double v : x) sum += v * v;
    return x.empty() ? 0 : std::sqrt(sum / x.size());
}

double correlation(const std::vector<double>& x, const std::vector<double>& y, int64_t from, int64_t to, int64_t lag) {
    double xy = 0, xx = 0, yy = 0;
    for (int64_t n = from; n < to; ++n) {
        const int64_t m = n + lag;
        const double a = x[static_cast<size_t>(n)];
        // A y index outside y counts as silence, so a lag may run past either end of y.
        const double b = m >= 0 && m < static_cast<int64_t>(y.size()) ? y[static_cast<size_t>(m)] : 0;
        xy += a * b, xx += a * a, yy += b * b;
    }
    return xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0;
}

int64_t bestLag(const std::vector<double>& x, const std::vector<double>& y, int64_t from, int64_t to, int64_t maxLag) {
    int64_t best = 0;
    // Lag 0 is the starting best and only a strictly higher value replaces it. On a tie, 0 stays,
    // and among other tied lags the most negative one wins.
    double bestValue = correlation(x, y, from, to, 0);
    for (int64_t lag = -maxLag; lag <= maxLag; ++lag) {
        const double value = correlation(x, y, from, to, lag);
        if (value > bestValue) best = lag, bestValue = value;
    }
    return best;
}
