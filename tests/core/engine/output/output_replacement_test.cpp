// Every command that writes an output replaces a file only when its run
// ends: a killed run, a second run on the same name or an output that is
// one of the inputs never cost a file its bytes; a link at the name is
// followed, where the kernel would follow it; a run's outputs go in
// together or not at all.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/AudioCheck.h"
#include "support/EncodeJobFixtures.h"
#include "support/MediaFixtures.h"
#include "support/OtherUser.h"
#include "support/TestFiles.h"
#include "support/ToneWav.h"

namespace fs = std::filesystem;

namespace {

// A driver command writing OUT from the fixture's inputs.
struct Writer {
    const char* what;
    std::function<std::vector<std::string>(const std::string& in, const std::string& out)> argv;
    const char* output;                // the name given as OUT
    std::vector<std::string> written;  // the names of the files it writes
};

std::vector<std::string> with(std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

class OutputReplacement : public ::testing::Test {
protected:
    void SetUp() override {
        writeToneWav(dir.file("a.wav"), 48000, {440, 660}, 48000 * 3);
        writeToneWav(dir.file("b.wav"), 48000, {880, 990}, 48000 * 3);
        rows = writeRowWavs(dir.path(), {0, 1, 2, 3, 4, 5}, 48000 * 2);
    }

    // Commands that write from one stereo WAV.
    std::vector<Writer> stereoWriters() const {
        const std::string driver = driverPath();
        return {
            {"transcode to WAV",
             [=](const std::string& in, const std::string& out) {
                 return std::vector<std::string>{driver, "transcode", "--type", "3", in, out};
             },
             "o.wav", {"o.wav"}},
            {"transcode to per-channel WAVs",
             [=](const std::string& in, const std::string& out) {
                 return std::vector<std::string>{driver, "transcode", "--type", "0", in, out};
             },
             "o.wavs", {"o_FL.wav", "o_FR.wav"}},
            {"dtsenc",
             [=](const std::string& in, const std::string& out) {
                 return std::vector<std::string>{driver, "dtsenc", "1509000", out, in};
             },
             "o.dts", {"o.dts"}},
            {"ac3enc",
             [=](const std::string& in, const std::string& out) {
                 return std::vector<std::string>{driver, "ac3enc", "192", "2", "0", out, in};
             },
             "o.ac3", {"o.ac3"}},
        };
    }

    // Names of temporary files left in the folder.
    std::vector<std::string> temporaryFiles() const { return temporaryFilesIn(dir.path()); }

    TempDir dir;
    std::vector<std::string> rows;
};

TEST_F(OutputReplacement, TwoRunsOnOneOutputEachLeaveAWholeFile) {
    for (const Writer& w : stereoWriters()) {
        SCOPED_TRACE(w.what);
        // What each run writes alone.
        std::vector<std::vector<uint8_t>> alone[2];
        for (int i = 0; i < 2; ++i) {
            const CommandResult r = runCommand(w.argv(dir.file(i ? "b.wav" : "a.wav"), dir.file(w.output)));
            ASSERT_EQ(r.exitCode, 0) << r.errors;
            for (const std::string& name : w.written) alone[i].push_back(readFile(dir.file(name)));
            for (const std::string& name : w.written) fs::remove(dir.file(name));
        }
        ASSERT_NE(alone[0], alone[1]);
        // Ten runs at once where a run writes several files: one run's whole set stays.
        const int runs = w.written.size() > 1 ? 10 : 2;
        for (int round = 0; round < 3; ++round) {
            std::vector<pid_t> started;
            for (int i = 0; i < runs; ++i)
                started.push_back(startCommand(w.argv(dir.file(i % 2 ? "b.wav" : "a.wav"), dir.file(w.output))));
            for (pid_t pid : started) EXPECT_EQ(waitCommand(pid), 0);
            int from = -1;
            for (size_t f = 0; f < w.written.size(); ++f) {
                const std::vector<uint8_t> left = readFile(dir.file(w.written[f]));
                const int run = left == alone[0][f] ? 0 : left == alone[1][f] ? 1 : -1;
                EXPECT_NE(run, -1) << w.written[f] << " mixes runs";
                if (f == 0) from = run;
                EXPECT_EQ(run, from) << w.written[f] << " is of another run than " << w.written[0];
            }
            EXPECT_EQ(filesIn(dir.path()).size(), 2 + rows.size() + w.written.size()) << "nothing but the outputs";
        }
        for (const std::string& name : w.written) fs::remove(dir.file(name));
    }
}

// A link at an output's name leads where the output goes: the file it
// points at takes the new audio, and the link stays.
TEST_F(OutputReplacement, ALinkAtTheOutputNameIsFollowedAndStays) {
    std::vector<Writer> writers = stereoWriters();
    const std::vector<std::string> thdRows = rows;
    writers.push_back({"thdenc",
                       [=](const std::string&, const std::string& out) {
                           return with({driverPath(), "thdenc", "--core", out}, thdRows);
                       },
                       "o.thd", {"o.thd"}});
    ASSERT_EQ(mkdir(dir.file("library").c_str(), 0755), 0);
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.what);
        for (const std::string& name : w.written) {
            writeFile(dir.file("library/" + name), {5, 5, 5});
            ASSERT_EQ(symlink(("library/" + name).c_str(), dir.file(name).c_str()), 0);
        }
        const CommandResult r = runCommand(w.argv(dir.file("a.wav"), dir.file(w.output)));
        EXPECT_EQ(r.exitCode, 0) << r.errors;
        for (const std::string& name : w.written) {
            EXPECT_TRUE(fs::is_symlink(dir.file(name))) << name;
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.file("library/" + name)))) << name;
            EXPECT_EQ(ffprobeAudioStreams(dir.file("library/" + name)).size(), 1u) << name;
            fs::remove(dir.file(name));
            fs::remove(dir.file("library/" + name));
        }
        EXPECT_EQ(filesIn(dir.file("library")), std::vector<std::string>{});
    }
}

