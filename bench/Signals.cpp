/*
 * Synthesises six-channel test signals sample by sample and writes them as a 24-bit
 * WAVE_FORMAT_EXTENSIBLE file. writeSignalWav writes the 68-byte header for a frame count fixed up
 * front. writeFrames then pulls one frame at a time from PinkNoise or Song, soft-clips each value
 * with tanh and packs it as three little-endian bytes. Song builds its instruments from Voice
 * envelopes reading shared Wavetables, Random noise and OnePole filters, and fires beat and
 * eighth-note events from a sample counter.
 */
#include "bench/Signals.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr int kChannels = 6;  // FL FR FC LFE SL SR
constexpr double kPi = 3.14159265358979323846;
enum { FL, FR, FC, LFE, SL, SR };

class Random {
public:
    explicit Random(uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    // Uniform in [-1, 1).
    double next() {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 7;
        s_ ^= s_ << 17;
        // Keeps the top 53 bits, scales them by 2/2^53 into [0, 2) and subtracts 1.
        return double(s_ >> 11) * (2.0 / 9007199254740992.0) - 1.0;
    }

private:
    uint64_t s_;
};

// Paul Kellet's pink filter over white noise.
class Pink {
public:
    explicit Pink(uint64_t seed) : white_(seed) {}
    double next() {
        const double w = white_.next();
        b_[0] = 0.99886 * b_[0] + w * 0.0555179;
        b_[1] = 0.99332 * b_[1] + w * 0.0750759;
        b_[2] = 0.96900 * b_[2] + w * 0.1538520;
        b_[3] = 0.86650 * b_[3] + w * 0.3104856;
        b_[4] = 0.55000 * b_[4] + w * 0.5329522;
        b_[5] = -0.7616 * b_[5] - w * 0.0168980;
        // b_[6] is added before it is updated, so it contributes the previous sample's white
        // value.
        const double out = b_[0] + b_[1] + b_[2] + b_[3] + b_[4] + b_[5] + b_[6] + w * 0.5362;
        b_[6] = w * 0.115926;
        return out * 0.11;
    }

private:
    Random white_;
    std::array<double, 7> b_{};
};

class OnePole {
public:
    // a = exp(-2π·hz/48000), about 0.984 at 120 Hz; lowPass computes y = (1 − a)·x + a·y, moving y
    // a fraction 1 − a of the way toward x each sample.
    explicit OnePole(double hz) : a_(std::exp(-2 * kPi * hz / kRate)) {}
    double lowPass(double x) { return y_ = x + a_ * (y_ - x); }

private:
    double a_;
    double y_ = 0;
};

// One cycle of a harmonic tone; `tilt` sets how fast the harmonics fall.
class Wavetable {
public:
    static constexpr int kSize = 2048;
    Wavetable(int harmonics, double tilt) {
        for (int i = 0; i < kSize; ++i) {
            double v = 0;
            // Harmonic h has amplitude 1/h^tilt; with tilt 2.0 the third harmonic is 1/9 of the
            // fundamental.
            for (int h = 1; h <= harmonics; ++h) v += std::sin(2 * kPi * h * i / kSize) / std::pow(h, tilt);
            table_[size_t(i)] = v;
        }
        double peak = 0;
        for (double v : table_) peak = std::max(peak, std::fabs(v));
        for (double& v : table_) v /= peak;
    }
    double at(double phase) const {  // phase in cycles, [0, 1)
        const double x = phase * kSize;
        const int i = int(x);
        const double f = x - i;
        // Linear interpolation between neighbours, with the modulo wrapping the last entry to
        // entry 0; phase must lie in [0, 1), or i indexes past the table.
        return table_[size_t(i)] * (1 - f) + table_[size_t((i + 1) % kSize)] * f;
    }

private:
    std::array<double, kSize> table_{};
};

// A note that starts, swells and dies away.
struct Voice {
    double freq = 0, phase = 0, level = 0, decay = 1, attack = 0, attackStep = 0;
    void start(double hz, double gain, double decaySeconds, double attackSeconds) {
        freq = hz;
        level = gain;
        // Per-sample factor that shrinks level by e over decaySeconds; 0.5 s gives exp(-1/24000).
        decay = std::exp(-1.0 / (decaySeconds * kRate));
        attack = 0;
        // The attack ramps linearly over attackSeconds, never shorter than one sample; 0.08 s is
        // 3840 samples.
        attackStep = 1.0 / std::max(1.0, attackSeconds * kRate);
    }
    double next(const Wavetable& table, double vibrato = 1) {
        phase += freq * vibrato / kRate;
        // Wrapping keeps phase in [0, 1), as Wavetable::at requires.
        phase -= std::floor(phase);
        attack = std::min(1.0, attack + attackStep);
        level *= decay;
        return table.at(phase) * level * attack;
    }
};

// Note 69 is 440 Hz, and each semitone is a factor of 2^(1/12), so note 60 gives about 261.6 Hz.
double midiHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// A four-chord song at 100 beats a minute: pads left, right and around,
// a sung line in the centre, bass and kick in the LFE, drums across the
// front, and a level that rises and falls over verses and choruses.
class Song {
public:
    Song() : pad_(14, 1.3), lead_(10, 0.9), bass_(3, 2.0), noise_(7), hat_(11), tail_(3000) {}

