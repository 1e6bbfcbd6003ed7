#include "bench/Cases.h"

#include <cstdio>

#include "engine/common/OutputType.h"
#include "engine/transcode/StretchFactor.h"
#include "platform/Utf.h"

namespace bench {

namespace {

using Args = std::vector<std::string>;

const char* const kStretch = "25/24";  // a PAL track (25 frames a second) back to film speed (24)

Args operator+(Args a, const Args& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The six channel files as ffmpeg inputs, joined into one 5.1(side) stream
// (what the encode pages read from their rows).
Args joinedRows(const Inputs& in, const std::string& tail) {
    Args a;
    for (const std::string& m : in.mono) a = a + Args{"-i", m};
    return a + Args{"-filter_complex", "join=inputs=6:channel_layout=5.1(side)" + tail};
}

// What the sync costs: our side against itself not synced (in the ffmpeg
// columns), as it runs and synced at the end only, without the writeback on
// the way. Both in the same rounds, so that the ratio is the sync's alone.
std::vector<Case> syncCosts(const Case& c) {
    auto with = [&c](const char* how) {
        Side side = c.ours;
        for (Args& command : side.commands) command.insert(command.begin() + 1, {"--sync", how});
        return side;
    };
    return {Case{c.name + " [sync cost]", c.ours, with("none")},
            Case{c.name + " [sync cost: end only]", with("end"), with("none")}};
}

}  // namespace

std::vector<Case> benchCases(const Inputs& in, const std::string& driver, const std::string& outDir) {
    auto ours = [&](const std::string& name) { return outDir + "/ours-" + name; };
    auto theirs = [&](const std::string& name) { return outDir + "/ffmpeg-" + name; };
    const Args ff = ffmpegCommand();
    const Args transcode = {driver, "transcode"};
    auto type = [](int t) { return Args{"--type", std::to_string(t)}; };
    const Args wav24 = {"-c:a", "pcm_s24le", "-rf64", "always"};

    // A transcode of the TrueHD track; our output file and ffmpeg's arguments.
    auto trackCase = [&](const std::string& name, const Args& options, const std::string& file, const Args& ffArgs) {
        return Case{name, Side{{transcode + options + Args{in.trueHdMka, ours(file)}}, {ours(file)}},
                    Side{{ff + Args{"-i", in.trueHdMka} + ffArgs + Args{theirs(file)}}, {theirs(file)}}};
    };

    std::vector<Case> cases;
    auto withSyncCosts = [&cases](const Case& c) {
        cases.push_back(c);
        for (const Case& v : syncCosts(c)) cases.push_back(v);
    };
    withSyncCosts(trackCase("TrueHD -> WAV (RF64) 24-bit", type(WAV_RF64) + Args{"--bits", "24"}, "wav.wav", wav24));

    {
        Case c = trackCase("TrueHD -> one WAV per channel", type(WAVS) + Args{"--bits", "24"}, "wavs.wavs", {});
        c.ours.outputs.clear();
        c.ffmpeg = Side{};
        for (const char* name : kChannelNames) {
            c.ours.outputs.push_back(ours("wavs_") + name + ".wav");
            c.ffmpeg.outputs.push_back(theirs("wavs_") + name + ".wav");
        }
        c.ffmpeg.commands = {ff + Args{"-i", in.trueHdMka} + channelSplitArgs(c.ffmpeg.outputs)};
        withSyncCosts(c);
    }

    cases.push_back(trackCase("TrueHD -> FLAC", type(FLAC), "flac.flac", {"-c:a", "flac"}));
    cases.push_back(trackCase("TrueHD -> AC-3 640 kbit/s", type(AC3) + Args{"--bitrate", "640000"}, "ac3.ac3",
                              {"-c:a", "ac3", "-b:a", "640k"}));
    cases.push_back(trackCase("TrueHD -> AAC 320 kbit/s", type(AAC) + Args{"--bitrate", "320000"}, "aac.aac",
                              {"-c:a", "aac", "-b:a", "320k"}));
    cases.push_back(trackCase("TrueHD -> DTS 1509 kbit/s", type(DTS) + Args{"--bitrate", "1509000"}, "dts.dts",
                              {"-c:a", "dca", "-strict", "-2", "-b:a", "1509k"}));
    {
        // ffmpeg's truehd muxer complains of every packet's timestamp at
        // "error"; only "fatal" keeps it from writing line after line.
        Case c = trackCase("TrueHD demux", type(DEMUX), "demux.thd", {"-c", "copy", "-f", "truehd"});
        c.ffmpeg.commands[0] = ffmpegCommand("fatal") + Args{"-i", in.trueHdMka, "-c", "copy", "-f", "truehd", theirs("demux.thd")};
        withSyncCosts(c);
    }
    withSyncCosts(Case{"DTS-HD -> DTS core",
                         Side{{transcode + type(DCA_CORE) + Args{in.dtsHd, ours("core.dts")}}, {ours("core.dts")}},
                         Side{{ff + Args{"-i", in.dtsHd, "-c", "copy", "-bsf:a", "dca_core", "-f", "dts", theirs("core.dts")}},
                              {theirs("core.dts")}}});
    cases.push_back(trackCase("TrueHD -> 44.1 kHz WAV 24-bit", type(WAV_RF64) + Args{"--bits", "24", "--rate", "44100"},
                              "44k.wav", Args{"-ar", "44100"} + wav24));
    cases.push_back(trackCase("TrueHD 5.1 -> stereo WAV 24-bit", type(WAV_RF64) + Args{"--bits", "24", "--layout", "stereo"},
                              "stereo.wav", Args{"-ac", "2"} + wav24));
    {
        // SoundTouch's rate change: pitch and length as playing at rate x F.
        const double f = stretchFromRatio(utf8ToUtf16(kStretch)).factor;
        char graph[96];
        std::snprintf(graph, sizeof graph, "asetrate=48000*%.10g,aresample=48000", f);
        cases.push_back(trackCase(std::string("TrueHD stretch ") + kStretch + " -> WAV 24-bit",
                                  type(WAV_RF64) + Args{"--bits", "24", "--stretch", kStretch}, "stretch.wav",
                                  Args{"-af", graph} + wav24));
    }

    // Decoding alone: each lossless format the page reads, written as it is.
    for (const Inputs::Lossless& l : in.lossless) {
        const std::string file = "decoded-" + l.name + ".wav";
        cases.push_back(Case{l.name + " decode -> WAV 24-bit",
                             Side{{transcode + type(WAV_RF64) + Args{"--bits", "24", l.path, ours(file)}}, {ours(file)}},
                             Side{{ff + Args{"-i", l.path} + wav24 + Args{theirs(file)}}, {theirs(file)}}});
    }

    // The encode pages' jobs, on the six channel files. The AC-3 page keeps
    // coupling off, so ffmpeg is told the same.
    cases.push_back(Case{"AC-3 page, 640 kbit/s",
                         Side{{Args{driver, "ac3enc", "640", "7", "1", ours("page.ac3")} + in.mono}, {ours("page.ac3")}},
                         Side{{ff + joinedRows(in, "") +
                               Args{"-c:a", "ac3", "-b:a", "640k", "-channel_coupling", "0", theirs("page.ac3")}},
                              {theirs("page.ac3")}}});
    cases.push_back(Case{"DTS page, 1509 kbit/s",
                         Side{{Args{driver, "dtsenc", "1509000", ours("page.dts")} + in.mono}, {ours("page.dts")}},
                         Side{{ff + joinedRows(in, "") + Args{"-c:a", "dca", "-strict", "-2", "-b:a", "1509k", theirs("page.dts")}},
                              {theirs("page.dts")}}});
    // The page encodes 16-bit samples, so ffmpeg is given the same.
    const Args thd = {"-c:a", "truehd", "-strict", "-2", "-sample_fmt", "s16"};
    cases.push_back(Case{"TrueHD page",
                         Side{{Args{driver, "thdenc", ours("page.thd")} + in.mono}, {ours("page.thd")}},
                         Side{{ff + joinedRows(in, "") + thd + Args{"-f", "truehd", theirs("page.thd")}}, {theirs("page.thd")}}});
    // ffmpeg cannot interleave a core into a raw TrueHD stream; the nearest
    // is both streams in one Matroska file.
    cases.push_back(Case{"TrueHD page with AC-3 core",
                         Side{{Args{driver, "thdenc", "--core", ours("core.thd")} + in.mono}, {ours("core.thd")}},
                         Side{{ff + joinedRows(in, ",asplit=2[t][c]") +
                               Args{"-map", "[t]", "-map", "[c]", "-c:a:0", "truehd", "-strict", "-2", "-sample_fmt:a:0", "s16",
                                    "-c:a:1", "ac3", "-b:a:1", "640k", "-f", "matroska", theirs("core.mka")}},
                              {theirs("core.mka")}}});
    // The split command syncs its output at the end; ffmpeg's copy is synced
    // after it, so that both sides have their output on the disk.
    cases.push_back(Case{"Split TrueHD+AC-3 (ffmpeg: copy)",
                         Side{{Args{driver, "split", in.trueHdCore, ours("split.thd")}}, {ours("split.thd")}},
                         Side{{ff + Args{"-f", "truehd", "-i", in.trueHdPlain, "-c", "copy", "-f", "truehd", theirs("split.thd")},
                               Args{"sync", "-d", theirs("split.thd")}},
                              {theirs("split.thd")}}});
    return cases;
}

}  // namespace bench
