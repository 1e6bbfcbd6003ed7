/*
 * Tests DtsEncodeSession by driving it the way an encode job does: open the input streams, create
 * the encoder from a layout row and a bit-rate row, set an output FILE, then call step() until it
 * returns something other than More. The helpers encode and stepToEnd wrap that order of calls and
 * record how the run ended, the frame size and samplesDone. StartedFiveOne leaves a session just
 * after its first step, so a test can change an input mid-run or drop the session unfinished.
 * Output is checked by its size, one frame per started 512-sample block plus a closing frame, and
 * by decoding it with decodeDca and finding each row's tone in the channel of that row's name.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "encoders/dts/DtsEncodeSession.h"
#include "support/DtsTestKit.h"
#include "support/EncodeJobFixtures.h"
#include "support/StderrCapture.h"
#include "support/TestFiles.h"

namespace {

// Rows for layout row 0 are the 5.1 list without row 3; layout row 1 uses all six rows.
const std::vector<int> kRows50 = {0, 1, 2, 4, 5};
const std::vector<int> kRows51 = {0, 1, 2, 3, 4, 5};

// The defaults describe a failed run with nothing done, so every early return in encode reports
// Failed.
struct EncodeRun {
    EncodeStep end = EncodeStep::Failed;
    int steps = 0;
    int frameBytes = 0;
    uint64_t samplesDone = 0;
};

// Steps the session until it ends; how it ended, and after how many steps.
EncodeStep stepToEnd(DtsEncodeSession& session, int* steps = nullptr) {
    EncodeStep step;
    // The do-while makes at least one step, and the count includes the final step that returned
    // Finished or Failed.
    do {
        step = session.step();
        if (steps) ++*steps;
    } while (step == EncodeStep::More);
    return step;
}

// Runs a session over the files into outPath the way the job does.
EncodeRun encode(const std::vector<std::string>& inputs, int layoutRow, int bitRateRow, const std::string& outPath) {
    // Each failure before stepping returns r untouched, that is Failed with zero steps and bytes.
    EncodeRun r;
    OpenStreams in(inputs);
    if (!in.ok()) return r;
    DtsEncodeSession session;
    // openInputs must come before createEncoder; the || stops at the first refusal.
    if (!session.openInputs(int32_t(inputs.size()), in.files.data()) || !session.createEncoder(layoutRow, bitRateRow))
        return r;
    // The output is opened only once the encoder exists, so a refused input makes no file here.
    FILE* out = std::fopen(outPath.c_str(), "wb");
    if (!out) return r;
    session.setOutput(out);
    // The frame size is known from createEncoder onward, before any step writes a frame.
    r.frameBytes = session.frameBytes();
    r.end = stepToEnd(session, &r.steps);
    // samplesDone is read after the last step, when it holds the whole run's count.
    r.samplesDone = session.samplesDone;
    std::fclose(out);
    return r;
}

// A 5.1 session over six row files of `length` frames that has encoded its
// first block, as a running job has.
struct StartedFiveOne {
    // Members are built in declaration order, so dir exists before the initializer of inputs calls
    // dir.path(); moving dir below inputs would break that.
    TempDir dir;
    std::vector<std::string> inputs;
    std::unique_ptr<OpenStreams> in;
    DtsEncodeSession session;
    FILE* out = nullptr;

    // Layout row 1 with bit-rate row 0 is the 5.1 case of the first test, whose frames are 1024
    // bytes.
    explicit StartedFiveOne(int length) : inputs(writeRowWavs(dir.path(), kRows51, length)) {
        in = std::make_unique<OpenStreams>(inputs);
        out = std::fopen(dir.file("out.dts").c_str(), "wb");
        EXPECT_TRUE(session.openInputs(6, in->files.data()));
        EXPECT_TRUE(session.createEncoder(1, 0));
        session.setOutput(out);
        // Only More is expected, so the given length must be more than one 512-sample block; both
        // users pass 5000 or 48000.
        EXPECT_EQ(session.step(), EncodeStep::More);
    }
    ~StartedFiveOne() { std::fclose(out); }
};

TEST(DtsEncodeSession, FrameCountAndSizeFollowLengthAndBitRate) {
    struct Case {
        int layoutRow, bitRateRow, length, frameBytes;
    } cases[] = {
        {1, 0, 3 * 512, 1024},     // whole blocks: 3 frames and the closing one
        {1, 1, 3 * 512 + 100, 2012},
        {0, 2, 511, 2048},
        {0, 0, 0, 1024},           // no samples: only the closing frame
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "layout " << c.layoutRow << " rate " << c.bitRateRow << " length " << c.length);
        TempDir dir;
        const auto inputs = writeRowWavs(dir.path(), c.layoutRow ? kRows51 : kRows50, c.length);
        const EncodeRun r = encode(inputs, c.layoutRow, c.bitRateRow, dir.file("out.dts"));
        ASSERT_EQ(r.end, EncodeStep::Finished);
        EXPECT_EQ(r.frameBytes, c.frameBytes);
        EXPECT_EQ(r.samplesDone, uint64_t(c.length));
        // Frames per run are the started blocks plus the closing frame: 3 * 512 + 100 = 1636
        // samples gives (1636 + 511) / 512 = 4 blocks, so 5 frames of 2012 bytes.
        const size_t frames = size_t((c.length + 511) / 512) + 1;
        EXPECT_EQ(readFile(dir.file("out.dts")).size(), frames * size_t(c.frameBytes));
    }
}

TEST(DtsEncodeSession, EachRowsToneComesOutInItsChannel) {
    struct Case {
        int layoutRow;
        const std::vector<int>& rows;
    } cases[] = {{0, kRows50}, {1, kRows51}};
    // Half a second plus 77 samples, so the last block is only partly filled: 24077 samples make
    // 48 blocks.
    const int length = 48000 / 2 + 77;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "layout " << c.layoutRow);
        TempDir dir;
        const EncodeRun r = encode(writeRowWavs(dir.path(), c.rows, length), c.layoutRow, 2, dir.file("out.dts"));
        ASSERT_EQ(r.end, EncodeStep::Finished);
        const DecodedAudio d = decodeDca(readFile(dir.file("out.dts")), r.frameBytes);
        ASSERT_TRUE(d.ok) << d.error;
        EXPECT_EQ(d.sampleRate, 48000);
        ASSERT_EQ(d.samples.size(), c.rows.size());
        // The encoder's delay of 512 plus the padded block and the closing frame.
        EXPECT_EQ(d.samples[0].size(), size_t((length + 511) / 512 + 1) * 512);
        const std::vector<double> tones = channelTones(d.samples, 48000, 1024, size_t(length));
        for (int row : c.rows) {
            int found = -1;
            for (size_t k = 0; k < d.channelNames.size(); ++k)
                if (d.channelNames[k] == kRowNames[row]) found = int(k);
            ASSERT_GE(found, 0) << kRowNames[row];
            // A tone within 1% of the row's frequency counts as that row's signal.
            EXPECT_NEAR(tones[size_t(found)], kRowToneHz[row], kRowToneHz[row] * 0.01) << kRowNames[row];
        }
    }
}

TEST(DtsEncodeSession, ShorterFilesEndInSilenceAtTheLongest) {
    TempDir dir;
    std::vector<std::string> inputs = writeRowWavs(dir.path(), kRows50, 2000);
    TempDir shortDir;
    // Only the third file is short, 700 frames against 2000 in the others.
    inputs[2] = writeRowWavs(shortDir.path(), {2}, 700)[0];
    const EncodeRun r = encode(inputs, 0, 2, dir.file("out.dts"));
    ASSERT_EQ(r.end, EncodeStep::Finished);
    // The run lasts as long as the longest file.
    EXPECT_EQ(r.samplesDone, 2000u);
    const DecodedAudio d = decodeDca(readFile(dir.file("out.dts")), r.frameBytes);
    ASSERT_TRUE(d.ok) << d.error;
    for (size_t k = 0; k < d.channelNames.size(); ++k) {
        if (d.channelNames[k] != "FC") continue;
        double tail = 0;
        // The window skips the 512-sample delay and starts 200 samples past the short file's end,
        // then runs to the end of the longest file.
        for (size_t t = 512 + 900; t < 512 + 2000; ++t) tail = std::max(tail, std::abs(d.samples[k][t]));
        EXPECT_LT(tail, 0.001);
    }
}

TEST(DtsEncodeSession, AFullDiskFailsTheRun) {
    TempDir dir;
    const auto inputs = writeRowWavs(dir.path(), kRows51, 5000);
    // fopen of /dev/full succeeds but every write to it fails, so the failure can only come from a
    // step.
    const EncodeRun r = encode(inputs, 1, 2, "/dev/full");
    EXPECT_EQ(r.end, EncodeStep::Failed);
}

// 14-bit words at a low rate and the highest bit rate: frames past 16 KiB.
TEST(DtsEncodeSession, FramesLargerThanSixteenKilobytesFitTheirBuffer) {
    TempDir dir;
    writeWav16(dir.file("in.wav"), toneSignal(2, 3000, 1000, 22050, 0.3), 22050);
    OpenStreams in({dir.file("in.wav")});
    ASSERT_TRUE(in.ok());
    DtsEncodeSession session;
    ASSERT_TRUE(session.openInputs(1, in.files.data()));
    // This overload takes the rate, channel count, bit rate and flag bits directly instead of
    // table rows.
    ASSERT_TRUE(session.createEncoder(22050, 2, 6144000, DcaFlagWords14 | DcaFlagBigEndian));
    const int32_t frame = session.frameBytes();
    ASSERT_GT(frame, 16384);
    FILE* out = std::fopen(dir.file("out.dts").c_str(), "wb");
    ASSERT_NE(out, nullptr);
    session.setOutput(out);
    const EncodeStep step = stepToEnd(session);
    std::fclose(out);
    // 3000 samples make (3000 + 511) / 512 = 6 blocks, and the closing frame makes 7.
    EXPECT_EQ(step, EncodeStep::Finished);
    // 3000 samples: 6 blocks of 512 and the closing frame.
    EXPECT_EQ(readFile(dir.file("out.dts")).size(), size_t(frame) * 7);
}

TEST(DtsEncodeSession, RefusesFilesThatAreNotOneMonoSourceEach) {
    TempDir dir;
    std::vector<std::string> inputs = writeRowWavs(dir.path(), kRows50, 1000);
    writeWav16(dir.file("stereo.wav"), toneSignal(2, 1000, 440, 48000, 0.3), 48000);
    inputs[1] = dir.file("stereo.wav");
    OpenStreams in(inputs);
    ASSERT_TRUE(in.ok());
    // The capture starts before openInputs so the refusal line printed there is caught.
    StderrCapture errors;
    DtsEncodeSession session;
    EXPECT_FALSE(session.openInputs(5, in.files.data()));
    EXPECT_NE(errors.text().find("invalid input file(s)\n"), std::string::npos);
}

TEST(DtsEncodeSession, AnInputCutBetweenTwoReadsFailsTheRun) {
    StartedFiveOne run(48000);
    // The centre file loses its second half while the run reads it.
    ASSERT_EQ(truncate(run.inputs[2].c_str(), 44 + 48000), 0);
    StderrCapture errors;
    EXPECT_EQ(stepToEnd(run.session), EncodeStep::Failed);
    EXPECT_NE(errors.text().find("wav file became shorter while it was read\n"), std::string::npos) << errors.text();
}

TEST(DtsEncodeSession, AnUnfinishedSessionReleasesItsEncoder) {
    // A cancelled run ends with the encoder still open; the sanitizer sees any leak.
    StartedFiveOne run(5000);
}

}  // namespace
