// Our DTS core encoder against `ffmpeg -c:a dca` on 60 s of 5.1 noise at 1509000 bit/s: wall times,
// their ratio, and the SNR of each stream as FFmpeg's decoder returns it.
//   dts_encode_bench [seconds, default 60]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "encoders/pcm/PcmReader.h"
#include "encoders/dts/dcaenc.h"

#include "bench/BenchSupport.h"

using bench::secondsSince;
using bench::shell;

namespace {

// Reads the whole file as host-order floats, dropping any trailing bytes short of a whole float. A
// missing file gives an empty vector.
std::vector<float> readFloats(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<float> v(bytes.size() / sizeof(float));
    // Copies the bytes into float storage rather than reinterpreting the char buffer, so the
    // floats are properly aligned.
    std::copy(bytes.begin(), bytes.begin() + long(v.size() * sizeof(float)), reinterpret_cast<char*>(v.data()));
    return v;
}

// Encodes the WAV as the encode job does: S32 blocks of 512, reordered, then the closing frame.
bool encodeOurs(const std::string& wav, const std::string& out) {
    FILE* in = std::fopen(wav.c_str(), "rb");
    if (!in) return false;
    PcmReader reader;
    // Reads the one WAV as 32-bit samples. Going on requires exactly six channels.
    bool ok = reader.open(1, &in, PcmSampleFormat::S32) == 0 && reader.channels == 6;
    dcaenc enc;
    // The encoder is created only when the reader succeeded. It takes its rate from the WAV and
    // the same 1509000 bit/s given to ffmpeg; the flags ask for big-endian output with an LFE
    // channel.
    DcaencContext* c = ok ? enc.create(reader.sampleRate, 9, 1509000, DcaFlagBigEndian | DcaFlagLfe) : nullptr;
    FILE* o = c ? std::fopen(out.c_str(), "wb") : nullptr;
    if (!o) {
        if (c) enc.destroy(c, nullptr);
        std::fclose(in);
        return false;
    }
    // 512 frames of six interleaved channels: 3072 samples.
    std::vector<int32_t> block(512 * 6), ordered(512 * 6);
    // One buffer, sized by the encoder, serves every frame and the closing one.
    std::vector<uint8_t> frame(enc.outputSize(c));
    for (;;) {
        int got = 0;
        // The reader may return fewer frames than asked, so it is called until 512 frames are in
        // or the input ends. 0 means the end; a negative count marks the run failed.
        while (got < 512) {
            const int n = reader.read(block.data() + got * 6, 512 - got);
            if (n <= 0) {
                ok = ok && n == 0;
                break;
            }
            got += n;
        }
        // The input ended exactly on a block boundary, so there is nothing left to encode.
        if (got == 0) break;
        // A short last block is zero-padded. For example, got = 300 clears elements 1800 to 3071.
        std::fill(block.begin() + got * 6, block.end(), 0);
        enc.reorderChannels(c, block.data(), ordered.data());
        const int bytes = enc.encodeFrame(c, ordered.data(), frame.data());
        ok = ok && std::fwrite(frame.data(), 1, bytes, o) == size_t(bytes);
        // A short block can only be the last one, so no further read is tried.
        if (got < 512) break;
    }
    // destroy writes the closing frame into the same buffer and returns its size, which is written
    // and checked like the others.
    const int bytes = enc.destroy(c, frame.data());
    ok = ok && std::fwrite(frame.data(), 1, bytes, o) == size_t(bytes);
    // fclose comes before && ok so it always runs, and a failed flush fails the run.
    ok = std::fclose(o) == 0 && ok;
    std::fclose(in);
    return ok;
}

// SNR in dB over the five main channels at the delay (searched up to 4096) that fits best.
double snrOf(const std::vector<float>& src, const std::vector<float>& dec, int* delayFound) {
    const size_t frames = src.size() / 6;
    // Sums source energy and error energy over frames [from, to), stopping where the decoded
    // stream runs out. Channel 3 is skipped, as it is the LFE in 5.1(side) order. The error is
    // floored at 1e-30, so an exact match gives a large finite number.
    auto snrAt = [&](int delay, size_t from, size_t to) {
        double s = 0, n = 0;
        for (size_t t = from; t < to && (t + delay) * 6 + 5 < dec.size(); ++t)
            for (int ch : {0, 1, 2, 4, 5}) {
                const double a = src[t * 6 + ch], e = a - dec[(t + delay) * 6 + ch];
                s += a * a;
                n += e * e;
            }
        return 10 * std::log10(s / std::max(n, 1e-30));
    };
    // Tries delays 0..4096 on frames 48000..52000 only: 4000 frames, one second in. The strict >
    // keeps the smallest delay among ties.
    int best = 0;
    for (int d = 0; d <= 4096; ++d)
        if (snrAt(d, 48000, 52000) > snrAt(best, 48000, 52000)) best = d;
    *delayFound = best;
    // The reported SNR covers the whole file at the delay found.
    return snrAt(best, 0, frames);
}

}  // namespace

