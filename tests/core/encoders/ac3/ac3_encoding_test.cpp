// The AC-3 encode job's work over WAV files: mode checks, priming and tail
// frames, cancel and failures, with FFmpeg's decoder as the judge.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <memory>

#include "encoders/ac3/Ac3Encoding.h"
#include "platform/Utf.h"
#include "support/AudioCheck.h"
#include "support/EncodeJobFixtures.h"
#include "support/MediaFixtures.h"
#include "support/RecordingReporter.h"
#include "support/StderrCapture.h"
#include "support/TestFiles.h"
#include "support/ToneWav.h"

namespace {

// Thread count is fixed at 2 and the bit rate defaults to 448 kbit/s, so each case only chooses
// the layout row, the LFE flag and sometimes the rate.
Ac3EncodeSettings settings(int layout, int lfe, int kbps = 448) {
    Ac3EncodeSettings s;
    s.layoutRow = layout;
    s.lfe = lfe;
    s.bitrateKbps = kbps;
    s.threads = 2;
    return s;
}

// Collects every percent that encode reports; with cancelAt0 set, the very first report raises the
// cancel flag.
struct Moves {
    std::vector<unsigned> positions;
    std::atomic<uint8_t>* cancelAt0 = nullptr;
};

// Progress callback handed to encode together with a Moves as its user pointer.
void record(void* user, unsigned percent) {
    auto* m = static_cast<Moves*>(user);
    m->positions.push_back(percent);
    if (m->cancelAt0) m->cancelAt0->store(1);
}

// Six mono 16-bit files for 3/2 + LFE, each with its own tone, in slot order L R C LFE SL SR.
const std::vector<double> kSixTones = {500, 700, 900, 60, 1100, 1300};

// One 48 kHz mono tone file per entry of kSixTones, named ch0..ch5, returned in the same slot
// order.
std::vector<std::string> sixMonoFiles(const TempDir& dir, int64_t frames) {
    std::vector<std::string> paths;
    for (size_t i = 0; i < kSixTones.size(); ++i) {
        paths.push_back(dir.file("ch" + std::to_string(i) + ".wav"));
        writeToneWav(paths.back(), 48000, {kSixTones[i]}, frames);
    }
    return paths;
}

}  // namespace

