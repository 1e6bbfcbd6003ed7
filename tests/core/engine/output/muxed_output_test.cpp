/*
 * Tests the muxed audio outputs end to end. Each case sets the process-wide currentSettings
 * through a scoped Settings object, then writeOutput opens an OutputHolder on a RunFiles target,
 * feeds noise samples to the encoder, finishes and commits. The test then checks the file's header
 * bytes, decoded samples and ffprobe fields. writeOutput reads the channel count from
 * currentSettings, and the tests read back the sample format it holds afterwards, so Settings must
 * outlive each write. Refusal and full-disk cases check the message boxes a RecordingReporter
 * collects.
 */
#include <gtest/gtest.h>

#include <filesystem>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

#include "engine/output/OutputHolder.h"
#include "engine/common/OutputType.h"
#include "engine/common/PipelineContext.h"
#include "engine/common/TranscodeSettings.h"
#include "support/AudioCheck.h"
#include "support/EncoderFeed.h"
#include "support/MediaFixtures.h"
#include "support/RecordingReporter.h"
#include "support/RunFiles.h"
#include "support/TestFiles.h"

namespace {

// A name FFmpeg cannot parse fails the current test but still returns a value. A layout that is
// not in native order yields 0, which gives zero channels.
uint64_t maskOf(const char* name) {
    AVChannelLayout layout;
    EXPECT_EQ(av_channel_layout_from_string(&layout, name), 0) << name;
    // Only a native-order layout keeps its channels as a bitmask in u.mask; for any other order
    // that union member is not the one set.
    const uint64_t mask = layout.order == AV_CHANNEL_ORDER_NATIVE ? layout.u.mask : 0;
    av_channel_layout_uninit(&layout);
    return mask;
}

// The settings the prepare step leaves for a run, cleared again afterwards.
struct Settings {
    Settings(int type, const char* layout, int rate, int bits, int bitRate = 0) {
        TranscodeSettings& s = currentSettings;
        s.clear();
        s.outputType = type;
        s.channelLayout = maskOf(layout);
        // The channel count is the number of set mask bits, e.g. the six bits of 5.1(side) give 6.
        s.channels = __builtin_popcountll(s.channelLayout);
        s.sampleRate = rate;
        s.bitsPerSample = bits;
        s.bitRate = bitRate;
    }
    // Clearing on destruction keeps one case's settings from leaking into the next loop iteration
    // or test.
    ~Settings() { currentSettings.clear(); }
};

// Opens the output of the settings' type on `path`, encodes `samples`,
// finishes and puts it in place; true when all of it reported success.
bool writeOutput(const std::string& path, const std::vector<int32_t>& samples) {
    PipelineContext context;
    RunFiles run(path);
    // When the run's files cannot be opened, no output exists, so there is nothing to finish or
    // commit.
    if (!run.opened) return false;
    OutputHolder holder;
    holder.create(nullptr, &run.files, &context);
    if (!holder.opened()) return false;
    // The feed result is kept rather than returned at once, so that a failed feed still finishes
    // the output.
    const bool fed = feedEncoder(context, samples, currentSettings.channels);
    // finish is always called. commit runs only when finish returned 1 and the feed succeeded, so
    // a failed run never puts its file in place.
    return holder.output()->finish() == 1 && fed && run.files.commit();
}

// What a lossless file of `bits` must decode to.
std::vector<int32_t> truncated(const std::vector<int32_t>& samples, int bits) {
    std::vector<int32_t> out = samples;
    // Samples are left-aligned in 32 bits, so only the top `bits` bits survive a lossless round
    // trip. For 24 bits, 1u << 8 minus 1 is 0xFF, and its complement 0xFFFFFF00 is the mask.
    const uint32_t keep = bits >= 32 ? 0xFFFFFFFFu : ~((1u << (32 - bits)) - 1);
    for (int32_t& s : out) s = int32_t(uint32_t(s) & keep);
    return out;
}

}  // namespace