int main(int argc, char** argv) {
    // Unreadable text gives 0, which is refused. The 2-second minimum means 96000 frames, enough
    // for the search window's 52000 plus a 4096 delay.
    const int duration = argc > 1 ? std::atoi(argv[1]) : 60;
    const bench::ScratchDir scratch("dts_bench");
    if (duration < 2 || scratch.path().empty()) return 1;
    const std::string& dir = scratch.path();
    std::string sources, inputs;
    // Six pink noise sources with seeds 1..6, so the channels differ, joined into 5.1(side).
    for (int ch = 0; ch < 6; ++ch) {
        sources += "anoisesrc=color=pink:sample_rate=48000:amplitude=0.5:seed=" + std::to_string(ch + 1) +
                   ":duration=" + std::to_string(duration) + "[c" + std::to_string(ch) + "];";
        inputs += "[c" + std::to_string(ch) + "]";
    }
    const std::string& ff = bench::kFfmpeg;
    // A 16-bit WAV, which our encoder reads widened to 32-bit.
    if (shell(ff + "-filter_complex '" + sources + inputs + "join=inputs=6:channel_layout=5.1(side)' -c:a pcm_s16le " +
              dir + "/noise.wav") != 0) {
        std::fprintf(stderr, "could not make the noise\n");
        return 1;
    }

    // Our time covers file reading and writing. ffmpeg's time also includes starting its process.
    auto start = std::chrono::steady_clock::now();
    const bool ok = encodeOurs(dir + "/noise.wav", dir + "/ours.dts");
    const double ours = secondsSince(start);
    start = std::chrono::steady_clock::now();
    // FFmpeg's dca encoder is experimental, so it needs -strict -2.
    const int rc = shell(ff + "-i " + dir + "/noise.wav -c:a dca -strict -2 -b:a 1509k " + dir + "/ffmpeg.dts");
    const double theirs = secondsSince(start);
    if (!ok || rc != 0) {
        std::fprintf(stderr, "an encoder failed\n");
        return 1;
    }
    for (const char* name : {"noise.wav", "ours.dts", "ffmpeg.dts"})
        if (shell(ff + "-i " + dir + "/" + name + " -f f32le " + dir + "/" + name + ".raw") != 0) return 1;
    // All three files were decoded by ffmpeg to raw f32le above, so both streams are judged by the
    // same decoder against the source in the same format.
    const std::vector<float> src = readFloats(dir + "/noise.wav.raw");
    int oursDelay = 0, theirDelay = 0;
    const double oursSnr = snrOf(src, readFloats(dir + "/ours.dts.raw"), &oursDelay);
    const double theirSnr = snrOf(src, readFloats(dir + "/ffmpeg.dts.raw"), &theirDelay);

    std::printf("5.1 pink noise, %d s at 48000 Hz, 1509000 bit/s\n", duration);
    std::printf("ours:   %.3f s  SNR %.2f dB (delay %d)\n", ours, oursSnr, oursDelay);
    std::printf("ffmpeg: %.3f s  SNR %.2f dB (delay %d)\n", theirs, theirSnr, theirDelay);
    // Above 1 means ours is faster.
    std::printf("speed-up: %.2fx\n", theirs / ours);
    return 0;
}
