// Every command that writes an output replaces a file only when its run
// ends: a killed run, a second run on the same name or an output that is
// one of the inputs never cost a file its bytes; a link at the name is
// followed.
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
        for (int round = 0; round < 3; ++round) {
            const pid_t a = startCommand(w.argv(dir.file("a.wav"), dir.file(w.output)));
            const pid_t b = startCommand(w.argv(dir.file("b.wav"), dir.file(w.output)));
            EXPECT_EQ(waitCommand(a), 0);
            EXPECT_EQ(waitCommand(b), 0);
            for (size_t f = 0; f < w.written.size(); ++f) {
                const std::vector<uint8_t> left = readFile(dir.file(w.written[f]));
                EXPECT_TRUE(left == alone[0][f] || left == alone[1][f]) << w.written[f] << " mixes both runs";
            }
            EXPECT_EQ(temporaryFiles(), std::vector<std::string>{});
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

// A run killed in the middle leaves its temporary files, recognisable, and
// nothing under the output's names; a channel file cut there still opens.
TEST_F(OutputReplacement, AKilledRunLeavesNoFileUnderAnOutputName) {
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
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.what);
        const pid_t pid = startCommand(w.argv(dir.file("long.wav"), dir.file(w.output)));
        ASSERT_GT(pid, 0);
        // Killed once a temporary file holds samples: the run is under way.
        std::string cut;
        for (int tries = 0; tries < 60000 && cut.empty(); ++tries) {
            for (const std::string& name : temporaryFiles())
                if (fs::file_size(dir.file(name)) > 65536) cut = name;
            if (cut.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        kill(pid, SIGKILL);
        EXPECT_EQ(waitCommand(pid), -1);
        ASSERT_FALSE(cut.empty()) << "no temporary file grew";
        for (const std::string& name : w.written) EXPECT_FALSE(pathExists(dir.file(name))) << name;
        // Named after the file it was to become.
        EXPECT_TRUE(std::any_of(w.written.begin(), w.written.end(),
                                [&](const std::string& name) { return cut.rfind(name + ".~", 0) == 0; }))
            << cut;
        if (w.written.size() > 1) {
            const std::vector<ProbeFields> streams = ffprobeAudioStreams(dir.file(cut));
            ASSERT_EQ(streams.size(), 1u) << cut;
            EXPECT_EQ(streams[0].at("channels"), "1");
            EXPECT_EQ(streams[0].at("sample_rate"), "48000");
            EXPECT_EQ(streams[0].at("codec_name"), "pcm_s16le");
        }
        for (const std::string& name : temporaryFiles()) fs::remove(dir.file(name));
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

// A rename that fails after others went through (a name in a shared folder
// that another user owns) says which outputs already took their names.
TEST_F(OutputReplacement, ARenameThatFailsNamesTheOutputsAlreadyInPlace) {
    if (geteuid() != 0) GTEST_SKIP() << "needs a file of another user";
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("shared").c_str(), 0777), 0);
    ASSERT_EQ(chmod(dir.file("shared").c_str(), 01777), 0);
    const std::vector<uint8_t> old = {1, 2, 3};
    // Ours, replaced; root's, which the sticky folder keeps from us.
    writeFile(dir.file("shared/o_FL.wav"), old);
    ASSERT_EQ(chown(dir.file("shared/o_FL.wav").c_str(), 65534, 65534), 0);
    writeFile(dir.file("shared/o_FR.wav"), old);
    ASSERT_EQ(chmod(dir.file("shared/o_FR.wav").c_str(), 0666), 0);
    ASSERT_EQ(chmod(dir.file("a.wav").c_str(), 0644), 0);
    const CommandResult r = runCommand({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", driverPath(),
                                        "transcode", "--type", "0", dir.file("a.wav"), dir.file("shared/o.wavs")});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.errors.find("already put in place: " + dir.file("shared/o_FL.wav") + "!"), std::string::npos)
        << r.errors;
    EXPECT_EQ(ffprobeAudioStreams(dir.file("shared/o_FL.wav")).size(), 1u);
    EXPECT_EQ(readFile(dir.file("shared/o_FR.wav")), old);
    EXPECT_EQ(filesIn(dir.file("shared")), (std::vector<std::string>{"o_FL.wav", "o_FR.wav"}));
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
    ASSERT_EQ(mkdir(dir.file("disc").c_str(), 0755), 0);
    const std::string in = dir.file("disc/film.thd+ac3");
    ASSERT_EQ(runCommand(with({driverPath(), "thdenc", "--core", in}, rows)).exitCode, 0);
    ASSERT_EQ(runCommand({driverPath(), "split", in, dir.file("film.thd")}).exitCode, 0);
    ASSERT_EQ(chmod(dir.file("disc").c_str(), 0555), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    std::vector<std::string> argv = {driverPath(), "transcode", "--type", "3", in, dir.file("o.wav")};
    // Folder permissions do not hold for root: the run goes as nobody.
    if (geteuid() == 0) argv.insert(argv.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    const CommandResult r = runCommand(argv);
    ASSERT_EQ(chmod(dir.file("disc").c_str(), 0755), 0);
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    const Decoded expected = decodeAudio(dir.file("film.thd")), written = decodeAudio(dir.file("o.wav"));
    ASSERT_GT(expected.frames(), 0);
    EXPECT_TRUE(written.samples == expected.samples);
    EXPECT_EQ(filesIn(dir.file("disc")), std::vector<std::string>{"film.thd+ac3"});
    EXPECT_EQ(temporaryFiles(), std::vector<std::string>{});
}

}  // namespace