// The size of a file the process pid holds without a name in folder, as
// the files a run writes are made; 0 when it holds none.
uint64_t unnamedFileSize(pid_t pid, const std::string& folder) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(fds, error)) {
        std::error_code ignored;
        const std::string to = fs::read_symlink(entry.path(), ignored).string();
        if (to.rfind(folder + "/#", 0) != 0) continue;
        struct stat st {};
        if (::stat(entry.path().c_str(), &st) == 0) return static_cast<uint64_t>(st.st_size);
    }
    return 0;
}

// A run killed in the middle leaves nothing: its files never had a name.
TEST_F(OutputReplacement, AKilledRunLeavesNothing) {
    writeToneWav(dir.file("long.wav"), 48000, {440, 660}, 48000 * 120);
    const std::string driver = driverPath();
    const Writer writers[] = {
        {"transcode to per-channel WAVs, stretched",
         [=](const std::string& in, const std::string& out) {
             return std::vector<std::string>{driver, "transcode", "--type", "0", "--stretch", "25/24", in, out};
         },
         "k.wavs", {"k_FL.wav", "k_FR.wav"}},
        {"dtsenc",
         [=](const std::string& in, const std::string& out) {
             return std::vector<std::string>{driver, "dtsenc", "1509000", out, in};
         },
         "k.dts", {"k.dts"}},
    };
    const std::vector<std::string> before = filesIn(dir.path());
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.what);
        const pid_t pid = startCommand(w.argv(dir.file("long.wav"), dir.file(w.output)));
        ASSERT_GT(pid, 0);
        // Killed once a file of the run holds samples: the run is under way.
        bool underWay = false;
        for (int tries = 0; tries < 60000 && !underWay; ++tries) {
            underWay = unnamedFileSize(pid, dir.path()) > 65536;
            if (!underWay) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        kill(pid, SIGKILL);
        EXPECT_EQ(waitCommand(pid), -1);
        ASSERT_TRUE(underWay) << "no file of the run grew";
        EXPECT_EQ(filesIn(dir.path()), before);
    }
}

