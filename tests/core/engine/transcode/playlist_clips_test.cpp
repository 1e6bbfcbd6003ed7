// A playlist read as one input through the driver: a later clip whose chosen
// stream cannot join the output fails the run and names the clip, and no
// clip is ever an output.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "support/AudioCheck.h"
#include "support/MediaFixtures.h"
#include "support/MplsBuilder.h"
#include "support/TestFiles.h"

namespace {

// Tone of the audio stream in `slot` of a clip.
double toneOfSlot(int slot) { return 440 + 220 * slot; }

// An MPEG-TS clip of one second with one audio stream per codec argument
// list, after a video stream when asked (which moves the audio to later
// stream indexes).
bool makeClip(const std::string& path, const std::vector<std::vector<std::string>>& streams, bool video = false) {
    std::vector<std::string> args;
    for (size_t i = 0; i < streams.size(); ++i)
        args.insert(args.end(), {"-f", "lavfi", "-i",
                                 "sine=frequency=" + std::to_string(int(toneOfSlot(int(i)))) +
                                     ":sample_rate=48000:duration=1"});
    if (video)
        args.insert(args.end(), {"-f", "lavfi", "-i", "testsrc=size=64x64:rate=25:duration=1", "-map",
                                 std::to_string(streams.size()) + ":v", "-c:v", "mpeg2video"});
    for (size_t i = 0; i < streams.size(); ++i) {
        const std::string n = std::to_string(i);
        args.insert(args.end(), {"-map", n + ":a"});
        for (std::string a : streams[i]) {
            const size_t at = a.find('N');
            args.push_back(at == std::string::npos ? a : a.replace(at, 1, n));
        }
    }
    args.insert(args.end(), {"-f", "mpegts", path});
    return ffmpegMake(args);
}

// Codec arguments of one output stream; the N in a stream specifier stands for its index.
const std::vector<std::string> kAc3Stereo = {"-c:a:N", "ac3", "-ac:a:N", "2", "-ar:a:N", "48000"};
std::vector<std::string> ac3Layout(const std::string& layout) {
    return {"-c:a:N", "ac3", "-filter:a:N", "aformat=channel_layouts=" + layout, "-ar:a:N", "48000"};
}

}  // namespace

TEST(PlaylistClips, ASecondClipThatCannotJoinFailsNamingIt) {
    const std::string otherShape = "Audio of another layout, rate or sample format in ";
    struct Case {
        const char* what;
        std::vector<std::vector<std::string>> second;
        int slot;
        std::string failure;  // empty: the playlist converts whole
        bool secondHasVideo = false;
        std::vector<std::vector<std::string>> first = {kAc3Stereo, kAc3Stereo};
    } cases[] = {
        {"same stream shape", {kAc3Stereo, kAc3Stereo}, 1, ""},
        {"same streams at later indexes", {kAc3Stereo, kAc3Stereo}, 1, "", true},
        {"another rate", {kAc3Stereo, {"-c:a:N", "ac3", "-ac:a:N", "2", "-ar:a:N", "44100"}}, 1, otherShape},
        {"another layout", {kAc3Stereo, {"-c:a:N", "ac3", "-ac:a:N", "1", "-ar:a:N", "48000"}}, 1, otherShape},
        // AC-3 tells 2/2 (quad) from 3/1 (4.0).
        {"same count, other speakers", {kAc3Stereo, ac3Layout("4.0")}, 1, otherShape, false,
         {kAc3Stereo, ac3Layout("quad")}},
        {"another sample format", {kAc3Stereo, {"-c:a:N", "mp2", "-ac:a:N", "2", "-ar:a:N", "48000"}}, 1,
         otherShape},
        {"no stream in the chosen slot", {kAc3Stereo}, 1, "The chosen audio stream is not in "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string playlists = makeDisc(dir.path(), {"00001.M2TS", "00002.M2TS"});
        const std::string stream = dir.path() + "/Disc/BDMV/STREAM/";
        ASSERT_TRUE(makeClip(stream + "00001.M2TS", c.first));
        ASSERT_TRUE(makeClip(stream + "00002.M2TS", c.second, c.secondHasVideo));
        writeFile(playlists + "00800.mpls", buildMpls(numberedItems(2)));

        const std::string out = dir.file("out.wav");
        const TranscodeRun r =
            transcode({"--slot", std::to_string(c.slot)}, playlists + "00800.mpls", out);
        if (c.failure.empty()) {
            ASSERT_EQ(r.exitCode, 0) << r.errors;
            // Both clips, each with up to one AC-3 frame of padding.
            const Decoded d = decodeAudio(out);
            EXPECT_EQ(d.channels, 2);
            EXPECT_GE(d.frames(), 2 * 48000);
            EXPECT_LE(d.frames(), 2 * (48000 + 1536));
            // Each clip gives the chosen stream's tone.
            const std::vector<double> left = d.channel(0);
            for (size_t start : {size_t(10000), size_t(60000)}) {
                const std::vector<double> part(left.begin() + long(start), left.begin() + long(start) + 30000);
                EXPECT_NEAR(toneFrequency(part, 48000), toneOfSlot(c.slot), 2) << "from frame " << start;
            }
        } else {
            EXPECT_NE(r.exitCode, 0);
            EXPECT_NE(r.errors.find(c.failure + stream + "00002.M2TS"), std::string::npos) << r.errors;
        }
    }
}

// An output that is one of the playlist's clips (here through a link) is
// refused before anything is written: the clip stays as it was.
TEST(PlaylistClips, AnOutputThatIsOneOfTheClipsIsRefused) {
    TempDir dir;
    const std::string playlists = makeDisc(dir.path(), {"00001.M2TS", "00002.M2TS"});
    const std::string stream = dir.path() + "/Disc/BDMV/STREAM/";
    ASSERT_TRUE(makeClip(stream + "00001.M2TS", {kAc3Stereo}));
    ASSERT_TRUE(makeClip(stream + "00002.M2TS", {kAc3Stereo}));
    writeFile(playlists + "00800.mpls", buildMpls(numberedItems(2)));
    const std::vector<uint8_t> clip = readFile(stream + "00002.M2TS");
    ASSERT_EQ(symlink((stream + "00002.M2TS").c_str(), dir.file("clip.wav").c_str()), 0);
    const TranscodeRun r = transcode({"--type", "3"}, playlists + "00800.mpls", dir.file("clip.wav"));
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.errors.find("An output file is one of the input files"), std::string::npos) << r.errors;
    EXPECT_EQ(readFile(stream + "00002.M2TS"), clip);
    EXPECT_EQ(filesIn(stream), (std::vector<std::string>{"00001.M2TS", "00002.M2TS"}));
}
