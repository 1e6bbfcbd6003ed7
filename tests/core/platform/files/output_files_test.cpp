// An output's name resolved once into a target, the file written for it,
// and a run's outputs put in place together or not at all.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/files/OutputSet.h"
#include "support/StderrCapture.h"
#include "support/TestFiles.h"

namespace {

const std::vector<uint8_t> kOld = {9, 9};
const std::vector<uint8_t> kNew = {'a', 'b', 'c'};

struct stat statOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

// What a reader of a FIFO got: everything in it now.
std::vector<uint8_t> drain(int fd) {
    std::vector<uint8_t> got;
    uint8_t buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) got.insert(got.end(), buffer, buffer + n);
    return got;
}

// Each kind of thing an output's name may be, written through a set of one.
TEST(OutputFiles, EveryKindOfTargetIsWrittenOrRefusedAtOnce) {
    TempDir dir;
    const bool root = geteuid() == 0;
    const mode_t mask = umask(0);
    umask(mask);
    int reader = -1;
    struct Case {
        const char* what;
        std::function<void()> plant;        // what is at the name before the run
        std::string name;                   // the output's name
        TargetKind kind;
        const char* refusal;                // a failure that names the output; null: written
        std::function<void()> check;        // after the commit
    };
    const Case cases[] = {
        {"new file", [] {}, "new", TargetKind::NewFile, nullptr,
         [&] {
             EXPECT_EQ(readFile(dir.file("new")), kNew);
             EXPECT_EQ(statOf(dir.file("new")).st_mode & 07777, 0666u & ~mask);
         }},
        {"file to replace keeps its mode, owner and group",
         [&] {
             writeFile(dir.file("kept"), kOld);
             ASSERT_EQ(chmod(dir.file("kept").c_str(), 0640), 0);
             if (root) ASSERT_EQ(chown(dir.file("kept").c_str(), 65534, 65534), 0);
         },
         "kept", TargetKind::FileToReplace, nullptr,
         [&] {
             const struct stat st = statOf(dir.file("kept"));
             EXPECT_EQ(readFile(dir.file("kept")), kNew);
             EXPECT_EQ(st.st_mode & 07777, 0640u);
             if (root) EXPECT_EQ(st.st_uid, 65534u);
             if (root) EXPECT_EQ(st.st_gid, 65534u);
         }},
        {"hard link: replaced by name, the other name keeps the old content",
         [&] {
             writeFile(dir.file("linked"), kOld);
             ASSERT_EQ(link(dir.file("linked").c_str(), dir.file("other").c_str()), 0);
         },
         "linked", TargetKind::FileToReplace, nullptr,
         [&] {
             EXPECT_EQ(readFile(dir.file("linked")), kNew);
             EXPECT_EQ(readFile(dir.file("other")), kOld);
         }},
        {"link to a file: the file is replaced, the link stays",
         [&] {
             ASSERT_EQ(mkdir(dir.file("library").c_str(), 0755), 0);
             writeFile(dir.file("library/song"), kOld);
             ASSERT_EQ(symlink("library/song", dir.file("song").c_str()), 0);
         },
         "song", TargetKind::FileToReplace, nullptr,
         [&] {
             EXPECT_TRUE(std::filesystem::is_symlink(dir.file("song")));
             EXPECT_EQ(readFile(dir.file("library/song")), kNew);
         }},
        {"link to a FIFO with a reader",
         [&] {
             ASSERT_EQ(mkfifo(dir.file("read").c_str(), 0644), 0);
             ASSERT_EQ(symlink(dir.file("read").c_str(), dir.file("to-read").c_str()), 0);
             reader = ::open(dir.file("read").c_str(), O_RDONLY | O_NONBLOCK);
             ASSERT_GE(reader, 0);
         },
         "to-read", TargetKind::Fifo, nullptr,
         [&] {
             EXPECT_EQ(drain(reader), kNew);
             ::close(reader);
             EXPECT_TRUE(std::filesystem::is_symlink(dir.file("to-read")));
         }},
        {"link to a FIFO that nobody reads",
         [&] {
             ASSERT_EQ(mkfifo(dir.file("unread").c_str(), 0644), 0);
             ASSERT_EQ(symlink(dir.file("unread").c_str(), dir.file("to-unread").c_str()), 0);
         },
         "to-unread", TargetKind::Fifo, ": no program reads this pipe", [] {}},
        {"FIFO named itself, with a reader",
         [&] {
             ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
             reader = ::open(dir.file("fifo").c_str(), O_RDONLY | O_NONBLOCK);
             ASSERT_GE(reader, 0);
         },
         "fifo", TargetKind::Fifo, nullptr,
         [&] {
             EXPECT_EQ(drain(reader), kNew);
             ::close(reader);
             EXPECT_TRUE(S_ISFIFO(statOf(dir.file("fifo")).st_mode));
         }},
        {"device", [&] { ASSERT_EQ(symlink("/dev/null", dir.file("null").c_str()), 0); }, "null",
         TargetKind::Device, nullptr, [&] { EXPECT_TRUE(std::filesystem::is_symlink(dir.file("null"))); }},
        {"folder", [&] { ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0755), 0); }, "folder", TargetKind::NewFile,
         " is a folder", [] {}},
        {"a folder that is not there", [] {}, "none/new", TargetKind::NewFile, "none/new", [] {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.plant();
        const std::string path = dir.file(c.name);
        StderrCapture log;
        OutputSet set;
        if (c.refusal) {
            EXPECT_FALSE(set.open({path}));
            EXPECT_NE(set.failure().find(path), std::string::npos) << set.failure();
            EXPECT_NE(set.failure().find(c.refusal), std::string::npos) << set.failure();
            continue;
        }
        ASSERT_TRUE(set.open({path})) << set.failure();
        EXPECT_EQ(set[0].target().kind(), c.kind);
        std::FILE* stream = set[0].stream();
        ASSERT_NE(stream, nullptr);
        ASSERT_EQ(std::fwrite(kNew.data(), 1, kNew.size(), stream), kNew.size());
        ASSERT_TRUE(set.commit()) << set.failure();
        c.check();
        const bool linked = std::string(c.what).rfind("hard link", 0) == 0;
        EXPECT_EQ(log.text().find("other names") != std::string::npos, linked) << log.text();
    }
    // Nothing but what the cases made.
    for (const std::string& name : filesIn(dir.path())) EXPECT_EQ(name.find(".~"), std::string::npos) << name;
}

