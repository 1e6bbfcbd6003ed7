// Files the program makes, takes back, and opens.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "platform/FfmpegPath.h"
#include "platform/MadeFile.h"
#include "platform/StagedFile.h"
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

// What a run writes takes the output's name only when the run ends; a link
// at the name is followed and stays.
TEST(StagedFile, TheNameChangesOnlyWhenTheFileIsPutInPlace) {
    TempDir dir;
    writeFile(dir.file("old"), {9});
    writeFile(dir.file("target"), {5, 5});
    ASSERT_EQ(symlink(dir.file("target").c_str(), dir.file("link").c_str()), 0);
    ASSERT_EQ(symlink("target", dir.file("relative").c_str()), 0);
    ASSERT_EQ(symlink(dir.file("fresh").c_str(), dir.file("dangling").c_str()), 0);
    ASSERT_EQ(symlink("/dev/null", dir.file("null").c_str()), 0);
    ASSERT_EQ(symlink(dir.path().c_str(), dir.file("folder").c_str()), 0);
    ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0644), 0);
    const bool device = mknod(dir.file("device").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;  // null
    struct Case {
        std::string name;
        std::string replaced;  // the file the run replaces; empty: written into directly
        bool refused;
    } cases[] = {
        {"new", "new", false},           {"old", "old", false},      {"link", "target", false},
        {"relative", "target", false},   {"dangling", "fresh", false}, {"null", "", false},
        {"pipe", "", true},              {"", "", true},             {"none/new", "", true},
        {"folder", "", true},            {"device", "", false},
    };
    for (const Case& c : cases) {
        if (c.name == "device" && !device) continue;  // mknod needs privileges
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        const std::string replaced = dir.file(c.replaced);
        struct stat before {}, link {};
        const bool existed = !c.replaced.empty() && ::lstat(replaced.c_str(), &before) == 0;
        const bool linked = ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
        const std::vector<uint8_t> content = existed ? readFile(replaced) : std::vector<uint8_t>{};
        for (bool keep : {false, true}) {
            StagedFile file;
            std::FILE* stream = file.openStream(path);
            ASSERT_EQ(stream == nullptr, c.refused);
            if (c.refused) {
                EXPECT_NE(file.failure().find(path), std::string::npos) << file.failure();
                break;
            }
            if (!c.replaced.empty()) {
                // Beside the file it replaces, recognisable, and that file not touched yet.
                EXPECT_EQ(file.path().rfind(replaced + ".~", 0), 0u) << file.path();
                EXPECT_EQ(file.path().substr(file.path().size() - 5), ".part");
                struct stat now {};
                EXPECT_EQ(::lstat(replaced.c_str(), &now) == 0, existed);
                if (existed) EXPECT_EQ(now.st_ino, before.st_ino);
            } else {
                EXPECT_EQ(file.path(), path);
            }
            ASSERT_EQ(std::fwrite("abc", 1, 3, stream), 3u);
            EXPECT_EQ(file.end(keep), keep);
            if (linked) EXPECT_TRUE(std::filesystem::is_symlink(path));
            if (c.replaced.empty()) continue;
            if (keep) {
                struct stat now {};
                ASSERT_EQ(::lstat(replaced.c_str(), &now), 0);
                EXPECT_TRUE(S_ISREG(now.st_mode));
                EXPECT_EQ(readFile(path), (std::vector<uint8_t>{'a', 'b', 'c'}));
                if (existed) writeFile(replaced, content);  // for the next link to it
            } else if (existed) {
                struct stat now {};
                ASSERT_EQ(::lstat(replaced.c_str(), &now), 0);
                EXPECT_EQ(now.st_ino, before.st_ino);
                EXPECT_EQ(readFile(replaced), content);
            } else {
                EXPECT_FALSE(pathExists(replaced));
            }
        }
    }
    // Kept or not, no temporary file stays behind.
    for (const std::string& name : filesIn(dir.path())) EXPECT_EQ(name.find(".part"), std::string::npos) << name;
}

// Any name the folder takes, up to its longest, gets a temporary file beside
// it, named after it as far as the folder allows.
TEST(StagedFile, TheLongestNamesAreStaged) {
    TempDir dir;
    const std::string chinese = "\xe9\x9f\xb3";  // three bytes a character
    std::string chinese85;
    for (int i = 0; i < 85; ++i) chinese85 += chinese;
    const std::string names[] = {std::string(243, 'a'), std::string(255, 'b'), chinese85, chinese85.substr(0, 246)};
    for (const std::string& name : names) {
        SCOPED_TRACE(name.size());
        const std::string path = dir.file(name);
        writeFile(path, {9});
        StagedFile file;
        std::FILE* stream = file.openStream(path);
        ASSERT_NE(stream, nullptr) << file.failure();
        const std::string temporary = file.path().substr(dir.path().size() + 1);
        EXPECT_LE(temporary.size(), 255u);
        EXPECT_EQ(temporary.substr(temporary.size() - 5), ".part");
        // Cut at a whole character, the rest of the name as it was.
        const size_t cut = temporary.find(".~", temporary.size() - 13);
        ASSERT_NE(cut, std::string::npos) << temporary;
        EXPECT_EQ(name.compare(0, cut, temporary, 0, cut), 0);
        EXPECT_GE(cut, 240u);
        EXPECT_EQ(cut % (name[0] == 'a' || name[0] == 'b' ? 1 : 3), 0u);
        ASSERT_EQ(std::fwrite("abc", 1, 3, stream), 3u);
        EXPECT_TRUE(file.end(true)) << file.failure();
        EXPECT_EQ(readFile(path), (std::vector<uint8_t>{'a', 'b', 'c'}));
    }
    EXPECT_EQ(filesIn(dir.path()).size(), 4u);
}

TEST(StagedFile, OnlyTheFileItWroteTakesTheName) {
    TempDir dir;
    const std::string path = dir.file("out");

    // Two writers of one name: each leaves a whole file, the last to end wins.
    StagedFile first, second;
    std::FILE* a = first.openStream(path);
    std::FILE* b = second.openStream(path);
    ASSERT_TRUE(a && b);
    EXPECT_NE(first.path(), second.path());
    std::fputs("first", a);
    std::fputs("second", b);
    EXPECT_TRUE(second.end(true));
    EXPECT_TRUE(first.end(true));
    EXPECT_EQ(readFile(path), (std::vector<uint8_t>{'f', 'i', 'r', 's', 't'}));

    // A file put in the temporary file's place is neither moved nor deleted.
    StagedFile third;
    std::FILE* c = third.openStream(path);
    ASSERT_NE(c, nullptr);
    const std::string temporary = third.path();
    ASSERT_EQ(::unlink(temporary.c_str()), 0);
    writeFile(temporary, {1});
    EXPECT_FALSE(third.commit());
    EXPECT_NE(third.failure().find(temporary), std::string::npos) << third.failure();
    EXPECT_EQ(readFile(temporary), std::vector<uint8_t>{1});
    EXPECT_EQ(readFile(path), (std::vector<uint8_t>{'f', 'i', 'r', 's', 't'}));

    // One the user made read-only is not replaced, as it would not be written.
    if (geteuid() != 0) {
        ASSERT_EQ(chmod(path.c_str(), 0444), 0);
        StagedFile readOnly;
        EXPECT_EQ(readOnly.openStream(path), nullptr);
        EXPECT_NE(readOnly.failure().find(path), std::string::npos);
    }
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
