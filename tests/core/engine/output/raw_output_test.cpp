/*
 * Checks the raw outputs against what ffmpeg makes of the same data. The WAVS output splits
 * interleaved samples into one mono WAV per channel, named from the layout, and each file is
 * compared byte for byte with ffmpeg's channelsplit. The demux output must pass packets through
 * unchanged, and a disk full of errors must raise exactly one message box. Every test sets the
 * process-wide currentSettings before opening an output, and SettingsGuard clears them again.
 * Outputs are driven in the order open, write, finish, then the run's files are committed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

extern "C" {
#include <libavformat/avformat.h>
}

#include "engine/output/OutDTS.h"
#include "engine/output/OutDemux.h"
#include "engine/output/OutWavs.h"
#include "engine/common/OutputType.h"
#include "engine/common/PipelineContext.h"
#include "engine/input/SourceList.h"
#include "engine/common/StreamDescription.h"
#include "engine/common/TranscodeSettings.h"
#include "engine/output/WavHeaderTemplate.h"
#include "engine/output/WavsChannelNames.h"
#include "support/DescribedInput.h"
#include "support/MediaFixtures.h"
#include "support/RawStreams.h"
#include "support/RecordingReporter.h"
#include "support/RunFiles.h"
#include "support/TestFiles.h"

namespace {

// Reads a little-endian 32-bit value. The top byte is widened to uint32_t before its shift because
// an int holding a byte of 0x80 or more shifted by 24 would reach the sign bit.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}
// The 16-bit version needs no widening: two bytes always fit in an int.
uint16_t le16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

// What ffmpeg writes to standard output for the arguments.
std::string ffmpegRaw(std::vector<std::string> args) {
    // "-" as the output makes ffmpeg write to standard output, which runFfmpeg returns as text.
    args.push_back("-");
    return runFfmpeg(args).output;
}

// currentSettings is global, so a test that leaves through a failed ASSERT would leak its layout
// and type into later tests. The destructor clears them on every way out of the scope.
struct SettingsGuard {
    ~SettingsGuard() { currentSettings.clear(); }
};

}  // namespace

// Each name is the .wavs path without its extension plus "_" and the channel's name. The order of
// names must follow the layout's channel order.
TEST(WavsChannelNames, NamesEachFileAfterItsChannel) {
    struct Case {
        uint64_t layout;
        int channels;
        std::vector<std::string> names;
    } cases[] = {
        {0x60F, 6, {"FL", "FR", "FC", "LFE", "SL", "SR"}},        // 5.1(side)
        {0x70F, 7, {"FL", "FR", "FC", "LFE", "BC", "SL", "SR"}},  // 6.1
        {0x13F, 7, {"FL", "FR", "FC", "LFE", "BL", "BR", "BC"}},  // 6.1(back)
        {0x60000000, 2, {"DL", "DR"}},                            // downmix
        {0x4, 1, {"FC"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> paths;
        std::string failure;
        ASSERT_TRUE(wavsChannelPaths("/m/film_out.wavs", c.layout, c.channels, &paths, &failure));
        ASSERT_EQ(paths.size(), c.names.size());
        for (size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(paths[i], "/m/film_out_" + c.names[i] + ".wav");
    }
    std::vector<std::string> paths;
    std::string failure;
    // An empty layout gives no names, so the call must fail.
    EXPECT_FALSE(wavsChannelPaths("/m/a.wavs", 0, 2, &paths, &failure));
    // The second failure must also leave a message in failure.
    EXPECT_FALSE(wavsChannelPaths("/m/a.wavs", 0x13, 3, &paths, &failure)) << "no row, one name";
    EXPECT_FALSE(failure.empty());
    // The dot in the folder name is not taken as the extension: "noext" keeps its full name.
    ASSERT_TRUE(wavsChannelPaths("/m.d/noext", 0x3, 2, &paths, &failure));
    EXPECT_EQ(paths[0], "/m.d/noext_FL.wav");
}

// Both headers must carry clamped size fields. The data size is 0xFFFFFFD8, and 0xFFFFFFD8 + 36 =
// 0xFFFFFFFC, so the RIFF size still equals the data size plus 36. The second header is asked for
// 5 GiB of data, which is past what 32 bits can hold.
TEST(WavHeaderTemplate, FinishedHeaderClampsSizesBeyond32Bits) {
    const WavHeader t = wavHeaderTemplate(48000, 24);
    const std::vector<uint8_t> tb(t.begin(), t.end());
    EXPECT_EQ(le32(tb, 4), 0xFFFFFFFCu);
    EXPECT_EQ(le32(tb, 40), 0xFFFFFFD8u);
    const WavHeader big = wavChannelHeader(UINT64_C(5) << 30, 48000, 24);
    const std::vector<uint8_t> bb(big.begin(), big.end());
    EXPECT_EQ(le32(bb, 40), 0xFFFFFFD8u);
    EXPECT_EQ(le32(bb, 4), 0xFFFFFFFCu);
}

// Covers 16-, 24- and 32-bit output. 24-bit arrives from the converter as 32-bit samples, so the
// output must narrow them.
TEST(OutWavs, EachFileHoldsItsChannelAsFfmpegSplitsIt) {
    struct Case {
        const char* layout;
        int bits;
        const char* sourceCodec;  // what the converter would hand over
        const char* rawFormat;
        std::vector<std::string> channels;
    } cases[] = {
        {"5.1(side)", 24, "pcm_s32le", "s32le", {"FL", "FR", "FC", "LFE", "SL", "SR"}},
        {"stereo", 16, "pcm_s16le", "s16le", {"FL", "FR"}},
        {"quad", 32, "pcm_s32le", "s32le", {"FL", "FR", "BL", "BR"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        SettingsGuard guard;
        TempDir dir;
        const std::string source = dir.file("source.wav");
        std::string expr;
        // Each channel gets its own random() seed, so every channel carries different noise and a
        // swapped or mixed channel would not match.
        for (size_t i = 0; i < c.channels.size(); ++i) expr += (i ? "|" : "") + ("random(" + std::to_string(i) + ")-0.5");
        ASSERT_TRUE(ffmpegMake({"-f", "lavfi", "-i", "aevalsrc=" + expr + ":s=48000:d=1.5:c=" + c.layout, "-c:a",
                                c.sourceCodec, source}));
        SourceList sources;
        ASSERT_TRUE(sources.open(source));
        const StreamDescription& d = *sources.files[0]->streams[0]->description();
        // The settings are taken from the probed source so the output's layout matches what ffmpeg
        // splits.
        currentSettings.outputType = WAVS;
        currentSettings.channelLayout = d.channelLayout;
        currentSettings.channels = d.channels;
        currentSettings.sampleRate = 48000;
        currentSettings.bitsPerSample = c.bits;

        // This is the reference interleaved stream: all channels as one raw block in the
        // converter's sample format.
        const std::string interleaved = ffmpegRaw({"-i", source, "-f", c.rawFormat});
        PipelineContext context;
        OutWavs out(sources.stream(0, 0));
        RunFiles run(dir.file("film_out.wavs"));
        ASSERT_TRUE(run.opened) << run.files.failure();
        ASSERT_EQ(out.open(run.files, &context), 1);
        // Blocks as the converter writes them, then one larger than the buffer.
        const auto* bytes = reinterpret_cast<const uint8_t*>(interleaved.data());
        // Bytes per interleaved frame: channels × 2 for 16-bit, else channels × 4.
        const size_t frame = c.channels.size() * (c.bits == 16 ? 2 : 4);
        // Both block sizes are rounded to whole frames so no write splits a sample across calls.
        // For 5.1 at 24 bits, frame = 24, small = 192000 and large = 2100024.
        const size_t small = 192000 / frame * frame, large = (2100000 / frame + 1) * frame;
        size_t at = 0;
        // Up to three small blocks are written while a whole one still fits.
        for (int i = 0; i < 3 && at + small <= interleaved.size(); ++i, at += small) ASSERT_EQ(out.write(bytes + at, small), 1);
        // The large block is clipped to what is left. For 5.1, 1.5 s × 48000 × 24 = 1728000 bytes;
        // three small writes leave 1152000 for this one, and the final write then gets zero bytes,
        // which must also succeed.
        const size_t big = std::min(large, interleaved.size() - at);
        ASSERT_EQ(out.write(bytes + at, big), 1);
        at += big;
        ASSERT_EQ(out.write(bytes + at, interleaved.size() - at), 1);
        ASSERT_EQ(out.finish(), 1);
        ASSERT_TRUE(run.files.commit()) << run.files.failure();

        // The header must describe one channel: PCM format 1, mono, byte rate rate × sampleBytes,
        // and block align sampleBytes.
        const int sampleBytes = c.bits / 8;
        for (const std::string& ch : c.channels) {
            SCOPED_TRACE(ch);
            const auto file = readFile(dir.file("film_out_" + ch + ".wav"));
            ASSERT_GE(file.size(), 44u);
            // The data size is whatever follows the 44-byte header, so the size fields are checked
            // against the real file length.
            const uint32_t dataSize = uint32_t(file.size() - 44);
            EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
            EXPECT_EQ(le32(file, 4), dataSize + 36);
            EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 16), "WAVEfmt ");
            EXPECT_EQ(le32(file, 16), 16u);
            EXPECT_EQ(le16(file, 20), 1);
            EXPECT_EQ(le16(file, 22), 1);
            EXPECT_EQ(le32(file, 24), 48000u);
            EXPECT_EQ(le32(file, 28), 48000u * sampleBytes);
            EXPECT_EQ(le16(file, 32), sampleBytes);
            EXPECT_EQ(le16(file, 34), c.bits);
            EXPECT_EQ(std::string(file.begin() + 36, file.begin() + 40), "data");
            EXPECT_EQ(le32(file, 40), dataSize);
            const std::string pcm = "s" + std::to_string(c.bits) + "le";
            // ffmpeg picks this one channel by name and re-encodes it at the target bit depth.
            // This gives the exact bytes the channel file must hold.
            const std::string expected = ffmpegRaw({"-i", source, "-filter_complex",
                                                    std::string("channelsplit=channel_layout=") + c.layout + ":channels=" + ch,
                                                    "-c:a", "pcm_" + pcm, "-f", pcm});
            EXPECT_EQ(dataSize, expected.size());
            EXPECT_TRUE(std::string(file.begin() + 44, file.end()) == expected);
        }
    }
}

// A run killed after its first writes, where the files have temporary
// names, leaves channel files whose headers were never finished: they
// still open, with their format, and give the samples written.
TEST(OutWavs, AChannelFileCutShortOpensWithItsFormat) {
    // Each rate and bit depth pairs with the codec ffprobe must report for the mono file.
    struct Case {
        int rate, bits;
        const char* codec;
    } cases[] = {{48000, 16, "pcm_s16le"}, {44100, 24, "pcm_s24le"}, {96000, 32, "pcm_s32le"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        SettingsGuard guard;
        TempDir dir;
        DescribedInput input;
        input.d.channelLayout = 0x3;
        currentSettings.outputType = WAVS;
        currentSettings.channelLayout = 0x3;
        currentSettings.channels = 2;
        currentSettings.sampleRate = c.rate;
        currentSettings.bitsPerSample = c.bits;
        // Interleaved as the converter hands them over: 16-bit samples, else 32-bit ones.
        const size_t in = c.bits == 16 ? 2 : 4, out = size_t(c.bits / 8);
        std::vector<uint8_t> block(3 << 20);
        // A deterministic pattern, so the expected samples can be recomputed from block.
        for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(i * 7919 >> 3);
        // Trimmed to whole stereo frames of 2 × in bytes.
        block.resize(block.size() / (2 * in) * (2 * in));
        // Forced on only while the run's files are created, so they get temporary names as a
        // killed run would leave them. It is turned off again so later tests are unaffected.
        ReplacingFile::alwaysNamed(true);
        RunFiles run(dir.file("cut.wavs"));
        ReplacingFile::alwaysNamed(false);
        ASSERT_TRUE(run.opened) << run.files.failure();
        {
            PipelineContext context;
            OutWavs wavs(&input);
            ASSERT_EQ(wavs.open(run.files, &context), 1);
            ASSERT_EQ(wavs.write(block.data(), block.size()), 1);
        }  // never finished
        for (int channel = 0; channel < 2; ++channel) {
            // What the system has of it, as a kill would leave it.
            ASSERT_TRUE(run.files[channel].close());
            const std::string file = dir.file(run.files[channel].replacing()->temporaryName());
            SCOPED_TRACE(file);
            const std::vector<ProbeFields> streams = ffprobeAudioStreams(file);
            ASSERT_EQ(streams.size(), 1u);
            EXPECT_EQ(streams[0].at("codec_name"), c.codec);
            EXPECT_EQ(streams[0].at("channels"), "1");
            EXPECT_EQ(streams[0].at("sample_rate"), std::to_string(c.rate));
            const CommandResult info = runCommand({"sox", "--i", file});
            EXPECT_EQ(info.exitCode, 0) << info.errors;
            EXPECT_NE(info.output.find("Channels       : 1\n"), std::string::npos) << info.output;
            EXPECT_NE(info.output.find("Sample Rate    : " + std::to_string(c.rate) + "\n"), std::string::npos);
            EXPECT_NE(info.output.find("Precision      : " + std::to_string(c.bits) + "-bit\n"), std::string::npos);
            // sox reads the samples written: the top bytes of each of the channel's samples.
            std::string expected;
            // Picks this channel's samples, stepping one stereo frame at a time and keeping the
            // top out bytes of each. For 24 bits and channel 1, at starts at 4, steps by 8, and
            // takes bytes at+1 to at+3.
            for (size_t at = channel * in; at < block.size(); at += 2 * in)
                expected.append(reinterpret_cast<const char*>(&block[at + in - out]), out);
            const CommandResult samples = runCommand({"sox", file, "-t", "raw", "-"});
            EXPECT_EQ(samples.exitCode, 0) << samples.errors;
            EXPECT_TRUE(samples.output == expected) << samples.output.size() << " bytes, not " << expected.size();
        }
    }
}

// The cases are an empty input layout, an output layout the names table has no row for, and an
// empty output layout with 6 channels.
TEST(OutWavs, RefusesLayoutsItCannotNameWithAMessage) {
    SettingsGuard guard;
    struct Case {
        uint64_t inputLayout, outputLayout;
        int channels;
    } cases[] = {{0, 0x3, 2}, {0x3, 0x13, 3}, {0x3, 0, 6}};
    for (const Case& c : cases) {
        TempDir dir;
        DescribedInput input;
        input.d.channelLayout = c.inputLayout;
        currentSettings.channelLayout = c.outputLayout;
        currentSettings.channels = c.channels;
        currentSettings.bitsPerSample = 16;
        RecordingReporter recorder;
        PipelineContext context;
        OutWavs out(&input);
        // The run names no files for a layout it cannot name; the output refuses one it has no names for.
        std::string failure;
        // The refusal may come from either side. runOutputFiles gives no paths and a message, or
        // the run opens and OutWavs::open returns a negative value with exactly one message box.
        if (runOutputFiles(currentSettings, dir.file("x.wavs"), &failure).empty()) {
            EXPECT_FALSE(failure.empty());
        } else {
            RunFiles run(dir.file("x.wavs"));
            ASSERT_TRUE(run.opened);
            EXPECT_LT(out.open(run.files, &context), 0);
            EXPECT_EQ(recorder.boxes().size(), 1u);
        }
        // Either way, nothing may be created in the folder.
        EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "no file made";
    }
}

// Each packet's payload is written as it comes from the demuxer. The file must equal ffmpeg's
// stream copy in the same raw format.
TEST(OutDemux, WritesEveryPacketUnchanged) {
    SettingsGuard guard;
    currentSettings.outputType = DEMUX;
    TempDir dir;
    const EncodedStreams encoded = encodeWithFfmpeg(dir.path(), 2.0);
    for (const auto& [path, format] : {std::pair{encoded.ac3, "ac3"}, std::pair{encoded.trueHd, "truehd"}}) {
        SCOPED_TRACE(format);
        SourceList sources;
        ASSERT_TRUE(sources.open(path));
        AVFormatContext* demuxer = sources.files[0]->formatContext;
        PipelineContext context;
        OutDemux out(sources.stream(0, 0));
        const std::string copy = dir.file(std::string("copy.") + format);
        RunFiles run(copy);
        ASSERT_EQ(out.open(run.files, &context), 1);
        AVPacket* packet = av_packet_alloc();
        // Every packet's reference is dropped before the next read so the one AVPacket can be
        // reused.
        while (av_read_frame(demuxer, packet) >= 0) {
            ASSERT_EQ(out.write(packet->data, size_t(packet->size)), 1);
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
        ASSERT_EQ(out.finish(), 1);
        ASSERT_TRUE(run.files.commit()) << run.files.failure();
        const std::string reference = ffmpegRaw({"-i", path, "-c", "copy", "-f", format});
        const auto written = readFile(copy);
        EXPECT_EQ(std::string(written.begin(), written.end()), reference);
    }
}

// The block sizes straddle 2 MiB: just under, exactly, three times over, and zero bytes. These
// cover both buffered and direct writes.
TEST(OutDemux, BlocksAroundTheBufferSizeArriveInOrder) {
    const size_t mib2 = 2097152;
    SettingsGuard guard;
    currentSettings.outputType = DEMUX;
    TempDir dir;
    PipelineContext context;
    OutDemux out(nullptr);
    RunFiles run(dir.file("raw.bin"));
    ASSERT_EQ(out.open(run.files, &context), 1);
    std::vector<uint8_t> expected;
    uint8_t next = 0;
    for (size_t size : {mib2 - 1, size_t(1), size_t(3) * mib2, size_t(10), mib2 - 10, mib2, size_t(0), size_t(7)}) {
        std::vector<uint8_t> block(size);
        // A running byte counter wrapping at 256 means each block's bytes depend on where it sits
        // in the sequence.
        for (uint8_t& b : block) b = next++;
        ASSERT_EQ(out.write(block.data(), block.size()), 1);
        expected.insert(expected.end(), block.begin(), block.end());
    }
    ASSERT_EQ(out.finish(), 1);
    ASSERT_TRUE(run.files.commit()) << run.files.failure();
    EXPECT_TRUE(readFile(dir.file("raw.bin")) == expected);
}

// Writes to /dev/full fail with ENOSPC. The symlink gives the output an ordinary-looking path that
// ends there.
TEST(RawOutputs, AFullDiskFailsWithOneMessage) {
    SettingsGuard guard;
    currentSettings.outputType = DEMUX;  // one file
    TempDir dir;
    std::filesystem::create_symlink("/dev/full", dir.file("full.bin"));
    const std::vector<uint8_t> block(3 << 20, 0x55);
    struct Case {
        const char* what;
        const char* box;
        // Each case runs against a fresh context and recorder, and must raise exactly one box
        // however many calls fail.
        std::function<void(PipelineContext&)> run;
    } cases[] = {
        {"demux", "Write audio file error!",
         [&](PipelineContext& context) {
             OutDemux out(nullptr);
             RunFiles run(dir.file("full.bin"));
             ASSERT_EQ(out.open(run.files, &context), 1);
             // 3 MiB is more than a buffer's worth, so the write reaches the file and fails at
             // once. The later write and finish must fail too, without raising a second box.
             EXPECT_EQ(out.write(block.data(), block.size()), -1);
             EXPECT_EQ(out.write(block.data(), 10), -1);
             EXPECT_LT(out.finish(), 0);
         }},
        {"dts", "Write audio file error!",
         [&](PipelineContext& context) {
             OutDTS out(nullptr);
             RunFiles run(dir.file("full.bin"));
             ASSERT_EQ(out.open(run.files, &context), 1);
             ASSERT_NE(context.outputHandle, nullptr);
             // The DTS output writes through context.outputHandle. The error only shows when
             // finish flushes it.
             std::fwrite(block.data(), 1, 1000, context.outputHandle);  // buffered: fails only when flushed
             EXPECT_LT(out.finish(), 0);
             // finish must drop the handle even when the flush fails.
             EXPECT_EQ(context.outputHandle, nullptr);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingReporter recorder;
        PipelineContext context;
        c.run(context);
        ASSERT_EQ(recorder.boxes().size(), 1u);
        EXPECT_EQ(recorder.boxes()[0].text, c.box);
    }
}
