// Where a transcode's output names lead, as the user meets them from a
// shell: /dev/stdout is the descriptor the run was given, every channel
// file's name is checked as the output's before any audio, and a write that
// fails names the user's file and the reason.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/AudioCheck.h"
#include "support/CoreSplit.h"
#include "support/FileSizeLimit.h"
#include "support/RawStreams.h"
#include "support/TestFiles.h"
#include "support/ToneWav.h"

namespace fs = std::filesystem;

namespace {

constexpr int64_t kFrames = 48000 * 2;

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// bytes [from, from + count) of a file, as a file of its own.
void cutOut(const std::vector<uint8_t>& bytes, size_t from, size_t count, const std::string& path) {
    ASSERT_LE(from + count, bytes.size());
    writeFile(path, std::vector<uint8_t>(bytes.begin() + long(from), bytes.begin() + long(from + count)));
}

class TranscodeOutputNames : public ::testing::Test {
protected:
    void SetUp() override { writeToneWav(dir.file("a.wav"), 48000, {440, 660}, kFrames); }

    // The driver's transcode to the WAV type as a shell line.
    std::string transcodeLine(const std::string& out) const {
        return quoted(driverPath()) + " transcode --type 3 " + quoted(dir.file("a.wav")) + " " + out;
    }

    TempDir dir;
};

// "transcode IN /dev/stdout >> log.txt" appends to log.txt, which keeps its
// earlier lines; with "> file" amid other commands' output the WAV is
// written in place, its header where the WAV starts, and what comes after
// it follows the WAV. Both are what ffmpeg reads back.
TEST_F(TranscodeOutputNames, StandardOutputIsTheDescriptorTheRunWasGiven) {
    const std::vector<uint8_t> earlier = bytesOf("earlier lines\n");
    writeFile(dir.file("log.txt"), earlier);
    const ino_t inode = inodeOf(dir.file("log.txt"));
    // What a pipe gets: the WAV written without going back to its header.
    CommandResult r = runCommand({"sh", "-c", transcodeLine("/dev/stdout") + " | cat > " + quoted(dir.file("piped"))});
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    const std::vector<uint8_t> piped = readFile(dir.file("piped"));
    ASSERT_GT(piped.size(), size_t(kFrames) * 4);

    r = runCommand({"sh", "-c", transcodeLine("/dev/stdout") + " >> " + quoted(dir.file("log.txt"))});
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    std::vector<uint8_t> expected = earlier;
    expected.insert(expected.end(), piped.begin(), piped.end());
    EXPECT_EQ(readFile(dir.file("log.txt")), expected);
    EXPECT_EQ(inodeOf(dir.file("log.txt")), inode) << "the same file, never replaced";

    const std::string placed = dir.file("placed");
    r = runCommand({"sh", "-c", "{ printf before; " + transcodeLine("/dev/fd/1") + "; printf after; } > " + quoted(placed)});
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    const std::vector<uint8_t> all = readFile(placed);
    ASSERT_GT(all.size(), 11u);
    EXPECT_EQ(std::vector<uint8_t>(all.begin(), all.begin() + 6), bytesOf("before"));
    EXPECT_EQ(std::vector<uint8_t>(all.end() - 5, all.end()), bytesOf("after"));
    cutOut(all, 6, all.size() - 11, dir.file("cut.wav"));
    const Decoded decoded = decodeAudio(dir.file("cut.wav"));
    EXPECT_EQ(decoded.channels, 2);
    EXPECT_EQ(decoded.frames(), kFrames);
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"a.wav", "cut.wav", "log.txt", "piped", "placed"}));
}

// Each channel file's name is resolved and checked as the output's: none may
// lead to a device, FIFO or the program's own descriptor, and the run fails
// before any audio reaches one.
TEST_F(TranscodeOutputNames, EveryChannelNameIsCheckedBeforeAnyAudio) {
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
    struct Case {
        const char* what;
        std::function<void()> plant;
        std::string out;
        std::string named;  // the name the failure gives
    };
    const Case cases[] = {
        {"a channel's name is a link to a device",
         [&] { ASSERT_EQ(symlink("/dev/null", dir.file("o_FL.wav").c_str()), 0); }, dir.file("o.wavs"),
         dir.file("o_FL.wav")},
        {"a channel's name is a link to a FIFO with a reader",
         [&] { ASSERT_EQ(symlink(dir.file("fifo").c_str(), dir.file("o_FR.wav").c_str()), 0); }, dir.file("o.wavs"),
         dir.file("o_FR.wav")},
        {"the output is the program's standard output", [] {}, "/dev/stdout", "/dev/stdout"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.plant();
        const int reader = ::open(dir.file("fifo").c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        const CommandResult r =
            runCommand({"sh", "-c", quoted(driverPath()) + " transcode --type 0 " + quoted(dir.file("a.wav")) + " " +
                                        quoted(c.out) + " > " + quoted(dir.file("stdout"))});
        EXPECT_NE(r.exitCode, 0);
        EXPECT_NE(r.errors.find(c.named), std::string::npos) << r.errors;
        uint8_t got[16];
        EXPECT_EQ(::read(reader, got, sizeof got), 0) << "the FIFO's reader got nothing";
        ::close(reader);
        EXPECT_EQ(fs::file_size(dir.file("stdout")), 0u);
        EXPECT_TRUE(fs::is_fifo(dir.file("fifo")));
        for (const char* name : {"o_FL.wav", "o_FR.wav", "stdout"}) fs::remove(dir.file(name));
        EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"a.wav", "fifo"}));
    }
}

// A full disk, on the per-channel type and on the split pass (into its
// temporary file or the split command's output): the message names the
// user's file (or folder) and the reason, never a descriptor of the run's.
TEST_F(TranscodeOutputNames, AWriteThatFailsNamesTheUsersFileAndTheReason) {
    const EncodedStreams streams = encodeWithFfmpeg(dir.path(), 2);
    writeFile(dir.file("in.thd+ac3"), interleaveCore(readFile(streams.trueHd), readFile(streams.ac3)));
    ASSERT_EQ(mkdir(dir.file("out").c_str(), 0755), 0);
    const std::string driver = driverPath();
    const std::string tooLarge = std::strerror(EFBIG);
    struct Case {
        const char* what;
        std::vector<std::string> argv;
        std::string named;
    };
    const Case cases[] = {
        {"per-channel WAVs", {driver, "transcode", "--type", "0", dir.file("a.wav"), dir.file("out/o.wavs")},
         "writing " + dir.file("out/o_FL.wav") + " failed: " + tooLarge},
        {"the split pass of a transcode",
         {driver, "transcode", "--type", "5", dir.file("in.thd+ac3"), dir.file("out/o.thd")},
         "(a temporary file in " + dir.file("out") + ") failed: " + tooLarge},
        {"the split command", {driver, "split", dir.file("in.thd+ac3"), dir.file("out/o.thd")},
         "writing " + dir.file("out/o.thd") + " failed: " + tooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CommandResult r;
        {
            FileSizeLimit full(8192);
            r = runCommand(c.argv);
        }
        EXPECT_NE(r.exitCode, 0);
        EXPECT_NE(r.errors.find(c.named), std::string::npos) << r.errors;
        EXPECT_EQ(r.errors.find("/proc/"), std::string::npos) << r.errors;
        EXPECT_TRUE(filesIn(dir.file("out")).empty());
    }
}

}  // namespace