// An output that is one of the command's inputs is refused before anything
// is written: the input stays as it was.
TEST_F(OutputReplacement, AnOutputThatIsAnInputIsRefused) {
    const std::string driver = driverPath();
    const std::string stereo = dir.file("a.wav");
    ASSERT_EQ(runCommand({driver, "thdenc", "--core", dir.file("film.thd+ac3"), rows[0], rows[1], rows[2], rows[3],
                          rows[4], rows[5]})
                  .exitCode,
              0);
    ASSERT_EQ(symlink(stereo.c_str(), dir.file("link.wav").c_str()), 0);
    struct Case {
        const char* what;
        std::vector<std::string> argv;
        std::string input;  // the file that must stay
        const char* says = " is one of the inputs";
    } cases[] = {
        {"dtsenc", {driver, "dtsenc", "1509000", stereo, stereo}, stereo},
        {"dtsenc through a link", {driver, "dtsenc", "1509000", dir.file("link.wav"), stereo}, stereo},
        {"dtsenc, one row of six", with({driver, "dtsenc", "1509000", rows[4]}, rows), rows[4]},
        {"ac3enc", {driver, "ac3enc", "192", "2", "0", stereo, stereo}, stereo},
        {"thdenc", with({driver, "thdenc", rows[0]}, rows), rows[0]},
        {"thdenc with the core", with({driver, "thdenc", "--core", rows[5]}, rows), rows[5]},
        {"split", {driver, "split", dir.file("film.thd+ac3"), dir.file("film.thd+ac3")}, dir.file("film.thd+ac3"),
         " is the input"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> before = readFile(c.input);
        const CommandResult r = runCommand(c.argv);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.errors.find(c.says), std::string::npos) << r.errors;
        EXPECT_EQ(readFile(c.input), before);
        EXPECT_TRUE(fs::is_symlink(dir.file("link.wav")));
    }
    EXPECT_EQ(temporaryFiles(), std::vector<std::string>{});
}

// A name that cannot take its output after others took theirs (in a
// shared folder, a file another user owns) puts every earlier one back.
TEST_F(OutputReplacement, AFailedCommitPutsEveryOutputBack) {
    if (!OtherUserArea::available()) GTEST_SKIP() << "needs a file of another user";
    OtherUserArea area;
    const std::string shared = area.file("shared");
    ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    const std::vector<uint8_t> old = {1, 2, 3};
    // The user's own, which it may replace; root's, which the sticky folder keeps from it.
    writeFile(shared + "/o_FL.wav", old);
    ASSERT_EQ(chown((shared + "/o_FL.wav").c_str(), OtherUserArea::kUid, OtherUserArea::kUid), 0);
    writeFile(shared + "/o_FR.wav", old);
    ASSERT_EQ(chmod((shared + "/o_FR.wav").c_str(), 0666), 0);
    const struct stat kept = [&] {
        struct stat st {};
        EXPECT_EQ(::stat((shared + "/o_FL.wav").c_str(), &st), 0);
        return st;
    }();
    fs::copy_file(dir.file("a.wav"), area.file("a.wav"));
    ASSERT_EQ(chmod(area.file("a.wav").c_str(), 0644), 0);
    const CommandResult r = area.run({area.driver(), "transcode", "--type", "0", area.file("a.wav"), shared + "/o.wavs"});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.errors.find("cannot put " + shared + "/o_FR.wav in place"), std::string::npos) << r.errors;
    struct stat now {};
    ASSERT_EQ(::stat((shared + "/o_FL.wav").c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, kept.st_ino) << "the same file, put back";
    EXPECT_EQ(readFile(shared + "/o_FL.wav"), old);
    EXPECT_EQ(readFile(shared + "/o_FR.wav"), old);
    EXPECT_EQ(filesIn(shared), (std::vector<std::string>{"o_FL.wav", "o_FR.wav"}));
}