TEST(MuxedOutput, WavHasAnRf64HeaderAndEverySampleAtEachDepth) {
    struct Case {
        const char* layout;
        int bits;
    } cases[] = {{"stereo", 16}, {"5.1(side)", 24}, {"7.1", 32}, {"mono", 24}};
    for (const Case& c : cases) {
        // The trace names the layout and depth, so a failure shows which of the four cases broke.
        SCOPED_TRACE(c.layout + std::string(" ") + std::to_string(c.bits));
        Settings settings(WAV_RF64, c.layout, 48000, c.bits);
        TempDir dir;
        const std::string path = dir.file("out.wav");
        const auto samples = noiseSamples(30000, currentSettings.channels);
        ASSERT_TRUE(writeOutput(path, samples));
        const auto bytes = readFile(path);
        ASSERT_GT(bytes.size(), 16u);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RF64");
        // In an RF64 file, "RF64" sits at offset 0, its size at 4, "WAVE" at 8 and the "ds64"
        // chunk id at 12. The size check above keeps all four reads in range.
        EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 16), "ds64");
        EXPECT_EQ(decodeAudio(path).samples, truncated(samples, c.bits));
        const auto probe = ffprobeAudioStreams(path).at(0);
        EXPECT_EQ(probe.at("codec_name"), "pcm_s" + std::to_string(c.bits) + "le");
        // PCM bit rate is bits × rate × channels, e.g. 24 × 48000 × 6 = 6912000 for 5.1(side).
        EXPECT_EQ(probe.at("bit_rate"), std::to_string(c.bits * 48000 * currentSettings.channels));
    }
}

TEST(MuxedOutput, FlacDecodesSampleExactly) {
    // Names that select no muxer, or one outside the offered six, get the flac muxer.
    for (const char* name : {"out.flac", "out.unknownext", "out.mka", "out.ogg", "out.dts", "out.mp3"}) {
        SCOPED_TRACE(name);
        Settings settings(FLAC, "5.1(side)", 44100, 16);
        TempDir dir;
        const std::string path = dir.file(name);
        const auto samples = noiseSamples(20000, 6, 7);
        ASSERT_TRUE(writeOutput(path, samples));
        // The output leaves its chosen input format in currentSettings, and a 16-bit FLAC must
        // take packed S16.
        EXPECT_EQ(currentSettings.sampleFormat, AV_SAMPLE_FMT_S16);
        const auto bytes = readFile(path);
        // Every name in the list, whatever its extension, must come out with a FLAC stream marker.
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "fLaC");
        EXPECT_EQ(decodeAudio(path).samples, truncated(samples, 16));
    }
}

TEST(MuxedOutput, Ac3AndAacCarryEveryLayoutTheyOffer) {
    struct Case {
        int type;
        const char* file;
        const char* codec;
        int bitRate;
        std::vector<std::pair<const char*, const char*>> layouts;  // asked, read back
    } cases[] = {
        // AC-3 has one kind of surround pair: back channels read back as side.
        {AC3, "out.ac3", "ac3", 448000,
         {{"mono", "mono"}, {"stereo", "stereo"}, {"2.1", "2.1"}, {"3.0", "3.0"}, {"4.0", "4.0"},
          {"quad(side)", "quad(side)"}, {"3.1", "3.1"}, {"5.0(side)", "5.0(side)"}, {"4.1", "4.1"},
          {"5.1", "5.1(side)"}, {"5.1(side)", "5.1(side)"}}},
        {AAC, "out.aac", "aac", 0,
         {{"mono", "mono"}, {"stereo", "stereo"}, {"3.0", "3.0"}, {"4.0", "4.0"}, {"5.0(side)", "5.0(side)"},
          {"5.1(side)", "5.1(side)"}, {"7.1", "7.1"}}},
    };
    for (const Case& c : cases) {
        for (const auto& [layout, readBack] : c.layouts) {
            SCOPED_TRACE(c.codec + std::string(" ") + layout);
            Settings settings(c.type, layout, 48000, 16, c.bitRate);
            TempDir dir;
            const std::string path = dir.file(c.file);
            ASSERT_TRUE(writeOutput(path, noiseSamples(9000, currentSettings.channels)));
            // Both encoders must have been given planar float input, whatever the bit depth asked
            // for.
            EXPECT_EQ(currentSettings.sampleFormat, AV_SAMPLE_FMT_FLTP);
            const auto streams = ffprobeAudioStreams(path);
            ASSERT_EQ(streams.size(), 1u);
            EXPECT_EQ(streams[0].at("codec_name"), c.codec);
            EXPECT_EQ(streams[0].at("sample_rate"), "48000");
            // The channel count is compared on every stream, because the layout name may come back
            // as unknown.
            EXPECT_EQ(streams[0].at("channels"), std::to_string(currentSettings.channels));
            // ADTS carries some layouts only as a channel count.
            if (streams[0].at("channel_layout") != "unknown") EXPECT_EQ(streams[0].at("channel_layout"), readBack);
        }
    }
}