// Each case opens its files, runs setUp with its layout row and LFE flag, and checks the error
// code; a refused case must also print its exact message to stderr.
TEST(Ac3Encoding, ChannelsAgainstTheMode) {
    TempDir dir;
    writeToneWav(dir.file("mono.wav"), 48000, {440}, 4000);
    writeToneWav(dir.file("stereo.wav"), 48000, {440, 550}, 4000);
    writeToneWav(dir.file("three.wav"), 48000, {440, 550, 660}, 4000);
    writeToneWav(dir.file("six.wav"), 48000, {440, 550, 660, 60, 770, 880}, 4000, 0x60F);
    writeToneWav(dir.file("22k.wav"), 22050, {440}, 4000);
    writeFile(dir.file("text.wav"), {'n', 'o', 't', ' ', 'a', ' ', 'w', 'a', 'v'});
    const std::vector<std::string> six = sixMonoFiles(dir, 4000);
    writeToneWav(dir.file("mono44.wav"), 44100, {440}, 4000);
    using E = Ac3SetUpError;
    struct Case {
        std::vector<std::string> files;
        int layout, lfe;
        const char* refusal;  // null: accepted
        Ac3SetUpError error;
    } cases[] = {
        {six, 7, 1, nullptr, E::None},
        {{dir.file("six.wav")}, 7, 1, nullptr, E::None},
        {{dir.file("mono.wav")}, 1, 0, nullptr, E::None},
        {{dir.file("stereo.wav")}, 1, 0, "acmod and lfe do not match number of channels\n", E::LfeMismatch},
        {{dir.file("three.wav")}, 1, 0, "acmod does not match number of channels\n", E::ChannelsMismatch},
        {{dir.file("stereo.wav")}, 2, 1, "acmod and lfe do not match number of channels\n", E::LfeMismatch},
        {{dir.file("text.wav")}, 2, 0, "invalid input file(s)\n", E::UnreadableInput},
        {{dir.file("mono.wav"), dir.file("stereo.wav")}, 2, 0, "invalid input file(s)\n", E::NotMono},
        {{dir.file("mono.wav"), dir.file("mono44.wav")}, 2, 0,
         "Sample rate of input file 2 (44100 Hz) differs from input file 1 (48000 Hz)\ninvalid input file(s)\n",
         E::RatesDiffer},
        {{dir.file("22k.wav")}, 1, 0, "error initializing encoder\n", E::EncoderRefused},
        {{dir.file("stereo.wav")}, 0, 0, "error initializing encoder\n", E::LayoutNotEncodable},
        {{six[0], six[1], six[2], six[3], six[4]}, 6, 1, "error initializing encoder\n", E::LayoutNotEncodable},
    };
    // A new Ac3Encoding and a new StderrCapture per case, so no error code or message carries over
    // from the case before.
    for (const Case& k : cases) {
        OpenStreams in(k.files);
        StderrCapture errors;
        Ac3Encoding e;
        // The capture is created before setUp so that everything setUp prints lands in text.
        const bool ok = e.setUp(static_cast<int32_t>(in.files.size()), in.files.data(), settings(k.layout, k.lfe));
        const std::string text = errors.text();
        EXPECT_EQ(e.setUpError, k.error) << k.files[0] << " " << text;
        if (!k.refusal) {
            EXPECT_TRUE(ok) << k.files[0] << " " << text;
        } else {
            EXPECT_FALSE(ok) << k.refusal;
            EXPECT_NE(text.find(k.refusal), std::string::npos) << text;
        }
    }
}

TEST(Ac3Encoding, SixMonoFilesBecomeSixChannelsInTheirPlaces) {
    TempDir dir;
    // 777 frames past one second, so the input is not a whole number of 1536-sample AC-3 frames
    // and the last frame is padded.
    const int64_t frames = 48000 + 777;
    OpenStreams in(sixMonoFiles(dir, frames));
    Ac3Encoding e;
    ASSERT_TRUE(e.setUp(6, in.files.data(), settings(7, 1, 640)));
    FILE* out = std::fopen(dir.file("out.ac3").c_str(), "wb");
    std::atomic<uint8_t> cancel{0};
    Moves moves;
    StderrCapture errors;
    EXPECT_EQ(e.encode(out, cancel, record, &moves), Ac3EncodeEnd::Finished);
    std::fclose(out);
    const std::string log = errors.text();

    const std::vector<ProbeFields> probe = ffprobeAudioStreams(dir.file("out.ac3"));
    ASSERT_EQ(probe.size(), 1u);
    EXPECT_EQ(probe[0].at("channels"), "6");
    EXPECT_EQ(probe[0].at("channel_layout"), "5.1(side)");
    EXPECT_EQ(probe[0].at("bit_rate"), "640000");
    const Decoded d = decodeAudio(dir.file("out.ac3"));
    ASSERT_EQ(d.channels, 6);
    // 48777 frames need 32 frames: (48777 + 1535) / 1536 = 32, which decode to 49152 samples per
    // channel.
    EXPECT_EQ(d.frames(), (frames + 1535) / 1536 * 1536);
    for (int i = 0; i < 6; ++i) {
        std::vector<double> x = d.channel(i);
        // Only samples 2048..45999 are measured, clear of the stream's start and of the padded
        // tail.
        x.assign(x.begin() + 2048, x.begin() + 46000);
        EXPECT_NEAR(toneFrequency(x, 48000), kSixTones[i], kSixTones[i] * 0.01) << "channel " << i;
    }
    // samplesDone counts every sample of every written frame, padding included, so it is
    // frameCount whole frames.
    EXPECT_EQ(e.frameCount, (frames + 1535) / 1536);
    EXPECT_EQ(e.samplesDone, uint64_t(e.frameCount) * 1536);
    EXPECT_EQ(e.bytesWritten, readFile(dir.file("out.ac3")).size());
    // At least one report at 0 when the run starts and one at 100 when it ends.
    ASSERT_GE(moves.positions.size(), 2u);
    EXPECT_EQ(moves.positions.front(), 0u);
    EXPECT_EQ(moves.positions.back(), 100u);
    // The elapsed line is UTF-8 ("用时：" then the milliseconds), as is all of the log; the
    // summary closes it.
    EXPECT_NE(log.find("用时：" + std::to_string(e.elapsedMs) + "\n"), std::string::npos) << log;
    // A UTF-8 round trip that changes nothing shows the whole log is valid UTF-8.
    EXPECT_EQ(utf16ToUtf8(utf8ToUtf16(log)), log);
    // The progress line is rewritten in place with a carriage return; its final form shows 100%.
    EXPECT_NE(log.find("\rprogress: 100% | q: "), std::string::npos) << log;
    EXPECT_NE(log.find("| bitrate: 640.0 kbps\n\n"), std::string::npos) << log;
}