// As another user: in a shared sticky folder, a link that a third user
// planted is not followed (the user's own file it leads to stays), the
// user's own link is; a file that the user may write, in a folder that it
// may not, is not replaced, and the message says why.
TEST_F(OutputReplacement, AsAnotherUserOnlyWhatItMayReplaceIsReplaced) {
    if (!OtherUserArea::available()) GTEST_SKIP() << "needs a link of another user";
    OtherUserArea area;
    const std::string home = area.ownFolder("home");
    const std::string shared = area.file("shared");
    ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    const std::string closed = area.file("closed");
    ASSERT_EQ(mkdir(closed.c_str(), 0755), 0);
    fs::copy_file(dir.file("a.wav"), area.file("a.wav"));
    ASSERT_EQ(chmod(area.file("a.wav").c_str(), 0644), 0);
    const std::vector<uint8_t> old = {1, 2, 3};
    constexpr uid_t kThirdUser = 4321;
    struct Case {
        const char* what;
        std::vector<std::string> argv;
        std::string name;     // the output's name (a link, or a file in the closed folder)
        std::string file;     // the file that the name leads to
        uid_t linkOwner;      // 0: no link
        const char* refusal;  // null: replaced
    };
    const std::string in = area.file("a.wav"), driver = area.driver();
    const Case cases[] = {
        {"planted link, transcode", {driver, "transcode", "--type", "3", in, shared + "/t.wav"}, shared + "/t.wav",
         home + "/t.wav", kThirdUser, " is a link of another user in a folder shared by every user"},
        {"planted link, per-channel", {driver, "transcode", "--type", "0", in, shared + "/c.wavs"},
         shared + "/c_FL.wav", home + "/c_FL.wav", kThirdUser, " is a link of another user"},
        {"planted link, dtsenc", {driver, "dtsenc", "1509000", shared + "/d.dts", in}, shared + "/d.dts",
         home + "/d.dts", kThirdUser, " is a link of another user"},
        {"own link", {driver, "transcode", "--type", "3", in, shared + "/own.wav"}, shared + "/own.wav",
         home + "/own.wav", OtherUserArea::kUid, nullptr},
        {"writable file in a closed folder", {driver, "transcode", "--type", "3", in, closed + "/x.wav"},
         closed + "/x.wav", closed + "/x.wav", 0, "its folder may not be written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(c.file, old);
        ASSERT_EQ(chown(c.file.c_str(), c.file.rfind(home, 0) == 0 ? OtherUserArea::kUid : 0, 0), 0);
        ASSERT_EQ(chmod(c.file.c_str(), 0666), 0);
        if (c.linkOwner) {
            ASSERT_EQ(symlink(c.file.c_str(), c.name.c_str()), 0);
            ASSERT_EQ(lchown(c.name.c_str(), c.linkOwner, c.linkOwner), 0);
        }
        const CommandResult r = area.run(c.argv);
        if (c.refusal) {
            EXPECT_NE(r.exitCode, 0);
            EXPECT_NE(r.errors.find(c.name), std::string::npos) << r.errors;
            EXPECT_NE(r.errors.find(c.refusal), std::string::npos) << r.errors;
            EXPECT_EQ(readFile(c.file), old);
        } else {
            EXPECT_EQ(r.exitCode, 0) << r.errors;
            EXPECT_EQ(ffprobeAudioStreams(c.file).size(), 1u);
            EXPECT_TRUE(fs::is_symlink(c.name));
        }
    }
    // Nothing else made anywhere.
    EXPECT_EQ(filesIn(shared), (std::vector<std::string>{"c_FL.wav", "d.dts", "own.wav", "t.wav"}));
    EXPECT_EQ(filesIn(closed), std::vector<std::string>{"x.wav"});
}

// Each output is on the disk before it takes its name, and its folder
// after: seen in the system calls of a run.
TEST_F(OutputReplacement, DataIsSyncedBeforeItTakesItsNameAndTheFolderAfter) {
    writeFile(dir.file("o_FL.wav"), {1, 2, 3});  // one name replaced, one new
    const std::string trace = dir.file("trace");
    const CommandResult r = runCommand({"strace", "-f", "-qq", "-o", trace, "-e",
                                        "trace=fsync,fdatasync,renameat2,renameat,rename,linkat", driverPath(),
                                        "transcode", "--type", "0", dir.file("a.wav"), dir.file("o.wavs")});
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    const std::vector<uint8_t> bytes = readFile(trace);
    std::vector<std::string> calls;
    std::string line;
    for (uint8_t b : bytes) {
        if (b != '\n') {
            line += static_cast<char>(b);
            continue;
        }
        // "PID call(...) = result", the PID padded with blanks: the call's name.
        const size_t start = line.find_first_not_of(' ', line.find(' '));
        const size_t end = start == std::string::npos ? start : line.find('(', start);
        if (end != std::string::npos && line.find("= -1") == std::string::npos) {
            const std::string name = line.substr(start, end - start);
            calls.push_back(name == "renameat2" && line.find("o_F") != std::string::npos ? "rename" : name);
        }
        line.clear();
    }
    fs::remove(trace);
    const auto firstRename = std::find(calls.begin(), calls.end(), "rename");
    const auto lastRename = std::find(calls.rbegin(), calls.rend(), "rename");
    ASSERT_NE(firstRename, calls.end()) << r.errors;
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "rename"), 2);
    EXPECT_GE(std::count(calls.begin(), firstRename, "fsync"), 2) << "each file synced before its rename";
    EXPECT_GE(std::count(calls.rbegin(), lastRename, "fsync"), 1) << "the folder synced after";
    EXPECT_EQ(readFile(dir.file("o_FL.wav")).size(), readFile(dir.file("o_FR.wav")).size());
}