TEST(MuxedOutput, ANameWithoutExtensionOrADeviceGetsTheTypesMuxer) {
    struct Case {
        int type;
        const char* format;  // as ffprobe names it
        const char* codec;
    } cases[] = {{WAV_RF64, "wav", "pcm_s16le"}, {AC3, "ac3", "ac3"}, {AAC, "aac", "aac"}, {FLAC, "flac", "flac"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        Settings settings(c.type, "stereo", 48000, 16, 192000);
        TempDir dir;
        // A dot in a folder's name is no extension.
        std::filesystem::create_directory(dir.file("a.wav"));
        // The second path is inside a folder named a.wav, and both paths must still get the type's
        // own muxer.
        for (const std::string& path : {dir.file("out"), dir.file("a.wav/out")}) {
            ASSERT_TRUE(writeOutput(path, noiseSamples(9000, 2))) << path;
            EXPECT_EQ(ffprobeFormat(path).at("format_name"), c.format) << path;
            EXPECT_EQ(ffprobeAudioStreams(path).at(0).at("codec_name"), c.codec) << path;
        }
        // A device name also takes the type's muxer, and the write must succeed even though the
        // result cannot be probed.
        EXPECT_TRUE(writeOutput("/dev/null", noiseSamples(9000, 2)));
    }
}

TEST(MuxedOutput, RefusesNamesAndPlacesItCannotWrite) {
    TempDir dir;
    struct Case {
        int type;
        std::string path;
        const char* box;
    } cases[] = {
        {AAC, dir.file("out.xyz"), "Could not find output file format!"},
        {AAC, dir.file("out.mka"), "Could not find output file format!"},
        {AC3, dir.file("out.mp3"), "Could not find output file format!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Settings settings(c.type, "stereo", 48000, 16, 192000);
        RecordingReporter recorder;
        PipelineContext context;
        RunFiles run(c.path);
        // Opening must succeed here, so that the refusal comes from choosing the format inside
        // create.
        ASSERT_TRUE(run.opened) << run.files.failure();
        OutputHolder holder;
        holder.create(nullptr, &run.files, &context);
        EXPECT_FALSE(holder.opened());
        // Exactly one message box: a refused format reports once and nothing else.
        ASSERT_EQ(recorder.boxes().size(), 1u);
        EXPECT_EQ(recorder.boxes()[0].text, c.box);
    }
}

TEST(MuxedOutput, AFullDiskIsAFailureNeverASuccess) {
    struct Case {
        int type;
        const char* name;
    } cases[] = {{WAV_RF64, "full.wav"}, {FLAC, "full.flac"}, {AC3, "full.ac3"}, {AAC, "full.aac"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings settings(c.type, "stereo", 48000, 16, 192000);
        TempDir dir;
        // A name the muxer is chosen by, on a device that is always full.
        std::filesystem::create_symlink("/dev/full", dir.file(c.name));
        RecordingReporter recorder;
        // 96000 stereo frames are more than any header, so the sample writes reach the device and
        // fail.
        EXPECT_FALSE(writeOutput(dir.file(c.name), noiseSamples(96000, 2)));
        // The samples are what did not fit, not the header.
        ASSERT_FALSE(recorder.boxes().empty());
        // Only the last box is matched, since the failing sample write is the final report.
        EXPECT_EQ(recorder.boxes().back().text, "Write audio file error!");
    }
}