TEST(Ac3Encoding, LengthsAroundThePrimingBlockAndTheTail) {
    // Input frames -> frames written: every input frame is carried, with the
    // one extra frame when the last block leaves its end in the overlap.
    struct Case {
        int64_t frames;
        int32_t written;
    } cases[] = {
        {0, 1},           {100, 1},      {256, 1},          {256 + 1280, 1},
        {256 + 1281, 2},  {256 + 1536, 2}, {256 + 3 * 1536, 4}, {256 + 3 * 1536 + 5, 4},
    };
    TempDir dir;
    // Apart from one frame even for empty input, the count written is frames / 1536 rounded up:
    // 256 + 1280 = 1536 fits one frame, and 256 + 1281 = 1537 needs two.
    for (const Case& k : cases) {
        // 44100 Hz stereo, so the checks also show the rate survives into the decoded stream.
        writeToneWav(dir.file("in.wav"), 44100, {440, 660}, k.frames);
        OpenStreams in({dir.file("in.wav")});
        Ac3Encoding e;
        ASSERT_TRUE(e.setUp(1, in.files.data(), settings(2, 0, 192)));
        FILE* out = std::fopen(dir.file("out.ac3").c_str(), "wb");
        std::atomic<uint8_t> cancel{0};
        Moves moves;
        EXPECT_EQ(e.encode(out, cancel, record, &moves), Ac3EncodeEnd::Finished) << k.frames;
        std::fclose(out);
        EXPECT_EQ(e.frameCount, k.written) << k.frames;
        const Decoded d = decodeAudio(dir.file("out.ac3"));
        EXPECT_EQ(d.frames(), int64_t(k.written) * 1536) << k.frames;
        EXPECT_EQ(d.sampleRate, 44100);
    }
}

TEST(Ac3Encoding, ShortInputEndsAtFrame256AfterSilence) {
    // 100 frames of a tone: silence first, the tone in frames 156..255.
    TempDir dir;
    // setUp alone fills e.samples: the 100 tone frames go at the end of the 256-frame priming
    // block, behind 156 frames of silence.
    writeToneWav(dir.file("short.wav"), 48000, {1000}, 100);
    OpenStreams in({dir.file("short.wav")});
    Ac3Encoding e;
    ASSERT_TRUE(e.setUp(1, in.files.data(), settings(1, 0, 192)));
    for (int j = 0; j < 156; ++j) EXPECT_EQ(e.samples[j], 0.0f) << j;
    // Frame 10 of the tone sits at 156 + 10; the expected value is a 0.5-amplitude sine starting
    // from phase zero.
    EXPECT_NEAR(e.samples[156 + 10], 0.5f * std::sin(2 * M_PI * 1000 * 10 / 48000.0), 1e-4);
}

