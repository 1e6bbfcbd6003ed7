/*
 * Checks the copy output types, which write an input's first audio stream unchanged or, for
 * DCA_CORE, only its DTS core. copyTranscode drives the path the job takes: open the sources, fill
 * the shared currentSettings, open the run's output files, create the OutputHolder, build and run
 * the Pipeline, then commit the files. The results are compared byte for byte with FFmpeg's own
 * stream copy, or with the core the DTS encoder made.
 */
#include <gtest/gtest.h>

#include "encoders/dts/dcaenc.h"
#include "engine/output/OutputHolder.h"
#include "engine/common/OutputType.h"
#include "engine/transcode/Pipeline.h"
#include "engine/common/PipelineContext.h"
#include "engine/input/SourceList.h"
#include "engine/common/StreamDescription.h"
#include "engine/common/TranscodeSettings.h"
#include "support/DtsHdShape.h"
#include "support/DtsTestKit.h"
#include "support/MediaFixtures.h"
#include "support/RawStreams.h"
#include "support/RecordingReporter.h"
#include "support/RunFiles.h"
#include "support/TestFiles.h"

namespace {

// Runs a copy transcode of the first audio stream the way the job does.
bool copyTranscode(int type, const std::string& input, const std::string& output) {
    PipelineContext context;
    SourceList sources;
    if (!sources.open(input)) return false;
    // currentSettings is global; clearing it before and after keeps one case's settings out of the
    // next.
    currentSettings.clear();
    currentSettings.outputType = type;
    currentSettings.streamSlot = 0;
    // The container's stream number comes from the description and differs from slot 0 when other
    // streams come first.
    currentSettings.streamNumber = sources.files[0]->streams[0]->description()->streamNumber;
    RunFiles run(output);
    OutputHolder holder;
    // Each step runs only when every step before it succeeded, and the files are committed last,
    // only on success.
    bool ok = run.opened;
    if (ok) holder.create(sources.stream(0, 0), &run.files, &context);
    ok = ok && holder.opened();
    if (ok) {
        Pipeline pipeline;
        // build must return 1 and the run must reach Finished.
        ok = pipeline.build(&sources, sources.stream(0, 0), holder.output(), &context) == 1 &&
             pipeline.run() == Pipeline::Finished;
    }
    ok = ok && run.files.commit();
    currentSettings.clear();
    return ok;
}

// FFmpeg's stream copy of the first audio stream, written to standard output in the given raw
// format, is the reference.
std::string ffmpegCopy(const std::string& input, const char* format) {
    return runFfmpeg({"-i", input, "-map", "0:a:0", "-c", "copy", "-f", format, "-"}).output;
}

std::string contents(const std::string& path) {
    const auto bytes = readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

// The matroska case takes AC-3 out of a container with video mapped first; the DTS case cuts the
// core from a plain DTS stream.
TEST(CopyOutputs, StreamsComeOutAsFfmpegCopiesThem) {
    TempDir dir;
    const EncodedStreams encoded = encodeWithFfmpeg(dir.path(), 2.0);
    const std::string dts = dir.file("core.dts"), film = dir.file("film.mkv");
    ASSERT_TRUE(ffmpegMake({"-i", encoded.sourceWav, "-c:a", "dca", "-strict", "-2", "-f", "dts", dts}));
    ASSERT_TRUE(ffmpegMake({"-f", "lavfi", "-i", "testsrc=size=32x32:rate=5:duration=2", "-i", encoded.ac3, "-map",
                            "0:v", "-map", "1:a", "-c:v", "mpeg4", "-c:a", "copy", film}));
    struct Case {
        int type;
        std::string input;
        const char* format;
    } cases[] = {
        {DEMUX, encoded.ac3, "ac3"},
        {DEMUX, encoded.trueHd, "truehd"},
        {DEMUX, film, "ac3"},
        {DCA_CORE, dts, "dts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const std::string out = dir.file("copy.out");
        ASSERT_TRUE(copyTranscode(c.type, c.input, out));
        const std::string reference = ffmpegCopy(c.input, c.format);
        // An empty reference would let an empty output pass, so it must hold data.
        ASSERT_FALSE(reference.empty());
        EXPECT_TRUE(contents(out) == reference);
    }
}

TEST(CopyOutputs, ACoreCutFromAStreamWithoutCoresFails) {
    TempDir dir;
    const EncodedStreams encoded = encodeWithFfmpeg(dir.path(), 0.5);
    RecordingReporter recorder;
    // An AC-3 input holds no DTS core, so the copy fails with exactly one box.
    EXPECT_FALSE(copyTranscode(DCA_CORE, encoded.ac3, dir.file("core.dts")));
    ASSERT_EQ(recorder.boxes().size(), 1u);
    EXPECT_EQ(recorder.boxes()[0].text, "No DTS core found in the input!");
}

// Our DTS encoder ends its stream with a termination frame, which FFmpeg's
// parser hands over together with the frame before it: the core type must
// keep both, as the copy does.
TEST(CopyOutputs, TheCoreTypeKeepsTheLastFramesOfAStream) {
    TempDir dir;
    // A short tone encoded big-endian at 768000 bit/s, which must give more than two frames.
    const EncodedStream core = encodeSignal(toneSignal(2, 48000 / 4, 1000, 48000, 0.3), 48000, 2, 768000,
                                            DcaFlagBigEndian);
    ASSERT_GT(core.frames, 2);
    struct Case {
        const char* name;
        std::vector<uint8_t> stream;
    } cases[] = {
        {"plain DTS", core.bytes},
        {"DTS-HD", withExtensionSubstreams(core.bytes, 2600)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string in = dir.file("in.dts"), out = dir.file("core.dts");
        writeFile(in, c.stream);
        ASSERT_TRUE(copyTranscode(DCA_CORE, in, out));
        // Either way the output must equal the core exactly, its last frames included; on failure
        // both sizes are printed.
        EXPECT_TRUE(readFile(out) == core.bytes) << readFile(out).size() << " bytes of " << core.bytes.size();
    }
}
