/*
 * Checks MplsPlaylist, the reader of Blu-ray MPLS playlists, against files written by buildMpls
 * into a disc tree made by makeDisc. openPlaylist is the path every test but the driver test
 * takes: it opens a file, captures the notes printed to standard output and the boxes raised
 * meanwhile, and gathers the non-empty clip paths. The cases cover clip order, play-item times,
 * accepted oddities, case-insensitive clip lookup, refusals with their boxes, hostile or randomly
 * damaged bytes, size limits, and the driver's mpls command.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <random>

#include "engine/input/MplsPlaylist.h"
#include "support/MplsBuilder.h"
#include "support/RecordingReporter.h"
#include "support/TestFiles.h"

namespace {

// Everything one open yields: its result, the clip paths found, the notes printed to standard
// output, the boxes, and the item count read after the open.
struct Opened {
    bool ok;
    std::vector<std::string> clips;
    std::string notes;
    std::vector<RecordingReporter::Box> boxes;
    int itemCount;
};

// Uses the caller's reader when one is given, so its play items can be inspected afterwards, or a
// local one otherwise. Standard output is captured around both open and itemCount, so notes
// printed by either land in notes.
Opened openPlaylist(const std::string& path, MplsPlaylist* reader = nullptr) {
    MplsPlaylist local;
    MplsPlaylist& playlist = reader ? *reader : local;
    RecordingReporter recorder;
    testing::internal::CaptureStdout();
    // open runs inside this initializer, before itemCount is read on the next line.
    Opened r{playlist.open(path), {}, "", {}, 0};
    r.itemCount = playlist.itemCount();
    r.notes = testing::internal::GetCapturedStdout();
    r.boxes = recorder.boxes();
    // Only non-empty slots of clipPaths are kept, up to kMaxClips, so an empty string means no
    // clip in that slot.
    for (int i = 0; i < MplsPlaylist::kMaxClips; ++i)
        if (!playlist.clipPaths[i].empty()) r.clips.push_back(playlist.clipPaths[i]);
    return r;
}

// Builds the names 00001 to n with the extension: numberedClips(2) gives 00001.M2TS and
// 00002.M2TS. The 16-byte buffer holds five digits, an extension of up to ten characters and the
// terminator.
std::vector<std::string> numberedClips(int n, const char* extension = ".M2TS") {
    std::vector<std::string> clips;
    for (int i = 1; i <= n; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%05d%s", i, extension);
        clips.push_back(name);
    }
    return clips;
}

}  // namespace

// The names of the two items are swapped, so item 0 plays 00002: the clip list must follow the
// playlist's order, not the order of the file names.
TEST(MplsPlaylist, ListsTheClipsInPlaylistOrder) {
    TempDir dir;
    const std::string playlists = makeDisc(dir.path(), numberedClips(2));
    MplsLayout layout = numberedItems(2);
    std::swap(layout.items[0].name, layout.items[1].name);
    writeFile(playlists + "00800.mpls", buildMpls(layout));
    MplsPlaylist reader;
    Opened r = openPlaylist(playlists + "00800.mpls", &reader);
    EXPECT_TRUE(r.ok);
    const std::string stream = dir.path() + "/Disc/BDMV/STREAM/";
    EXPECT_EQ(r.clips, (std::vector<std::string>{stream + "00002.M2TS", stream + "00001.M2TS"}));
    EXPECT_EQ(reader.itemCount(), 2);
    EXPECT_EQ(r.notes, "");
    EXPECT_TRUE(r.boxes.empty());
    EXPECT_EQ(reader.playItems().items[1].clipName, "00001.M2TS");
    EXPECT_EQ(reader.playItems().items[0].primaryAudioCount, 2);
    EXPECT_EQ(reader.playItems().items[0].streamEntryCount, 4);
    // The total duration text sums both items, written as hours, minutes, seconds and
    // milliseconds.
    EXPECT_EQ(reader.playItems().totalDurationText, "00:00:02.000");
}

// Times are in 45 kHz ticks: an IN of 9000 is 0.2 s, and an OUT of 45000 minus that IN leaves
// 36000 ticks, 0.8 s. With the top bit of IN set the same 0.2 s is expected, so that bit does not
// count toward the time.
TEST(MplsPlaylist, ReadsTimesAndTotals) {
    struct Case {
        uint32_t in, out;
        double inSeconds, durationSeconds;
        const char* text;
    } cases[] = {
        {9000, 45000, 0.2, 0.8, "00:00:00.800"},
        {0x80000000u | 9000, 45000, 0.2, 0.8, "00:00:00.800"},
        {0, 45000u * 3723 + 22500, 0, 3723.5, "01:02:03.500"},
        {45000, 9000, 1.0, -0.8, "-1:-1:-0.800"},  // OUT before IN
        {0, 0x7FFFFFFF, 0, 0x7FFFFFFF / 45000.0, "13:15:21.859"},
    };
    // The third case is 3723.5 s, shown as 01:02:03.500; the last is 0x7FFFFFFF ticks, about
    // 47721.859 s, shown as 13:15:21.859.
    TempDir dir;
    const std::string playlists = makeDisc(dir.path(), numberedClips(1));
    for (const Case& c : cases) {
        // A fresh layout and reader each round, with the same file rewritten, keep one case from
        // carrying into the next.
        MplsLayout layout = numberedItems(1);
        layout.items[0].inTicks = c.in;
        layout.items[0].outTicks = c.out;
        writeFile(playlists + "1.mpls", buildMpls(layout));
        MplsPlaylist reader;
        openPlaylist(playlists + "1.mpls", &reader);
        // ASSERT stops the round before items[0] is read when no item was parsed.
        ASSERT_EQ(reader.itemCount(), 1);
        const MplsPlayItem& item = reader.playItems().items[0];
        EXPECT_DOUBLE_EQ(item.inSeconds, c.inSeconds);
        EXPECT_DOUBLE_EQ(item.durationSeconds, c.durationSeconds);
        EXPECT_EQ(reader.playItems().totalDurationText, c.text);
    }
    // Huge totals still fit the text.
    MplsLayout many = numberedItems(32);
    // Thirty-two items of 0x7FFFFFFF ticks each total about 1527100 s, some 424 hours, so the
    // hours field must grow past two digits.
    for (MplsItem& item : many.items) item.outTicks = 0x7FFFFFFF, item.inTicks = 0, item.name = "00001";
    writeFile(playlists + "2.mpls", buildMpls(many));
    MplsPlaylist reader;
    EXPECT_TRUE(openPlaylist(playlists + "2.mpls", &reader).ok);
    EXPECT_EQ(reader.playItems().totalDurationText.substr(0, 4), "424:");
}

// Each case opens successfully despite an oddity, and the note it prints must match exactly, with
// no box.
TEST(MplsPlaylist, AcceptsOddButReadablePlaylists) {
    struct Case {
        const char* what;
        MplsLayout layout;
        std::vector<std::string> clips;
        const char* notes;
    };
    // The multi-angle item lists two further angle clips, yet only the main clips 00001 and 00002
    // appear in the result.
    MplsLayout multiAngle = numberedItems(2);
    multiAngle.items[0].furtherAngles = {"00009", "00008"};
    MplsLayout version3 = numberedItems(1);
    version3.header = "MPLS0300";
    MplsLayout badTime = numberedItems(1);
    // 0x80000010 read as a signed 32-bit value is -2147483632, the number the note prints; the
    // open still succeeds.
    badTime.items[0].inTicks = 0x80000010u;
    Case cases[] = {
        {"multi-angle", multiAngle, {"00001.M2TS", "00002.M2TS"}, ""},
        {"MPLS0300", version3, {"00001.M2TS"},
         "Invalid header in \"%s\": expected MPLS0100 or MPLS0200, found \"MPLS0300\"."},
        {"no items", numberedItems(0), {}, "Invalid MPLS file (too small): \"%s\"."},
        {"32 items", numberedItems(32), numberedClips(32), ""},
        {"top bit in IN", badTime, {"00001.M2TS"}, "Invalid playlist time in: -2147483632."},
    };
    TempDir dir;
    // All 32 clips exist, so every case that names them resolves; the same path is rewritten for
    // each case.
    const std::string playlists = makeDisc(dir.path(), numberedClips(32));
    const std::string path = playlists + "x.mpls";
    for (Case& c : cases) {
        writeFile(path, buildMpls(c.layout));
        Opened r = openPlaylist(path);
        EXPECT_TRUE(r.ok) << c.what;
        std::vector<std::string> expected;
        for (const std::string& clip : c.clips) expected.push_back(dir.path() + "/Disc/BDMV/STREAM/" + clip);
        EXPECT_EQ(r.clips, expected) << c.what;
        char notes[512];
        // Notes with %s receive the playlist path; snprintf ignores the extra argument for the
        // others, so they are compared as written.
        std::snprintf(notes, sizeof notes, c.notes, path.c_str());
        EXPECT_EQ(r.notes, notes) << c.what;
        EXPECT_TRUE(r.boxes.empty()) << c.what;
    }
}

// The stream folder is lower case and the clip files use mixed case; the result must keep the
// names as they are spelled on disk.
TEST(MplsPlaylist, MatchesClipFilesWithoutRegardToCase) {
    TempDir dir;
    const std::string playlists = makeDisc(dir.path(), {"00001.m2ts", "00002.M2ts"}, "stream");
    MplsLayout layout = numberedItems(2);
    // The second item's codec field is lower case too, so the match ignores case on both the
    // playlist's side and the disk's side.
    layout.items[1].codec = "m2ts";
    writeFile(playlists + "00001.MPLS", buildMpls(layout));
    Opened r = openPlaylist(playlists + "00001.MPLS");
    EXPECT_TRUE(r.ok);
    const std::string stream = dir.path() + "/Disc/BDMV/stream/";
    EXPECT_EQ(r.clips, (std::vector<std::string>{stream + "00001.m2ts", stream + "00002.M2ts"}));
}

// Each case fails with no clips, no items and no notes; some raise exactly one box, with or
// without a beep, and the others raise none.
TEST(MplsPlaylist, RefusesWhatItCannotPlay) {
    TempDir dir;
    const std::string playlists = makeDisc(dir.path(), numberedClips(2));
    // 32 items are accepted elsewhere, so 33 is the first count refused.
    writeFile(playlists + "33.mpls", buildMpls(numberedItems(33)));
    // Only two clip files exist, so the third item of this playlist has no file.
    writeFile(playlists + "missing.mpls", buildMpls(numberedItems(3)));
    // An empty stream folder name leaves this disc without a STREAM folder.
    const std::string noStream = makeDisc(dir.file("bare"), {}, "") + "1.mpls";
    writeFile(noStream, buildMpls(numberedItems(1)));
    // A folder and a FIFO under .mpls names must be refused with a box and no beep, without
    // blocking on the FIFO.
    mkdir((playlists + "folder.mpls").c_str(), 0755);
    mkfifo((playlists + "pipe.mpls").c_str(), 0644);
    writeFile(dir.file("top.mpls"), buildMpls(numberedItems(1)));

    struct Case {
        const char* what;
        std::string path;
        const char* box;
        bool beep;
    } cases[] = {
        {"33 items", playlists + "33.mpls", "Streams file too!", true},
        {"no file", playlists + "none.mpls", "Cannot open input file!", true},
        {"a folder", playlists + "folder.mpls", "Open MPLS file error!", false},
        {"a FIFO", playlists + "pipe.mpls", "Open MPLS file error!", false},
        {"a clip missing", playlists + "missing.mpls", nullptr, false},
        {"no STREAM folder", noStream, nullptr, false},
        {"too few folders", "x.mpls", nullptr, false},
    };
    // x.mpls is written in the working directory, so its path has no parent folders to find STREAM
    // from; it is removed at the end.
    writeFile("x.mpls", buildMpls(numberedItems(1)));
    for (const Case& c : cases) {
        Opened r = openPlaylist(c.path);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_TRUE(r.clips.empty()) << c.what;
        EXPECT_EQ(r.itemCount, 0) << c.what;
        EXPECT_EQ(r.notes, "") << c.what;
        // A null box means the refusal must raise no box at all.
        if (!c.box) {
            EXPECT_TRUE(r.boxes.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(r.boxes.size(), 1u) << c.what;
        EXPECT_EQ(r.boxes[0].text, c.box);
        EXPECT_EQ(r.boxes[0].beep, c.beep);
    }
    std::remove("x.mpls");
}

// Hostile playlists: refused with a note, never a read outside the file.
TEST(MplsPlaylist, RefusesHostileBytes) {
    // Each case must fail with no clips and no box, and the last note printed must be the expected
    // one; other notes may come before it.
    TempDir dir;
    const std::string playlists = makeDisc(dir.path(), numberedClips(3));
    const std::string path = playlists + "h.mpls";
    const char* truncated = "Invalid MPLS file (truncated): \"%s\".";
    const char* badName = "Invalid clip name in \"%s\".";
    struct Case {
        std::string what;
        std::vector<uint8_t> bytes;
        const char* lastNote;
    };
    std::vector<Case> cases;
    const std::vector<uint8_t> good = buildMpls(numberedItems(2));
    // Cuts of a good two-item playlist at several offsets, from empty to 30 bytes short of the
    // end, must all be reported as truncated.
    for (size_t cut : {size_t(0), size_t(7), size_t(12), size_t(60), size_t(89), size_t(95), good.size() - 30})
        cases.push_back({"cut at " + std::to_string(cut), {good.begin(), good.begin() + long(cut)}, truncated});
    // with builds the two-item layout, applies one change to it and serialises the result.
    auto with = [](auto change) {
        MplsLayout layout = numberedItems(2);
        change(layout);
        return buildMpls(layout);
    };
    // Offsets, lengths and counts that point past the end, or are negative when read as signed,
    // must be caught as truncation and not followed.
    cases.push_back({"playlist start past the end", with([](MplsLayout& s) { s.playListStartOverride = 0x7FFFFFFF; }), truncated});
    cases.push_back({"negative playlist start", with([](MplsLayout& s) { s.playListStartOverride = 0xFFFFFFF0; }), truncated});
    cases.push_back({"mark start past the end", with([](MplsLayout& s) { s.markStartOverride = 0x7FFFFFFF; }), truncated});
    cases.push_back({"item length 0xFFFF", with([](MplsLayout& s) { s.items[0].lengthOverride = 0xFFFF; }), truncated});
    cases.push_back({"last item length 0xFFFF", with([](MplsLayout& s) { s.items[1].lengthOverride = 0xFFFF; }), truncated});
    cases.push_back({"angle count 127", with([](MplsLayout& s) { s.items[1].angleCountOverride = 127; }), truncated});
    cases.push_back({"more items than bytes", with([](MplsLayout& s) { s.itemCountOverride = 30; }), truncated});
    // Each name is taken as exactly five bytes, so embedded NULs are kept. The first literal is
    // split after \x00 so the hex escape does not swallow the 00 that follows. 00001 is a valid
    // name, made bad here by the codec M2T/.
    for (const char* name : {"..\x00" "00", "../..", "00/01", "0001\x00", "1234a", "00001"}) {
        std::string n(name, 5);
        // The lambda captures n by reference, which holds because with calls it at once.
        cases.push_back({"name " + n, with([&](MplsLayout& s) { s.items[1].name = n; if (n == "00001") s.items[1].codec = "M2T/"; }), badName});
    }
    for (const Case& c : cases) {
        writeFile(path, c.bytes);
        Opened r = openPlaylist(path);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_TRUE(r.clips.empty()) << c.what;
        EXPECT_TRUE(r.boxes.empty()) << c.what;
        char note[512];
        std::snprintf(note, sizeof note, c.lastNote, path.c_str());
        const std::string notes = r.notes;
        // Checks that notes ends with the expected note.
        EXPECT_TRUE(notes.size() >= std::strlen(note) && notes.compare(notes.size() - std::strlen(note), std::string::npos, note) == 0)
            << c.what << ": " << notes;
    }
}

TEST(MplsPlaylist, NotesAndRefusesOddSizes) {
    TempDir dir;
    const std::string playlists = makeDisc(dir.path(), numberedClips(1));
    std::vector<uint8_t> small = buildMpls(numberedItems(1));
    // Cut to 80 bytes, the file is refused as too small; rfind at position 0 checks that notes
    // begins with that note.
    small.resize(80);
    writeFile(playlists + "small.mpls", small);
    Opened r = openPlaylist(playlists + "small.mpls");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.notes.rfind("Invalid MPLS file (too small): \"" + playlists + "small.mpls\".", 0), 0u) << r.notes;

    std::vector<uint8_t> big = buildMpls(numberedItems(1));
    // One byte over kMaxFileSize is refused as too large, and that note is the only output.
    big.resize(MplsPlaylist::kMaxFileSize + 1);
    writeFile(playlists + "big.mpls", big);
    r = openPlaylist(playlists + "big.mpls");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.notes, "Invalid MPLS file (too large): \"" + playlists + "big.mpls\".");
}

// Runs the built driver as a command: a good playlist prints an empty line, then one clip path per
// line, and exits with 0.
TEST(MplsPlaylist, DriverPrintsClipPaths) {
    TempDir dir;
    const std::string playlists = makeDisc(dir.path(), numberedClips(2));
    writeFile(playlists + "1.mpls", buildMpls(numberedItems(2)));
    MplsLayout v3 = numberedItems(1);
    v3.header = "MPLS0300";
    v3.items[0].name = "0000/";
    writeFile(playlists + "2.mpls", buildMpls(v3));
    CommandResult ok = runCommand({driverPath(), "mpls", playlists + "1.mpls"});
    EXPECT_EQ(ok.exitCode, 0);
    const std::string stream = dir.path() + "/Disc/BDMV/STREAM/";
    EXPECT_EQ(ok.output, "\n" + stream + "00001.M2TS\n" + stream + "00002.M2TS\n");
    // The refused playlist prints both notes back to back, the header note and then the clip-name
    // note, followed by a newline, and exits non-zero.
    CommandResult refused = runCommand({driverPath(), "mpls", playlists + "2.mpls"});
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_EQ(refused.output, "Invalid header in \"" + playlists + "2.mpls\": expected MPLS0100 or MPLS0200, found \"MPLS0300\"."
                              "Invalid clip name in \"" + playlists + "2.mpls\".\n");
}

// Random damage to a good playlist: whatever is read stays inside the file.
TEST(MplsPlaylist, SurvivesMutatedBytes) {
    TempDir dir;
    const std::string playlists = makeDisc(dir.path(), numberedClips(3));
    MplsLayout layout = numberedItems(3);
    layout.items[1].furtherAngles = {"00003"};
    const std::vector<uint8_t> good = buildMpls(layout);
    // A fixed seed makes the 400 rounds the same on every run, so a failing round can be replayed.
    std::mt19937 random(1114);
    for (int round = 0; round < 400; ++round) {
        std::vector<uint8_t> bytes = good;
        // Each round overwrites one to six random bytes, and one round in three also cuts the file
        // to a random shorter length, which can be zero.
        for (int n = 1 + int(random() % 6); n > 0; --n) bytes[random() % bytes.size()] = uint8_t(random());
        if (random() % 3 == 0) bytes.resize(random() % bytes.size());
        writeFile(playlists + "m.mpls", bytes);
        Opened r = openPlaylist(playlists + "m.mpls");
        // Only a successful open is checked, for no more than kMaxClips clips; a failing open only
        // has to return.
        if (r.ok) EXPECT_LE(r.clips.size(), size_t(MplsPlaylist::kMaxClips));
    }
}