TEST(Ac3Encoding, CancelStopsBeforeTheNextRead) {
    TempDir dir;
    OpenStreams in(sixMonoFiles(dir, 48000));
    Ac3Encoding e;
    ASSERT_TRUE(e.setUp(6, in.files.data(), settings(7, 1)));
    FILE* out = std::fopen(dir.file("out.ac3").c_str(), "wb");
    std::atomic<uint8_t> cancel{0};
    Moves moves;
    // The first progress report cancels, so the run stops before it reads any input.
    moves.cancelAt0 = &cancel;  // set as the run starts
    EXPECT_EQ(e.encode(out, cancel, record, &moves), Ac3EncodeEnd::Cancelled);
    std::fclose(out);
    EXPECT_EQ(e.frameCount, 0);
    // A cancelled run still ends its progress at 100.
    EXPECT_EQ(moves.positions.back(), 100u);
}

TEST(Ac3Encoding, ChannelFilesOfAnotherRateAreRefusedByName) {
    TempDir dir;
    const std::string left = dir.file("L.wav"), right = dir.file("R.wav");
    writeToneWav(left, 48000, {440}, 4000);
    writeToneWav(right, 44100, {440}, 4000);
    OpenStreams in({left, right});
    const char* names[] = {"L.wav", "R.wav"};
    StderrCapture errors;
    Ac3Encoding e;
    // With names given, the rate message names files as passed instead of by their position.
    EXPECT_FALSE(e.setUp(2, in.files.data(), settings(2, 0), names));
    EXPECT_EQ(e.setUpError, Ac3SetUpError::RatesDiffer);
    // openMessage keeps the text without the trailing newline that stderr gets.
    EXPECT_EQ(e.reader.openMessage, "Sample rate of R.wav (44100 Hz) differs from L.wav (48000 Hz)");
}

TEST(Ac3Encoding, FailuresOfTheRunAreFailures) {
    TempDir dir;
    struct Case {
        const char* what;
        bool breakInput;
        bool cutInput;  // the file loses its second half once the run has read its start
        const char* output;
        const char* line;
    } cases[] = {
        {"full disk", false, false, "/dev/full", "Error writing frame "},
        {"read error", true, false, nullptr, "Error encoding frame "},
        {"input cut while read", false, true, nullptr, "wav file became shorter while it was read\n"},
    };
    for (const Case& k : cases) {
        // Rewritten for every case, since the cut case truncates the file.
        writeToneWav(dir.file("long.wav"), 48000, {440, 550}, 480000);
        OpenStreams in({dir.file("long.wav")});
        Ac3Encoding e;
        ASSERT_TRUE(e.setUp(1, in.files.data(), settings(2, 0)));
        // Done after setUp has read the header: it keeps a 44-byte header plus 240000 frames of 4
        // bytes, half of the 480000 frames the header announces.
        if (k.cutInput) ASSERT_EQ(truncate(dir.file("long.wav").c_str(), 44 + 240000 * 4), 0);
        if (k.breakInput) {
            // The stream now reads a directory: every further read fails.
            const int folder = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
            ASSERT_GE(folder, 0);
            // The FILE keeps its buffer, but its descriptor now refers to a directory, so its next
            // reads fail.
            ASSERT_GE(dup2(folder, fileno(in.files[0])), 0);
            close(folder);
        }
        // On Linux every write to /dev/full fails with no space left, which stands for a full
        // disk.
        FILE* out = std::fopen(k.output ? k.output : dir.file("out.ac3").c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::atomic<uint8_t> cancel{0};
        Moves moves;
        StderrCapture errors;
        EXPECT_EQ(e.encode(out, cancel, record, &moves), Ac3EncodeEnd::Failed) << k.what;
        std::fclose(out);
        EXPECT_NE(errors.text().find(k.line), std::string::npos) << k.what << ": " << errors.text();
    }
}