    void frame(double* out) {
        // 48000 * 60 / 100 = 28800 samples per beat and 14400 per eighth; both events fire on
        // sample 0.
        const int beatLength = kRate * 60 / 100;
        if (t_ % beatLength == 0) onBeat(int(t_ / beatLength));
        if (t_ % (beatLength / 2) == 0) onEighth(int(t_ / (beatLength / 2)));

        double left = 0, right = 0;
        for (int i = 0; i < 3; ++i) {
            left += padL_[i].next(pad_);
            right += padR_[i].next(pad_);
        }
        const double vibrato = 1 + 0.005 * std::sin(2 * kPi * 5.5 * double(t_) / kRate);
        const double lead = leadVoice_.next(lead_, vibrato);
        const double bass = bassVoice_.next(bass_);

        kickPhase_ += kickHz_ / kRate;
        // Pitch glides from 140 toward 50 Hz; after 1000 samples the 90 Hz excess has shrunk to
        // about 45.
        kickHz_ = 50 + (kickHz_ - 50) * 0.9993;
        kickLevel_ *= 0.99975;
        const double kick = std::sin(2 * kPi * kickPhase_) * kickLevel_;

        const double n = noise_.next();
        snareLevel_ *= 0.9996;
        const double snare = (snareTone_.lowPass(n) * 2.5 + n * 0.4) * snareLevel_;
        hatLevel_ *= 0.9985;
        const double h = hat_.next();
        // Subtracting the 6000 Hz low-pass leaves only the noise above it.
        const double hat = (h - hatLow_.lowPass(h)) * hatLevel_;

        // The surrounds: what the front played 60 ms ago, darker, with air.
        const size_t at = size_t(t_ % tail_.size());
        const double ambience = ambienceLow_.lowPass(tail_[at]);
        tail_[at] = left + right + snare;

        const double g = dynamics();
        out[FL] = g * (0.30 * left + 0.25 * bass + 0.35 * kick + 0.30 * snare + 0.20 * hat + 0.10 * lead);
        out[FR] = g * (0.30 * right + 0.25 * bass + 0.35 * kick + 0.30 * snare + 0.22 * hat + 0.10 * lead);
        out[FC] = g * (0.45 * lead + 0.15 * snare + 0.10 * bass);
        out[LFE] = g * lfeLow_.lowPass(0.6 * bass + 0.7 * kick);
        out[SL] = g * (0.18 * ambience + 0.12 * hat + 0.02 * n);
        out[SR] = g * (0.18 * ambience + 0.10 * hat - 0.02 * n);
        ++t_;
    }

private:
    // Roots of C, A minor, F and G, as MIDI notes, and their third and fifth.
    static constexpr int kRoots[4] = {60, 57, 53, 55};
    static constexpr int kMinor[4] = {0, 1, 0, 0};

    void onBeat(int beat) {
        const int bar = beat / 4, chord = bar % 4;
        // chord cycles every four bars; A minor (index 1) gets a third of 3 semitones, the others
        // 4.
        const int root = kRoots[chord], third = root + (kMinor[chord] ? 3 : 4);
        if (beat % 4 == 0) {
            const int notes[3] = {root, third, root + 7};
            for (int i = 0; i < 3; ++i) {
                // Left and right pads are detuned by ±0.2%, so the two sides beat slowly against
                // each other.
                padL_[i].start(midiHz(notes[i]) * 0.998, 0.33, 3.0, 0.08);
                padR_[i].start(midiHz(notes[i]) * 1.002, 0.33, 3.0, 0.08);
            }
        }
        // Bass restarts every beat two octaves below the chord root; the kick comes on even beats
        // and the snare on odd ones.
        bassVoice_.start(midiHz(root - 24), 0.9, 0.5, 0.005);
        if (beat % 2 == 0) {
            kickHz_ = 140;
            kickLevel_ = 0.9;
        } else {
            snareLevel_ = 0.6;
        }
    }

    void onEighth(int eighth) {
        hatLevel_ = eighth % 2 ? 0.25 : 0.4;
        // The line walks the scale, rests now and then.
        step_ = (step_ * 1103515245u + 12345u) & 0x7FFFFFFF;
        if ((step_ >> 16) % 5 == 0) return;
        static constexpr int kScale[7] = {0, 2, 4, 5, 7, 9, 11};
        // Moves by −2 to +2 degrees, clamped to two octaves of the major scale, 0 to 13.
        degree_ = std::clamp(degree_ + int((step_ >> 8) % 5) - 2, 0, 13);
        // Degree 7 gives 72 + 0 + 12 − 12 = MIDI 72; degree 0 gives 60 and degree 13 gives 72 + 11
        // = 83.
        leadVoice_.start(midiHz(72 + kScale[degree_ % 7] + 12 * (degree_ / 7) - 12), 0.7, 0.8, 0.03);
    }