// A link that another user planted in a folder every user may write (and
// only the sticky bit guards) is not followed: the kernel would not.
TEST(OutputFiles, AnotherUsersLinkInASharedFolderIsNotFollowed) {
    if (geteuid() != 0) GTEST_SKIP() << "planting a link of another user needs root";
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("shared").c_str(), 0777), 0);
    ASSERT_EQ(chmod(dir.file("shared").c_str(), 01777), 0);
    writeFile(dir.file("mine"), kOld);
    ASSERT_EQ(symlink(dir.file("mine").c_str(), dir.file("shared/planted").c_str()), 0);
    ASSERT_EQ(lchown(dir.file("shared/planted").c_str(), 65534, 65534), 0);
    ASSERT_EQ(symlink(dir.file("mine").c_str(), dir.file("shared/own").c_str()), 0);
    OutputSet set;
    EXPECT_FALSE(set.open({dir.file("shared/planted")}));
    EXPECT_NE(set.failure().find(dir.file("shared/planted") + " is a link of another user"), std::string::npos)
        << set.failure();
    EXPECT_EQ(readFile(dir.file("mine")), kOld);
    // The user's own link there is followed.
    ASSERT_TRUE(set.open({dir.file("shared/own")})) << set.failure();
    EXPECT_EQ(set[0].target().kind(), TargetKind::FileToReplace);
}

