#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "encoders/truehd/TrueHdEncodeSession.h"
#include "support/AudioCheck.h"
#include "support/EncodeJobFixtures.h"
#include "support/MediaFixtures.h"
#include "support/StderrCapture.h"
#include "support/TestFiles.h"

namespace {

const std::vector<int> kRows51 = {0, 1, 2, 3, 4, 5};

struct EncodeRun {
    EncodeStep end = EncodeStep::Failed;
    uint64_t samplesDone = 0;
};

EncodeRun encode(const std::vector<std::string>& inputs, bool withCore, const std::string& outPath) {
    EncodeRun r;
    OpenStreams thdIn(inputs), coreIn(withCore ? inputs : std::vector<std::string>{});
    if (!thdIn.ok() || !coreIn.ok()) return r;
    TrueHdEncodeSession session;
    if (!session.openInputs(int32_t(inputs.size()), thdIn.files.data(), withCore ? coreIn.files.data() : nullptr) ||
        !session.createEncoders())
        return r;
    FILE* out = std::fopen(outPath.c_str(), "wb");
    if (!out) return r;
    session.setOutput(out);
    do r.end = session.step();
    while (r.end == EncodeStep::More);
    r.samplesDone = session.thdSamplesDone;
    std::fclose(out);
    return r;
}

// The 16-bit samples of the row files as the encoder was given them, interleaved.
std::vector<int32_t> inputSamples(const std::vector<std::string>& inputs) {
    std::vector<Decoded> rows;
    for (const std::string& p : inputs) rows.push_back(decodeAudio(p));
    std::vector<int32_t> all;
    for (int64_t t = 0; t < rows[0].frames(); ++t)
        for (const Decoded& d : rows) all.push_back(d.samples[size_t(t)]);
    return all;
}

void expectRowTones(const Decoded& d, int length) {
    ASSERT_EQ(d.channels, 6);
    std::vector<std::vector<double>> channels;
    for (int c = 0; c < d.channels; ++c) channels.push_back(d.channel(c));
    const std::vector<double> tones = channelTones(channels, 48000, 2048, size_t(length) - 2048);
    for (int row = 0; row < 6; ++row)
        EXPECT_NEAR(tones[size_t(row)], kRowToneHz[row], kRowToneHz[row] * 0.01) << kRowNames[row];
}

TEST(TrueHdEncodeSession, TrueHdAloneDecodesToTheInputSampleForSample) {
    for (int length : {48000 / 2, 48000 / 2 + 13}) {
        SCOPED_TRACE(testing::Message() << "length " << length);
        TempDir dir;
        const auto inputs = writeRowWavs(dir.path(), kRows51, length);
        const std::string out = dir.file("out.thd");
        const EncodeRun r = encode(inputs, false, out);
        ASSERT_EQ(r.end, EncodeStep::Finished);
        EXPECT_EQ(r.samplesDone, uint64_t(length));
        const SplitStream split = splitTrueHdWithCore(readFile(out));
        ASSERT_TRUE(split.ok);
        EXPECT_EQ(split.order, std::string(size_t((length + 39) / 40), 'T'));

        const auto probe = ffprobeAudioStreams(out);
        ASSERT_EQ(probe.size(), 1u);
        EXPECT_EQ(probe[0].at("codec_name"), "truehd");
        EXPECT_EQ(probe[0].at("channel_layout").substr(0, 3), "5.1");
        EXPECT_EQ(probe[0].at("sample_rate"), "48000");
        const Decoded d = decodeAudio(out);
        ASSERT_EQ(d.channels, 6);
        // Lossless: the input, then silence to the end of the last 40-sample frame.
        std::vector<int32_t> expected = inputSamples(inputs);
        expected.resize(size_t((length + 39) / 40 * 40 * 6), 0);
        ASSERT_EQ(d.samples.size(), expected.size());
        size_t firstDiff = 0;
        while (firstDiff < expected.size() && d.samples[firstDiff] == expected[firstDiff]) ++firstDiff;
        EXPECT_EQ(firstDiff, expected.size()) << "first difference at frame " << firstDiff / 6 << " channel "
                                              << firstDiff % 6 << ": " << d.samples[firstDiff] << " for "
                                              << expected[firstDiff] << " next " << d.samples[firstDiff + 6] << " " << d.samples[firstDiff + 60];
        expectRowTones(d, length);
    }
}

TEST(TrueHdEncodeSession, TheCoreIsInterleavedByStartTimeAndBothStreamsDecode) {
    const int length = 48000 / 2 + 1000;
    TempDir dir;
    const auto inputs = writeRowWavs(dir.path(), kRows51, length);
    const std::string out = dir.file("out.thd");
    ASSERT_EQ(encode(inputs, true, out).end, EncodeStep::Finished);
    const SplitStream split = splitTrueHdWithCore(readFile(out));
    ASSERT_TRUE(split.ok);

    // AC-3 frame k starts at 1536 k, TrueHD frame j at 40 j; the core first on a tie.
    std::string expected;
    const int ac3Frames = (length + 1535) / 1536, thdFrames = (length + 39) / 40;
    for (int a = 0, t = 0; a < ac3Frames || t < thdFrames;)
        if (a < ac3Frames && (t >= thdFrames || 1536 * a <= 40 * t)) expected += 'A', ++a;
        else expected += 'T', ++t;
    EXPECT_EQ(split.order, expected);
    EXPECT_EQ(split.order.substr(0, 41), "A" + std::string(39, 'T') + "A");

    writeFile(dir.file("core.ac3"), split.ac3);
    writeFile(dir.file("core.thd"), split.thd);
    const auto probe = ffprobeAudioStreams(dir.file("core.ac3"));
    ASSERT_EQ(probe.size(), 1u);
    EXPECT_EQ(probe[0].at("codec_name"), "ac3");
    EXPECT_EQ(probe[0].at("bit_rate"), "640000");
    EXPECT_EQ(probe[0].at("channels"), "6");
    const Decoded core = decodeAudio(dir.file("core.ac3"));
    EXPECT_EQ(core.frames(), int64_t(ac3Frames) * 1536);
    expectRowTones(core, length);
    const Decoded thd = decodeAudio(dir.file("core.thd"));
    EXPECT_EQ(thd.frames(), int64_t(thdFrames) * 40);
    expectRowTones(thd, length);
    // Every channel of the core is the TrueHD's tone at its level and in
    // phase: the least-squares gain of one onto the other is 1.
    for (int c = 0; c < 6; ++c) {
        const std::vector<double> x = thd.channel(c), y = core.channel(c);
        double xy = 0, xx = 0;
        for (int n = 256; n < length; ++n) xy += x[size_t(n)] * y[size_t(n)], xx += x[size_t(n)] * x[size_t(n)];
        EXPECT_NEAR(20 * std::log10(xy / xx), 0, 0.1) << kRowNames[c];
    }
}

// Rows of pink noise, each its own; the LFE row below about 200 Hz, where
// the core codes it.
std::vector<std::string> writeNoiseRows(const TempDir& dir, int64_t length) {
    std::vector<std::string> paths;
    for (int row = 0; row < 6; ++row) {
        paths.push_back(dir.file(std::string(kRowNames[row]) + ".wav"));
        const std::string cut = "atrim=end_sample=" + std::to_string(length);
        if (!ffmpegMake({"-f", "lavfi", "-i", "anoisesrc=r=48000:a=0.4:color=pink:seed=" + std::to_string(row + 1),
                         "-af", row == 3 ? "lowpass=f=200,lowpass=f=200,lowpass=f=200," + cut : cut, "-c:a",
                         "pcm_s16le", paths.back()}))
            return {};
    }
    return paths;
}

// Decoded, the core lines up with the TrueHD stream it travels with from its
// first sample on and holds the last samples too, in whole frames, whatever
// the length modulo its 1536-sample frame.
TEST(TrueHdEncodeSession, TheCoreDecodesInStepWithTheTrueHdAndKeepsItsEnd) {
    // A whole number of frames, a last frame too long to leave room for the
    // encoder's 256-sample overlap, one that leaves room, less than a frame.
    for (int64_t length : {10 * 1536, 10 * 1536 + 1300, 10 * 1536 + 1535, 10 * 1536 + 100, 1000}) {
        SCOPED_TRACE(testing::Message() << "length " << length);
        TempDir dir;
        const auto inputs = writeNoiseRows(dir, length);
        ASSERT_EQ(inputs.size(), 6u);
        const std::string out = dir.file("out.thd");
        ASSERT_EQ(encode(inputs, true, out).end, EncodeStep::Finished);
        const SplitStream split = splitTrueHdWithCore(readFile(out));
        ASSERT_TRUE(split.ok);
        writeFile(dir.file("core.ac3"), split.ac3);
        writeFile(dir.file("core.thd"), split.thd);
        const Decoded thd = decodeAudio(dir.file("core.thd")), core = decodeAudio(dir.file("core.ac3"));
        ASSERT_EQ(thd.channels, 6);
        ASSERT_EQ(core.channels, 6);
        ASSERT_GE(thd.frames(), length);
        EXPECT_EQ(core.frames() % 1536, 0);
        EXPECT_GE(core.frames(), length);
        EXPECT_LT(core.frames(), length + 1536);
        for (int c = 0; c < 6; ++c) {
            SCOPED_TRACE(kRowNames[c]);
            const std::vector<double> x = thd.channel(c), y = core.channel(c);
            // The first 256 samples miss the overlap of the frame that primed
            // the encoder: close, but left out. The LFE is coded only below
            // about 650 Hz, where the correlation peak is too flat to pick
            // one sample; the 256-sample shift of a late core would show.
            EXPECT_NEAR(double(bestLag(x, y, 256, length, 600)), 0, c == 3 ? 4 : 0);
            EXPECT_GT(correlation(x, y, 256, length, 0), 0.9);
            // The end is there, not silence.
            EXPECT_GT(correlation(x, y, length - 256, length, 0), 0.9);
        }
    }
}

TEST(TrueHdEncodeSession, AnEmptyInputGivesAnEmptyFile) {
    for (bool withCore : {false, true}) {
        TempDir dir;
        const auto inputs = writeRowWavs(dir.path(), kRows51, 0);
        ASSERT_EQ(encode(inputs, withCore, dir.file("out.thd")).end, EncodeStep::Finished) << withCore;
        EXPECT_TRUE(readFile(dir.file("out.thd")).empty()) << withCore;
    }
}

TEST(TrueHdEncodeSession, AFullDiskFailsTheRun) {
    TempDir dir;
    const auto inputs = writeRowWavs(dir.path(), kRows51, 48000);
    for (bool withCore : {false, true}) EXPECT_EQ(encode(inputs, withCore, "/dev/full").end, EncodeStep::Failed);
}

// The encoders' streams live in an "ac3" format context, with the
// parameters of their encoders; nothing is muxed through it.
TEST(TrueHdEncodeSession, EachEncoderHasItsStreamInTheFormatContext) {
    TempDir dir;
    const auto inputs = writeRowWavs(dir.path(), kRows51, 1000);
    for (bool withCore : {false, true}) {
        SCOPED_TRACE(withCore);
        OpenStreams thdIn(inputs), coreIn(inputs);
        TrueHdEncodeSession session;
        ASSERT_TRUE(session.openInputs(6, thdIn.files.data(), withCore ? coreIn.files.data() : nullptr));
        ASSERT_TRUE(session.createEncoders());
        const AVFormatContext* context = session.formatContext();
        ASSERT_NE(context, nullptr);
        EXPECT_STREQ(context->oformat->name, "ac3");
        EXPECT_EQ(context->pb, nullptr);
        ASSERT_EQ(context->nb_streams, withCore ? 2u : 1u);
        struct Expected {
            const StreamEncoder& encoder;
            AVCodecID codec;
        } expected[] = {{session.thd, AV_CODEC_ID_TRUEHD}, {session.ac3, AV_CODEC_ID_AC3}};
        for (unsigned i = 0; i < context->nb_streams; ++i) {
            const AVStream* stream = context->streams[i];
            EXPECT_EQ(stream, expected[i].encoder.stream);
            EXPECT_EQ(stream->codecpar->codec_id, expected[i].codec);
            EXPECT_EQ(stream->codecpar->sample_rate, 48000);
            EXPECT_EQ(stream->codecpar->ch_layout.nb_channels, 6);
            EXPECT_EQ(stream->time_base.num, 1);
            EXPECT_EQ(stream->time_base.den, 48000);
        }
    }
}

TEST(TrueHdEncodeSession, RefusesAStereoFileAmongTheRows) {
    TempDir dir;
    std::vector<std::string> inputs = writeRowWavs(dir.path(), kRows51, 1000);
    ASSERT_TRUE(ffmpegMake({"-f", "lavfi", "-i", "sine=440:d=0.1", "-ac", "2", "-ar", "48000", dir.file("st.wav")}));
    inputs[4] = dir.file("st.wav");
    OpenStreams in(inputs);
    StderrCapture errors;
    TrueHdEncodeSession session;
    EXPECT_FALSE(session.openInputs(6, in.files.data(), in.files.data()));
    EXPECT_NE(errors.text().find("invalid input file(s)\n"), std::string::npos);
}

}  // namespace