    // Verses quieter than choruses, 16 bars each, with a short fade between.
    double dynamics() const {
        // One bar is 4 * 28800 = 115200 samples; the sine has a 32-bar period, so the gain runs
        // from 0.55 to 0.85 and peaks at bar 8.
        const double bars = double(t_) / (kRate * 60 / 100 * 4);
        return 0.55 + 0.3 * (0.5 + 0.5 * std::sin(2 * kPi * bars / 32));
    }

    Wavetable pad_;
    Wavetable lead_;
    Wavetable bass_;
    Voice padL_[3], padR_[3], leadVoice_, bassVoice_;
    Random noise_, hat_;
    OnePole snareTone_{900}, hatLow_{6000}, lfeLow_{120}, ambienceLow_{3000};
    std::vector<double> tail_;
    double kickPhase_ = 0, kickHz_ = 50, kickLevel_ = 0, snareLevel_ = 0, hatLevel_ = 0;
    uint32_t step_ = 1;
    int degree_ = 7;
    int64_t t_ = 0;
};

// Six independent pink channels about 15 dB below full scale; the LFE band-limited.
class PinkNoise {
public:
    PinkNoise() : pink_{Pink(1), Pink(2), Pink(3), Pink(4), Pink(5), Pink(6)} {}
    void frame(double* out) {
        for (int c = 0; c < kChannels; ++c) out[c] = pink_[c].next() * 0.5;
        // Two cascaded 120 Hz low-passes band-limit the LFE, which is then doubled.
        out[LFE] = lfe_[1].lowPass(lfe_[0].lowPass(out[LFE])) * 2.0;
    }

private:
    Pink pink_[kChannels];
    OnePole lfe_[2] = {OnePole(120), OnePole(120)};
};

void put16(uint8_t*& p, uint32_t v) {
    *p++ = uint8_t(v);
    *p++ = uint8_t(v >> 8);
}
void put32(uint8_t*& p, uint32_t v) {
    put16(p, v & 0xFFFF);
    put16(p, v >> 16);
}

// WAVE_FORMAT_EXTENSIBLE, 24-bit PCM, channel mask 5.1(side).
std::vector<uint8_t> wavHeader(uint64_t frames) {
    const uint32_t dataBytes = uint32_t(frames * kChannels * 3);
    std::vector<uint8_t> h(68);
    uint8_t* p = h.data();
    for (char c : {'R', 'I', 'F', 'F'}) *p++ = uint8_t(c);
    // The RIFF size counts everything after its own 8 bytes: 68 − 8 = 60 header bytes plus the
    // data.
    put32(p, 60 + dataBytes);
    for (char c : {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '}) *p++ = uint8_t(c);
    put32(p, 40);
    put16(p, 0xFFFE);
    put16(p, kChannels);
    put32(p, kRate);
    put32(p, kRate * kChannels * 3);
    put16(p, kChannels * 3);
    put16(p, 24);
    put16(p, 22);
    put16(p, 24);
    put32(p, 0x60F);
    const uint8_t pcm[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
    for (uint8_t b : pcm) *p++ = b;
    for (char c : {'d', 'a', 't', 'a'}) *p++ = uint8_t(c);
    put32(p, dataBytes);
    return h;
}

template <class Source>
bool writeFrames(Source& source, uint64_t frames, FILE* f) {
    std::vector<uint8_t> block(4096 * kChannels * 3);
    double x[kChannels];
    for (uint64_t done = 0; done < frames;) {
        const uint64_t n = std::min<uint64_t>(4096, frames - done);
        uint8_t* p = block.data();
        for (uint64_t i = 0; i < n; ++i) {
            source.frame(x);
            for (double v : x) {
                // A soft knee keeps the loudest moments below full scale.
                const double s = std::tanh(v) * 8388607.0;
                const int32_t q = int32_t(std::lrint(s));
                *p++ = uint8_t(q);
                *p++ = uint8_t(q >> 8);
                *p++ = uint8_t(q >> 16);
            }
        }
        if (std::fwrite(block.data(), 1, size_t(p - block.data()), f) != size_t(p - block.data())) return false;
        done += n;
    }
    return true;
}

}  // namespace

const char* signalName(Signal signal) { return signal == Signal::Pink ? "pink" : "music"; }

bool writeSignalWav(Signal signal, double seconds, const std::string& path) {
    const uint64_t frames = uint64_t(seconds * kRate);
    // The RIFF size field is 32 bits, so at 18 bytes per frame this caps the length near 238
    // million frames, about 4970 s.
    if (frames * kChannels * 3 > 0xFFFFFFFFull - 60) return false;  // a plain RIFF file is enough here
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const std::vector<uint8_t> header = wavHeader(frames);
    bool ok = std::fwrite(header.data(), 1, header.size(), f) == header.size();
    if (signal == Signal::Pink) {
        auto source = std::make_unique<PinkNoise>();
        ok = ok && writeFrames(*source, frames, f);
    } else {
        auto source = std::make_unique<Song>();
        ok = ok && writeFrames(*source, frames, f);
    }
    return std::fclose(f) == 0 && ok;
}