// Every output of a set goes in, or none: one that cannot take its name
// puts back the ones before it. Both ways of making the files.
TEST(OutputFiles, ASetThatCannotAllBePlacedPutsEveryNameBack) {
    for (bool named : {false, true}) {
        SCOPED_TRACE(named ? "under temporary names" : "without names");
        ReplacingFile::alwaysNamed(named);
        TempDir dir;
        writeFile(dir.file("first"), kOld);
        const ino_t oldInode = statOf(dir.file("first")).st_ino;
        OutputSet set;
        ASSERT_TRUE(set.open({dir.file("first"), dir.file("second"), dir.file("third")})) << set.failure();
        // Until the commit, no name in the folder but the old file (and its temporary files, when named).
        std::vector<std::string> during;
        for (const std::string& name : filesIn(dir.path()))
            if (name.find(".~") == std::string::npos) during.push_back(name);
        EXPECT_EQ(during, std::vector<std::string>{"first"});
        EXPECT_EQ(filesIn(dir.path()).size(), named ? 4u : 1u);
        for (size_t i = 0; i < set.size(); ++i) ASSERT_EQ(std::fputs("new", set[i].stream()), 1);
        // Another program takes the third name meanwhile, with a folder.
        ASSERT_EQ(mkdir(dir.file("third").c_str(), 0755), 0);
        EXPECT_FALSE(set.commit());
        EXPECT_NE(set.failure().find(dir.file("third") + " is a folder"), std::string::npos) << set.failure();
        EXPECT_EQ(statOf(dir.file("first")).st_ino, oldInode);
        EXPECT_EQ(readFile(dir.file("first")), kOld);
        EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"first", "third"}));
    }
    ReplacingFile::alwaysNamed(false);
}

// A file put at the temporary name (where there is one) is never taken
// for the output, and never removed.
TEST(OutputFiles, OnlyTheFileTheRunWroteTakesTheName) {
    ReplacingFile::alwaysNamed(true);
    TempDir dir;
    OutputSet set;
    ASSERT_TRUE(set.open({dir.file("out")})) << set.failure();
    const std::string temporary = set[0].replacing()->temporaryName();
    ASSERT_EQ(::unlink(dir.file(temporary).c_str()), 0);
    writeFile(dir.file(temporary), {1});
    EXPECT_FALSE(set.commit());
    EXPECT_NE(set.failure().find(temporary), std::string::npos) << set.failure();
    EXPECT_FALSE(pathExists(dir.file("out")));
    EXPECT_EQ(readFile(dir.file(temporary)), std::vector<uint8_t>{1});
    ReplacingFile::alwaysNamed(false);
}

// Any name the folder takes, up to its longest, gets a temporary name beside
// it, cut at a whole character to what the folder takes.
TEST(OutputFiles, TheLongestNamesGetATemporaryName) {
    TempDir dir;
    const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    const long longest = fpathconf(folder, _PC_NAME_MAX);
    const std::string chinese = "\xe9\x9f\xb3";  // three bytes a character
    std::string chinese85;
    for (int i = 0; i < 85; ++i) chinese85 += chinese;
    for (const std::string& name : {std::string(243, 'a'), std::string(255, 'b'), chinese85}) {
        SCOPED_TRACE(name.size());
        const std::string temporary = temporaryNameBeside(folder, name);
        EXPECT_LE(static_cast<long>(temporary.size()), longest);
        EXPECT_EQ(temporary.substr(temporary.size() - 5), ".part");
        const size_t cut = temporary.find(".~", temporary.size() - 13);
        ASSERT_NE(cut, std::string::npos) << temporary;
        EXPECT_EQ(name.compare(0, cut, temporary, 0, cut), 0);
        EXPECT_GE(cut, 240u);
        EXPECT_EQ(cut % (name[0] == 'a' || name[0] == 'b' ? 1 : 3), 0u);
        const int fd = ::openat(folder, temporary.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
        EXPECT_GE(fd, 0) << "the folder takes it";
        if (fd >= 0) ::close(fd);
    }
    ::close(folder);
}

// A failed write says what the system said.
TEST(OutputFiles, AWriteThatFailsKeepsItsReason) {
    TempDir dir;
    ASSERT_EQ(symlink("/dev/full", dir.file("full").c_str()), 0);
    OutputSet set;
    ASSERT_TRUE(set.open({dir.file("full")})) << set.failure();
    std::vector<char> block(1 << 20, 1);
    std::fwrite(block.data(), 1, block.size(), set[0].stream());
    EXPECT_FALSE(set.commit());
    EXPECT_NE(set.failure().find("No space left on device"), std::string::npos) << set.failure();
}

}  // namespace
