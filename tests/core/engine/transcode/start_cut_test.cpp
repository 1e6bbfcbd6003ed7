// The start cut of a negative delay on disc-shaped inputs: streams that start
// well after time 0 (MPEG-TS with a start time) and playlists of several
// clips. The output must hold exactly FFmpeg's decode of the source from
// sample round(D x rate / 1000) on.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "support/AudioCheck.h"
#include "support/MediaFixtures.h"
#include "support/MplsBuilder.h"
#include "support/TestFiles.h"

namespace {

// Stereo noise in an M2TS stream whose timestamps start `offset` seconds
// after the muxer's own start (1.4 s); noise so that a cut one sample off
// shows. As on discs, a PES packet carries several coded units (PCM blocks of
// 1001 samples), so a cut cannot simply start at a packet.
bool makeTransportStream(const std::string& path, const std::string& codec, const std::string& offset,
                         const std::string& seconds, int seed) {
    std::vector<std::string> args = {"-f", "lavfi", "-i",
                                     "anoisesrc=r=48000:a=0.3:seed=" + std::to_string(seed) + ":d=" + seconds,
                                     "-ac", "2", "-af", "asetnsamples=n=1001", "-c:a", codec};
    if (codec == "truehd") args.insert(args.end(), {"-strict", "-2"});
    if (codec == "pcm_bluray") args.insert(args.end(), {"-sample_fmt", "s16"});
    args.insert(args.end(), {"-f", "mpegts", "-mpegts_m2ts_mode", "1", "-pes_payload_size", "16000",
                             "-output_ts_offset", offset, path});
    return ffmpegMake(args);
}

class StartCut : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = std::make_unique<TempDir>();
        ASSERT_TRUE(makeTransportStream(file("pcm.m2ts"), "pcm_bluray", "0", "3", 1));
        ASSERT_TRUE(makeTransportStream(file("late.m2ts"), "pcm_bluray", "10.0123", "3", 2));
        ASSERT_TRUE(makeTransportStream(file("thd.m2ts"), "truehd", "0.0077", "3", 3));
        ASSERT_TRUE(ffmpegMake({"-f", "lavfi", "-i", "anoisesrc=r=48000:a=0.3:seed=4:d=3", "-ac", "2", "-c:a",
                                "pcm_s16le", file("zero.wav")}));
        ASSERT_TRUE(ffmpegMake({"-f", "lavfi", "-i", "anoisesrc=r=44100:a=0.3:seed=7:d=2", "-ac", "2", "-c:a",
                                "pcm_s16le", file("zero44.wav")}));
        // Two one-second clips of a playlist, each with a start time of its own.
        const std::string playlists = makeDisc(dir->path(), {"00001.m2ts", "00002.m2ts"});
        const std::string clips = dir->path() + "/Disc/BDMV/STREAM/";
        ASSERT_TRUE(makeTransportStream(clips + "00001.m2ts", "pcm_bluray", "0.3", "1", 5));
        ASSERT_TRUE(makeTransportStream(clips + "00002.m2ts", "pcm_bluray", "5.55", "1", 6));
        writeFile(playlists + "00001.mpls", buildMpls(numberedItems(2)));
        playlist = playlists + "00001.mpls";
        playlistSource = decodeAudio(clips + "00001.m2ts");
        const Decoded second = decodeAudio(clips + "00002.m2ts");
        playlistSource.samples.insert(playlistSource.samples.end(), second.samples.begin(), second.samples.end());
    }
    static void TearDownTestSuite() { dir.reset(); }
    static std::string file(const std::string& name) { return dir->file(name); }

    static std::unique_ptr<TempDir> dir;
    static std::string playlist;
    static Decoded playlistSource;
    TempDir out;
};

std::unique_ptr<TempDir> StartCut::dir;
std::string StartCut::playlist;
Decoded StartCut::playlistSource;

TEST_F(StartCut, ExactToTheSampleWhateverTheStartTime) {
    struct Case {
        std::string input;  // a file of the suite, or the playlist
        int delayMs;
        int64_t firstSample;
    } cases[] = {
        {"zero.wav", -250, 12000},   {"zero44.wav", -333, 14685}, {"zero44.wav", -7, 309},
        {"pcm.m2ts", -100, 4800},    {"pcm.m2ts", -500, 24000},
        {"late.m2ts", -250, 12000},  {"late.m2ts", -1000, 48000}, {"late.m2ts", -333, 15984},
        {"thd.m2ts", -100, 4800},    {"thd.m2ts", -250, 12000},   {"thd.m2ts", -500, 24000},
        {"thd.m2ts", -1000, 48000},  {"playlist", -250, 12000},   {"playlist", -1500, 72000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input + " " + std::to_string(c.delayMs));
        const bool isPlaylist = c.input == "playlist";
        const std::string in = isPlaylist ? playlist : file(c.input);
        const Decoded source = isPlaylist ? playlistSource : decodeAudio(in);
        ASSERT_GT(source.frames(), c.firstSample);
        const TranscodeRun run = transcode({"--delay", std::to_string(c.delayMs)}, in, out.file("cut.wav"));
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        const Decoded cut = decodeAudio(out.file("cut.wav"));
        ASSERT_EQ(cut.channels, 2);
        ASSERT_EQ(cut.frames(), source.frames() - c.firstSample);
        const auto from = source.samples.begin() + c.firstSample * 2;
        const auto differ = std::mismatch(cut.samples.begin(), cut.samples.end(), from);
        EXPECT_EQ(differ.first, cut.samples.end())
            << "first difference at sample " << (differ.first - cut.samples.begin()) / 2;
    }
}

}  // namespace
