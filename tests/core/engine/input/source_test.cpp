/*
 * Checks SourceList and SourceFile, which open media inputs and describe their audio streams,
 * against files made with FFmpeg and against what ffprobe reports. Each audio stream lands in a
 * slot numbered from 0, kept apart from its stream index in the container, and a file keeps at
 * most 32 slots. The tests also cover refused inputs and their boxes, non-regular files, the
 * driver's describe command, UTF-8 in the stream dump, raw TrueHD with and without an AC-3 core,
 * and playlists that open every clip in order.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "engine/rawstream/ProbeKind.h"
#include "engine/input/SourceFile.h"
#include "engine/input/SourceList.h"
#include "engine/common/StreamDescription.h"
#include "platform/Utf.h"
#include "support/MediaFixtures.h"
#include "support/MplsBuilder.h"
#include "support/RawStreams.h"
#include "support/RecordingReporter.h"
#include "support/TestFiles.h"

namespace {

// A two-second 440 Hz sine at 48 kHz from FFmpeg's lavfi source, the input of most cases.
const std::vector<std::string> twoSeconds = {"-f", "lavfi", "-i", "sine=f=440:r=48000:d=2"};

// a is taken by value, so the caller's vector is left unchanged.
std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// What ffprobe says the description's texts must be.
void expectMatchesFfprobe(const StreamDescription& d, const ProbeFields& probe, const ProbeFields& format) {
    // The codec text is ffprobe's codec name, followed by its profile when ffprobe knows one.
    std::string codec = probe.at("codec_name");
    if (probe.at("profile") != "unknown") codec += " " + probe.at("profile");
    EXPECT_EQ(d.codecText, codec);
    EXPECT_EQ(d.sampleRateText, probe.at("sample_rate"));
    EXPECT_EQ(d.channelsText, probe.at("channels"));
    // The layout is compared only when ffprobe reports one.
    if (probe.count("channel_layout") && probe.at("channel_layout") != "unknown") EXPECT_EQ(d.layoutText, probe.at("channel_layout"));
    // The description's sample format text carries more after a space, so only its first word is
    // compared.
    EXPECT_EQ(d.sampleFormatText.substr(0, d.sampleFormatText.find(' ')), probe.at("sample_fmt"));
    // An N/A bit rate from ffprobe must appear as VBR.
    EXPECT_EQ(d.bitRateText, probe.at("bit_rate") == "N/A" ? "VBR" : probe.at("bit_rate"));
    EXPECT_EQ(d.streamNumberText, probe.at("index"));
    std::string language = "und";
    // The language defaults to und; tag:title is read after tag:language, so when both are present
    // the title is what must be shown.
    for (const char* key : {"tag:language", "tag:title"})
        if (probe.count(key)) language = probe.at(key);
    EXPECT_EQ(d.languageText, language);
    const std::string duration = format.at("duration");
    // The duration comes from the container: ffprobe's seconds, rounded to microseconds and
    // formatted by durationTextOf; N/A must give empty text.
    EXPECT_EQ(d.durationText, duration == "N/A" ? "" : durationTextOf(std::llround(std::stod(duration) * 1e6)));
}

// One FFmpeg-made input: a file name under the temporary folder, the arguments that make it, and
// how many audio streams it holds.
struct InputCase {
    const char* name;
    const char* file;
    std::vector<std::string> ffmpegArgs;  // the output file is appended
    int audioStreams;
};

// The matroska case puts video first, so its audio stream indexes start at 1 while slots start at
// 0, and its three audio streams carry different codecs, a language and a title. -strict -2 lets
// FFmpeg's experimental DTS encoder run for the wav case.
const InputCase inputCases[] = {
    {"matroska with video and three codecs", "film.mkv",
     {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=5:duration=2", "-f", "lavfi", "-i",
      "sine=f=440:r=48000:d=2", "-filter_complex",
      "[1]pan=5.1(side)|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0[six];[1]asplit[a][b]", "-map", "0:v",
      "-map", "[six]", "-map", "[a]", "-map", "[b]", "-c:v", "mpeg4", "-c:a:0", "ac3", "-c:a:1", "aac",
      "-c:a:2", "flac", "-metadata", "title=电影", "-metadata:s:a:0", "language=jpn",
      "-metadata:s:a:1", "language=eng", "-metadata:s:a:1", "title=Commentary"},
     3},
    {"mpeg transport stream", "clip.ts",
     join(twoSeconds, {"-map", "0:a", "-map", "0:a", "-c:a:0", "mp2", "-c:a:1", "ac3", "-f", "mpegts"}), 2},
    {"raw ac3", "track.ac3", join(twoSeconds, {"-ac", "2", "-c:a", "ac3", "-b:a", "192k"}), 1},
    {"dts in wav", "core.wav", join(twoSeconds, {"-ac", "2", "-c:a", "dca", "-strict", "-2"}), 1},
    {"no audio at all", "silent.mkv", {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=5:duration=1", "-c:v", "mpeg4"}, 0},
    {"cjk path", "电影 音轨/测试「一」.mka", join(twoSeconds, {"-c:a", "pcm_s24le", "-metadata:s:a:0", "language=chi"}), 1},
};

}  // namespace

// For each input the file is made, opened, and every slot compared with ffprobe's stream at the
// same position.
TEST(SourceList, DescribesEveryAudioStreamAsFfprobeDoes) {
    for (const InputCase& c : inputCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file(c.file);
        // Needed for the CJK case, whose file sits in a subfolder.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        ASSERT_TRUE(ffmpegMake(join(c.ffmpegArgs, {path})));

        SourceList sources;
        ASSERT_TRUE(sources.open(path));
        ASSERT_EQ(sources.fileCount, 1);
        // totalBytes must equal the file's size on disk.
        EXPECT_EQ(sources.totalBytes, std::filesystem::file_size(path));
        const SourceFile& file = *sources.files[0];
        ASSERT_EQ(file.streamCount, c.audioStreams);
        const auto probes = ffprobeAudioStreams(path);
        const auto format = ffprobeFormat(path);
        // ffprobe must see the same number of audio streams, so probes[slot] lines up with each
        // slot.
        ASSERT_EQ(probes.size(), static_cast<size_t>(c.audioStreams));
        for (int slot = 0; slot < file.streamCount; ++slot) {
            SCOPED_TRACE(slot);
            const StreamDescription& d = *file.streams[slot]->description();
            EXPECT_EQ(d.slot, slot);
            expectMatchesFfprobe(d, probes[slot], format);
        }
    }
}

TEST(SourceList, KeepsTheFirst32AudioStreamsOfAFileWithMore) {
    TempDir dir;
    const std::string path = dir.file("many.mka");
    std::vector<std::string> args = {"-f", "lavfi", "-i", "anullsrc=r=8000:cl=mono:d=0.2",
                                     "-f", "lavfi", "-i", "testsrc=size=32x32:rate=5:duration=0.2"};
    // A video stream in the middle: stream indexes and slots part ways.
    for (int i = 0; i < 40; ++i) {
        // With 40 audio maps and video inserted before the sixth, stream 5 is video: slots 0 to 4
        // hold streams 0 to 4, slot 5 holds stream 6, and slot 31 holds stream 32.
        if (i == 5) args.insert(args.end(), {"-map", "1:v"});
        args.insert(args.end(), {"-map", "0:a"});
    }
    args.insert(args.end(), {"-c:a", "pcm_s16le", "-c:v", "mpeg4", "-f", "matroska", path});
    ASSERT_TRUE(ffmpegMake(args));

    SourceList sources;
    ASSERT_TRUE(sources.open(path));
    const SourceFile& file = *sources.files[0];
    // Only the first 32 audio streams are kept; the other 8 are dropped.
    ASSERT_EQ(file.streamCount, 32);
    EXPECT_EQ(file.streams[4]->description()->streamNumber, 4);
    EXPECT_EQ(file.streams[5]->description()->streamNumber, 6);
    EXPECT_EQ(file.streams[31]->description()->streamNumber, 32);
    EXPECT_EQ(file.streams[31]->description()->slot, 31);
    // Slot 32 is out of range and gives null, asked both of the file and of the list.
    EXPECT_EQ(file.stream(32), nullptr);
    EXPECT_EQ(sources.stream(0, 32), nullptr);
}

// Each input fails with one box; only the missing file beeps, while unreadable contents, a folder
// and a FIFO do not.
TEST(SourceList, FailsWithItsMessageWhenTheInputCannotBeOpened) {
    TempDir dir;
    // 4096 filler bytes that form no container.
    writeFile(dir.file("garbage.mkv"), std::vector<uint8_t>(4096, 0x5A));
    std::filesystem::create_directories(dir.file("folder.mkv"));
    ASSERT_EQ(mkfifo(dir.file("pipe.mkv").c_str(), 0600), 0);
    struct Case {
        std::string path;
        std::string box;
        bool beep;
    } cases[] = {
        {dir.file("missing.mkv"), "Cannot open input file!", true},
        {dir.file("garbage.mkv"), "Cannot open input file!", false},
        {dir.file("folder.mkv"), "Cannot open input file!", false},
        {dir.file("pipe.mkv"), "Cannot open input file!", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        RecordingReporter recorder;
        SourceList sources;
        EXPECT_FALSE(sources.open(c.path));
        EXPECT_EQ(sources.fileCount, 0);
        auto boxes = recorder.boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.box);
        EXPECT_EQ(boxes[0].beep, c.beep);
    }
}

// The pages open a single file to describe it, on the GUI thread: a FIFO
// (no writer) or a device under a media name must be refused, not waited on.
TEST(SourceFile, OpensOnlyRegularFiles) {
    TempDir dir;
    const std::vector<std::string> names = {"a.wav", "a.ac3", "a.thd", "a.flac"};
    std::vector<std::string> paths;
    for (const std::string& name : names) {
        paths.push_back(dir.file("pipe-" + name));
        ASSERT_EQ(mkfifo(paths.back().c_str(), 0600), 0);
        paths.push_back(dir.file("zero-" + name));
        ASSERT_EQ(symlink("/dev/zero", paths.back().c_str()), 0);
    }
    // Each FIFO and each link to /dev/zero, under every audio extension, must fail with zero
    // streams and one box, returning instead of blocking.
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        RecordingReporter recorder;
        SourceFile file;
        EXPECT_FALSE(file.open(path));
        EXPECT_EQ(file.streamCount, 0);
        const auto boxes = recorder.boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "Cannot open input file!");
    }
}

// The driver prints one tab-separated line per audio stream; the bitexact flags keep the encoder
// tag free of a version, so the output can be compared exactly.
TEST(Driver, DescribePrintsTheColumnsOfEveryAudioStream) {
    TempDir dir;
    const std::string path = dir.file("two.mka");
    ASSERT_TRUE(ffmpegMake(join(twoSeconds, {"-map", "0:a", "-map", "0:a", "-c:a:0", "ac3", "-ac:a:0", "2",
                                             "-c:a:1", "flac", "-metadata:s:a:1", "language=fre", "-fflags", "+bitexact",
                                             "-flags:a", "+bitexact", path})));
    CommandResult r = runCommand({driverPath(), "describe", path});
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_EQ(r.output,
              "ac3\tstereo\tfltp     32 \t00:00:02.016\t192000\tund\tENCODER:Lavc ac3\t0\t2\t0\n"
              "flac\tmono\ts16      16 \t00:00:02.016\tVBR\tfre\tlanguage:fre\t1\t1\t1\n");

    // A missing file gives a non-zero exit and the box text on standard error.
    r = runCommand({driverPath(), "describe", dir.file("absent.mka")});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.errors.find("Cannot open input file"), std::string::npos) << r.errors;
}

// Standard error carries UTF-8 only: a tag a container holds in GBK shows
// in its own characters in the stream dump.
TEST(SourceList, AGbkTagInTheStreamDumpIsUtf8) {
    TempDir dir;
    const std::string path = dir.file("gbk.flac");
    // The title tag is given as raw bytes, not as UTF-8.
    ASSERT_TRUE(ffmpegMake({"-f", "lavfi", "-i", "sine=duration=1", "-metadata", "title=\xD6\xD0\xCE\xC4", path}));
    const CommandResult r = runCommand({driverPath(), "describe", path});
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    // The dump must show the tag in UTF-8 characters.
    EXPECT_NE(r.errors.find("title           : 中文"), std::string::npos) << r.errors;
    // A round trip from UTF-8 to UTF-16 and back must leave standard error unchanged.
    EXPECT_EQ(utf16ToUtf8(utf8ToUtf16(r.errors)), r.errors);
}

// Raw TrueHD is probed as TrueHD and described as ffprobe does; interleaved with an AC-3 core it
// is probed as TrueHD with a core, named truehd core, with the same layout and 48000 Hz; raw AC-3
// is probed as AC-3.
TEST(SourceList, RawTrueHdIsProbedAndACoreIsNamed) {
    TempDir dir;
    const EncodedStreams encoded = encodeWithFfmpeg(dir.path(), 1.0);
    const std::string withCore = dir.file("film.THD+AC3");
    // interleaveCore combines the TrueHD and AC-3 streams into one file under an unusual
    // extension.
    writeFile(withCore, interleaveCore(readFile(encoded.trueHd), readFile(encoded.ac3)));

    SourceList plain;
    ASSERT_TRUE(plain.open(encoded.trueHd));
    EXPECT_EQ(plain.files[0]->probeKind, ProbeTrueHD);
    ASSERT_EQ(plain.files[0]->streamCount, 1);
    const StreamDescription& d = *plain.files[0]->streams[0]->description();
    expectMatchesFfprobe(d, ffprobeAudioStreams(encoded.trueHd).at(0), ffprobeFormat(encoded.trueHd));

    SourceList cored;
    ASSERT_TRUE(cored.open(withCore));
    EXPECT_EQ(cored.files[0]->probeKind, ProbeTrueHDCore);
    ASSERT_EQ(cored.files[0]->streamCount, 1);
    const StreamDescription& core = *cored.files[0]->streams[0]->description();
    EXPECT_EQ(core.codecText, "truehd core");
    EXPECT_EQ(core.layoutText, d.layoutText);
    EXPECT_EQ(core.sampleRate, 48000);

    SourceList ac3;
    ASSERT_TRUE(ac3.open(encoded.ac3));
    EXPECT_EQ(ac3.files[0]->probeKind, ProbeAc3);
    EXPECT_EQ(ac3.files[0]->streams[0]->description()->codecText, "ac3");
}

namespace {

// A disc whose playlist plays `clips` transport streams of different lengths.
struct Disc {
    TempDir dir;
    std::string playlist;
    std::vector<std::string> clips;
    // Clip i plays for i+1 seconds and holds two AC-3 audio streams in a transport stream, so
    // every clip has a different size. The names are 0000 followed by the number, which gives five
    // digits only up to nine clips.
    explicit Disc(int clipCount, const char* playlistName = "00800.mpls") {
        std::vector<std::string> names;
        for (int i = 1; i <= clipCount; ++i) names.push_back("0000" + std::to_string(i) + ".m2ts");
        const std::string folder = makeDisc(dir.path(), names);
        for (int i = 0; i < clipCount; ++i) {
            clips.push_back(dir.path() + "/Disc/BDMV/STREAM/" + names[i]);
            ffmpegMake({"-f", "lavfi", "-i", "sine=f=440:r=48000:d=" + std::to_string(i + 1), "-map", "0:a",
                        "-map", "0:a", "-c:a", "ac3", "-f", "mpegts", clips.back()});
        }
        playlist = folder + playlistName;
        // The playlist lists the clips from 00001 onward, matching the file names.
        writeFile(playlist, buildMpls(numberedItems(clipCount)));
    }
};

}  // namespace

// The upper-case .MPLS name must still open; files follow the playlist order, and totalBytes is
// the sum of the clip sizes.
TEST(SourceList, PlaylistOpensEveryClipInOrder) {
    Disc disc(3, "00800.MPLS");
    SourceList sources;
    ASSERT_TRUE(sources.open(disc.playlist));
    ASSERT_EQ(sources.fileCount, 3);
    uint64_t total = 0;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(sources.files[i]->path, disc.clips[i]);
        EXPECT_EQ(sources.files[i]->streamCount, 2);
        total += std::filesystem::file_size(disc.clips[i]);
    }
    EXPECT_EQ(sources.totalBytes, total);
    // stream(2, 1) is the second slot of the third file.
    EXPECT_NE(sources.stream(2, 1), nullptr);
}

TEST(SourceList, PlaylistFailsWithAMessageWhenAClipIsMissingOrThereIsNone) {
    {
        Disc disc(3);
        // A junk clip second in the list: the first clip is already open when the second fails,
        // and it stays in the list.
        writeFile(disc.clips[1], std::vector<uint8_t>(1000, 0x11));  // not a transport stream
        RecordingReporter recorder;
        SourceList sources;
        EXPECT_FALSE(sources.open(disc.playlist));
        EXPECT_EQ(sources.fileCount, 1) << "the first clip stays until the list goes";
        ASSERT_EQ(recorder.boxes().size(), 1u);
        EXPECT_EQ(recorder.boxes()[0].text, "Cannot open input file!");
    }
    {
        Disc disc(2);
        // With the clip file gone the playlist reader fails without a box of its own, so the list
        // raises Cannot open playlist.
        std::filesystem::remove(disc.clips[1]);
        RecordingReporter recorder;
        SourceList sources;
        EXPECT_FALSE(sources.open(disc.playlist));
        ASSERT_EQ(recorder.boxes().size(), 1u);
        EXPECT_EQ(recorder.boxes()[0].text, "Cannot open playlist!");
    }
    {
        Disc disc(0);
        // A playlist with no items opens but yields no clips, which the list reports with its own
        // box.
        writeFile(disc.playlist, buildMpls(numberedItems(0)));
        RecordingReporter recorder;
        SourceList sources;
        EXPECT_FALSE(sources.open(disc.playlist));
        EXPECT_EQ(sources.fileCount, 0);
        ASSERT_EQ(recorder.boxes().size(), 1u);
        EXPECT_EQ(recorder.boxes()[0].text, "The playlist has no clips!");
    }
    {
        Disc disc(1);
        // 33 items make the reader raise its box; the list adds none of its own.
        MplsLayout many = numberedItems(33);
        writeFile(disc.playlist, buildMpls(many));
        RecordingReporter recorder;
        SourceList sources;
        EXPECT_FALSE(sources.open(disc.playlist));
        ASSERT_EQ(recorder.boxes().size(), 1u) << "the reader's own box only";
        EXPECT_EQ(recorder.boxes()[0].text, "Streams file too!");
    }
}
