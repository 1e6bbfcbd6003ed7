/*
 * Builds the benchmark's input files in a folder and reuses them across runs. makeInputs fills in
 * every path first. Unless a stamp for this signal and length exists, it then writes the WAV and
 * runs a fixed chain: mono split, TrueHD in Matroska, DTS core plus substreams, TrueHD with a core
 * built from the mono files, and its plain units. The stamp is written only when the whole chain
 * succeeds, while the lossless files are checked one by one on every call.
 */
#include "bench/Inputs.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "bench/Harness.h"
#include "support/DtsHdShape.h"

namespace bench {

const char* const kChannelNames[6] = {"FL", "FR", "FC", "LFE", "SL", "SR"};

namespace {

// Core frames with a 2600-byte substream after each: about the size of a
// film's lossless track next to a 1509 kbit/s core.
bool writeDtsHd(const std::string& corePath, const std::string& path) {
    std::ifstream in(corePath, std::ios::binary);
    const std::vector<uint8_t> hd = withExtensionSubstreams(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}), 2600);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(hd.data()), long(hd.size()));
    // False when the produced stream is empty or the write could not be flushed.
    return !hd.empty() && bool(out.flush());
}

struct LosslessFormat {
    const char* name;
    const char* codec;
    const char* extension;
};
const LosslessFormat kLossless[] = {
    {"FLAC", "flac", "flac"}, {"ALAC", "alac", "m4a"}, {"WavPack", "wavpack", "wv"}, {"TTA", "tta", "tta"}};

// The lossless files not made yet (a folder from before they were benchmarked has none).
bool makeLossless(const Inputs& in, const std::string& log) {
    // Indexes in.lossless and kLossless with the same i, which holds because makeInputs builds
    // lossless from kLossless in the same order.
    for (size_t i = 0; i < in.lossless.size(); ++i) {
        if (std::filesystem::exists(in.lossless[i].path)) continue;
        std::vector<std::string> make = ffmpegCommand();
        make.insert(make.end(), {"-i", in.wav51, "-c:a", kLossless[i].codec, in.lossless[i].path});
        if (!runCommand(make, log)) return false;
    }
    return true;
}

}  // namespace

std::vector<std::string> ffmpegCommand(const char* logLevel) {
    // -y lets ffmpeg overwrite existing outputs without asking.
    return {"ffmpeg", "-hide_banner", "-nostdin", "-nostats", "-loglevel", logLevel, "-y"};
}

std::vector<std::string> channelSplitArgs(const std::vector<std::string>& files) {
    std::vector<std::string> a = {"-filter_complex", "channelsplit=channel_layout=5.1(side)[FL][FR][FC][LFE][SL][SR]"};
    for (size_t c = 0; c < files.size(); ++c)
        a.insert(a.end(), {"-map", std::string("[") + kChannelNames[c] + "]", "-c:a", "pcm_s24le", files[c]});
    return a;
}

bool makeInputs(Signal signal, double seconds, const std::string& dir, const std::string& driver, Inputs* in) {
    const std::string log = dir + "/make.log";
    in->wav51 = dir + "/signal.wav";
    in->trueHdMka = dir + "/truehd.mka";
    in->dtsHd = dir + "/dtshd.dts";
    in->trueHdCore = dir + "/core.thd";
    in->trueHdPlain = dir + "/plain.thd";
    in->mono.clear();
    // Paths are set before the stamp check, so a reused folder still yields complete Inputs.
    for (const char* name : kChannelNames) in->mono.push_back(dir + "/" + name + ".wav");

    in->lossless.clear();
    for (const LosslessFormat& f : kLossless) in->lossless.push_back({f.name, dir + "/lossless." + f.extension});

    // std::to_string prints six decimals, so 600 seconds of pink stamps as made-pink-600.000000,
    // and another length gets its own set.
    const std::string stamp = dir + "/made-" + signalName(signal) + "-" + std::to_string(seconds);
    if (std::filesystem::exists(stamp)) return makeLossless(*in, log);

    std::cerr << "making " << seconds << " s of " << signalName(signal) << " in " << dir << "\n";
    if (!writeSignalWav(signal, seconds, in->wav51)) return false;

    std::vector<std::string> split = ffmpegCommand();
    split.insert(split.end(), {"-i", in->wav51});
    const std::vector<std::string> channels = channelSplitArgs(in->mono);
    split.insert(split.end(), channels.begin(), channels.end());
    std::vector<std::string> truehd = ffmpegCommand();
    truehd.insert(truehd.end(), {"-i", in->wav51, "-c:a", "truehd", "-strict", "-2", in->trueHdMka});
    const std::string core = dir + "/core.dts";
    std::vector<std::string> withCore = {driver, "thdenc", "--core", in->trueHdCore};
    withCore.insert(withCore.end(), in->mono.begin(), in->mono.end());

    // The order matters: thdenc reads the mono files that the split wrote, and split reads the
    // trueHdCore that thdenc wrote. && stops at the first failure.
    const bool ok = runCommand(split, log) && runCommand(truehd, log) &&
                    runCommand({driver, "dtsenc", "1509000", core, in->wav51}, log) && writeDtsHd(core, in->dtsHd) &&
                    runCommand(withCore, log) && runCommand({driver, "split", in->trueHdCore, in->trueHdPlain}, log);
    // The intermediate DTS core is removed whether or not the chain succeeded.
    std::remove(core.c_str());
    if (ok) std::ofstream(stamp).put('\n');
    return ok && makeLossless(*in, log);
}

}  // namespace bench