// The split command takes the output's name by a rename: never over a
// device, a folder or a FIFO.
TEST_F(OutputReplacement, SplitRenamesOnlyOverAFile) {
    const std::string in = dir.file("film.thd+ac3");
    ASSERT_EQ(runCommand(with({driverPath(), "thdenc", "--core", in}, rows)).exitCode, 0);
    ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0644), 0);
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0755), 0);
    const bool device = mknod(dir.file("device").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;  // null
    for (const char* name : {"device", "pipe", "folder"}) {
        if (std::string(name) == "device" && !device) continue;  // mknod needs privileges
        SCOPED_TRACE(name);
        struct stat before {}, after {};
        ASSERT_EQ(lstat(dir.file(name).c_str(), &before), 0);
        const CommandResult r = runCommand({driverPath(), "split", in, dir.file(name)});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.errors.find(" is not a file"), std::string::npos) << r.errors;
        ASSERT_EQ(lstat(dir.file(name).c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_rdev, before.st_rdev);
    }
    EXPECT_EQ(temporaryFiles(), std::vector<std::string>{});
}

// The split pass writes nothing beside the input: a read-only input folder converts.
TEST_F(OutputReplacement, AReadOnlyInputFolderConverts) {
    // Folder modes do not hold root back: the run goes as another user where it can.
    const bool asOther = OtherUserArea::available();
    OtherUserArea area;
    const std::string disc = area.file("disc");
    ASSERT_EQ(mkdir(disc.c_str(), 0755), 0);
    const std::string in = disc + "/film.thd+ac3";
    ASSERT_EQ(runCommand(with({driverPath(), "thdenc", "--core", in}, rows)).exitCode, 0);
    ASSERT_EQ(runCommand({driverPath(), "split", in, dir.file("film.thd")}).exitCode, 0);
    ASSERT_EQ(chmod(in.c_str(), 0644), 0);
    ASSERT_EQ(chmod(disc.c_str(), 0555), 0);
    const std::string out = asOther ? area.ownFolder("out") : area.path();
    const std::vector<std::string> argv = {area.driver(), "transcode", "--type", "3", in, out + "/o.wav"};
    const CommandResult r = asOther ? area.run(argv) : runCommand(argv);
    ASSERT_EQ(chmod(disc.c_str(), 0755), 0);
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    const Decoded expected = decodeAudio(dir.file("film.thd")), written = decodeAudio(out + "/o.wav");
    ASSERT_GT(expected.frames(), 0);
    EXPECT_TRUE(written.samples == expected.samples);
    EXPECT_EQ(filesIn(disc), std::vector<std::string>{"film.thd+ac3"});
    EXPECT_EQ(temporaryFilesIn(out), std::vector<std::string>{});
}

}  // namespace
