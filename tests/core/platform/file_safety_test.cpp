// Files the program makes, takes back, and opens.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "platform/FfmpegPath.h"
#include "platform/MadeFile.h"
#include "platform/RegularFile.h"
#include "support/TestFiles.h"

namespace {

TEST(MadeFile, TakesBackOnlyTheFileItMade) {
    TempDir dir;
    const std::string path = dir.file("a.bin");
    MadeFile made;
    const int fd = made.create(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_TRUE(made.made());
    MadeFile again;
    EXPECT_LT(again.create(path), 0);  // never an existing file
    EXPECT_FALSE(again.made());
    MadeFile copy = made;
    EXPECT_TRUE(made.remove());
    EXPECT_FALSE(pathExists(path));
    EXPECT_FALSE(made.made());

    // Whatever took the name since is not the file that was made.
    writeFile(path, {1, 2, 3});
    EXPECT_FALSE(copy.remove());
    EXPECT_EQ(readFile(path), (std::vector<uint8_t>{1, 2, 3}));

    MadeFile linked;
    ::close(linked.create(dir.file("b.bin")));
    ASSERT_EQ(std::rename(dir.file("b.bin").c_str(), dir.file("c.bin").c_str()), 0);
    ASSERT_EQ(symlink(dir.file("c.bin").c_str(), dir.file("b.bin").c_str()), 0);
    EXPECT_FALSE(linked.remove());
    EXPECT_TRUE(pathExists(dir.file("b.bin")));
    EXPECT_TRUE(pathExists(dir.file("c.bin")));
}

TEST(MadeFile, AnOutputPathIsMadeOrTakenAsItIsButNeverAFifoOrFolder) {
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0644), 0);
    ASSERT_EQ(symlink("/dev/full", dir.file("device").c_str()), 0);
    writeFile(dir.file("old"), {9});
    struct Case {
        std::string path;
        bool claimed, made;
    } cases[] = {
        {dir.file("new"), true, true},       {dir.file("old"), true, false},
        {dir.file("device"), true, false},   {dir.file("pipe"), false, false},
        {dir.path(), false, false},          {dir.file("none/new"), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        MadeFile made;
        EXPECT_EQ(claimOutputPath(c.path, &made), c.claimed);
        EXPECT_EQ(made.made(), c.made);
        made.remove();
    }
    EXPECT_FALSE(pathExists(dir.file("new")));
    EXPECT_EQ(readFile(dir.file("old")), std::vector<uint8_t>{9});
    EXPECT_TRUE(pathExists("/dev/full"));
}

TEST(RegularFile, OnlyRegularFilesAreOpenedAndNothingWaits) {
    TempDir dir;
    writeFile(dir.file("plain"), {4, 5});
    ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0644), 0);  // no writer: a blocking open would wait forever
    ASSERT_EQ(symlink("/dev/zero", dir.file("zero").c_str()), 0);
    for (const std::string& path : {dir.file("pipe"), dir.file("zero"), dir.path(), dir.file("missing")})
        EXPECT_EQ(openRegularStream(path), nullptr) << path;
    std::FILE* plain = openRegularStream(dir.file("plain"));
    ASSERT_NE(plain, nullptr);
    unsigned char bytes[3] = {};
    EXPECT_EQ(std::fread(bytes, 1, 3, plain), 2u);
    EXPECT_EQ(bytes[1], 5);
    std::fclose(plain);
}

TEST(FfmpegPath, EveryNameIsAFileOnAnAbsolutePath) {
    const std::string here = std::filesystem::current_path().string();
    EXPECT_EQ(ffmpegFileUrl("/a/b.wav"), "file:/a/b.wav");
    EXPECT_EQ(ffmpegFileUrl("file:x.wav"), "file:" + here + "/file:x.wav");
    EXPECT_EQ(ffmpegFileUrl("http://x"), "file:" + here + "/http://x");
}

}  // namespace
