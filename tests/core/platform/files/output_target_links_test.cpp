// Every link on an output's path is looked at before it is followed, as the
// kernel's guard for shared folders would; a name of one of the program's
// own descriptors is that descriptor, written where it stands.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/files/OutputSet.h"
#include "support/TestFiles.h"

namespace {

const std::vector<uint8_t> kOld = {9, 9};
const std::vector<uint8_t> kNew = {'a', 'b', 'c'};
constexpr uid_t kOtherUser = 65534;
constexpr uid_t kThirdUser = 4321;
const std::string kNotFollowed = " is a link of another user in a folder shared by every user: not followed";

void plantLink(const std::string& target, const std::string& link, uid_t owner) {
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0) << link;
    ASSERT_EQ(lchown(link.c_str(), owner, owner), 0) << link;
}

// Writes kNew through a set of one output; the failure, empty when it was written.
std::string writeThrough(const std::string& path, OutputTarget::Use use = OutputTarget::Use::Write) {
    OutputSet set;
    if (!set.open({path}, use)) return set.failure();
    EXPECT_EQ(std::fwrite(kNew.data(), 1, kNew.size(), set[0].stream()), kNew.size());
    return set.commit() ? std::string() : set.failure();
}

// Folders' links as well as the name's, and every link of a chain, not the
// first only: another user's link in a sticky folder every user may write
// is not followed wherever it stands, the user's own and the folder owner's are.
TEST(OutputTargetLinks, EveryLinkOnThePathIsLookedAtBeforeItIsFollowed) {
    if (geteuid() != 0) GTEST_SKIP() << "planting links of other users needs root";
    TempDir dir;
    for (const char* folder : {"shared", "lent", "home", "home/sub"})
        ASSERT_EQ(mkdir(dir.file(folder).c_str(), 0755), 0);
    // Root's shared folder, and one that the third user lends to all.
    ASSERT_EQ(chmod(dir.file("shared").c_str(), 01777), 0);
    ASSERT_EQ(chmod(dir.file("lent").c_str(), 01777), 0);
    ASSERT_EQ(chown(dir.file("lent").c_str(), kThirdUser, kThirdUser), 0);
    ASSERT_EQ(mkfifo(dir.file("home/fifo").c_str(), 0644), 0);
    const int reader = ::open(dir.file("home/fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    struct Case {
        const char* what;
        std::function<void()> plant;
        std::string path;
        std::string refusal;  // what the failure says; empty: written into home/file
    };
    const Case cases[] = {
        {"the user's link to another user's link to a FIFO",
         [&] {
             plantLink(dir.file("home/fifo"), dir.file("shared/relay"), kOtherUser);
             plantLink(dir.file("shared/relay"), dir.file("home/mine"), 0);
         },
         dir.file("home/mine"), dir.file("shared/relay") + kNotFollowed},
        {"another user's link to a folder on the way",
         [&] { plantLink(dir.file("home/sub"), dir.file("shared/dir"), kOtherUser); }, dir.file("shared/dir/o.wav"),
         dir.file("shared/dir") + kNotFollowed},
        {"the same, reached through a folder link of the user's",
         [&] { plantLink(dir.file("shared"), dir.file("home/way"), 0); }, dir.file("home/way/dir/o.wav"),
         dir.file("shared/dir") + kNotFollowed},
        {"the user's own link to the folder owner's",
         [&] {
             plantLink(dir.file("home/file"), dir.file("lent/owners"), kThirdUser);
             plantLink(dir.file("lent/owners"), dir.file("shared/own"), 0);
         },
         dir.file("shared/own"), ""},
        {"a relative chain up and down folders",
         [&] {
             plantLink("../../home/file", dir.file("home/sub/up"), 0);
         },
         dir.file("home/sub/up"), ""},
        {"a link that leads to itself", [&] { plantLink("loop", dir.file("shared/loop"), 0); }, dir.file("shared/loop"),
         "cannot follow the link " + dir.file("shared/loop") + ": Too many levels of symbolic links"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(dir.file("home/file"), kOld);
        c.plant();
        const std::string failure = writeThrough(c.path);
        if (c.refusal.empty()) {
            EXPECT_EQ(failure, "");
            EXPECT_EQ(readFile(dir.file("home/file")), kNew);
            continue;
        }
        EXPECT_NE(failure.find(c.refusal), std::string::npos) << failure;
        EXPECT_NE(failure.find(c.path), std::string::npos) << failure;
        EXPECT_EQ(readFile(dir.file("home/file")), kOld);
    }
    uint8_t got[16];
    EXPECT_EQ(::read(reader, got, sizeof got), 0) << "the FIFO's reader got nothing";
    ::close(reader);
}

// /dev/fd/N, /proc/self/fd/N and a link to one: the descriptor itself. One
// opened to append gets the output at its end, one in place from where it
// stands (a header written last goes at the output's start, not the file's),
// and the file behind it is never replaced.
TEST(OutputTargetLinks, TheProgramsOwnDescriptorsAreWrittenWhereTheyStand) {
    TempDir dir;
    const std::vector<uint8_t> earlier = bytesOf("earlier\n");
    writeFile(dir.file("log.txt"), earlier);
    const ino_t logInode = inodeOf(dir.file("log.txt"));
    const int appended = ::open(dir.file("log.txt").c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(appended, 0);
    const std::string fd = std::to_string(appended);
    ASSERT_EQ(symlink(("/dev/fd/" + fd).c_str(), dir.file("mine").c_str()), 0);
    std::vector<uint8_t> expected = earlier;
    for (const std::string& path : {"/dev/fd/" + fd, "/proc/self/fd/" + fd, dir.file("mine")}) {
        SCOPED_TRACE(path);
        OutputSet set;
        ASSERT_TRUE(set.open({path})) << set.failure();
        EXPECT_EQ(set[0].target().kind(), TargetKind::Descriptor);
        std::FILE* stream = set[0].stream();
        ASSERT_EQ(std::fwrite(kNew.data(), 1, kNew.size(), stream), kNew.size());
        EXPECT_NE(fseeko(stream, 0, SEEK_SET), 0) << "appending, nothing can be written back";
        ASSERT_TRUE(set.commit()) << set.failure();
        expected.insert(expected.end(), kNew.begin(), kNew.end());
        EXPECT_EQ(readFile(dir.file("log.txt")), expected);
    }
    EXPECT_EQ(inodeOf(dir.file("log.txt")), logInode);
    ::close(appended);

    writeFile(dir.file("placed"), earlier);
    const int placed = ::open(dir.file("placed").c_str(), O_RDWR);
    ASSERT_GE(placed, 0);
    ASSERT_EQ(::lseek(placed, 0, SEEK_END), static_cast<off_t>(earlier.size()));
    {
        OutputSet set;
        ASSERT_TRUE(set.open({"/dev/fd/" + std::to_string(placed)})) << set.failure();
        std::FILE* stream = set[0].stream();
        ASSERT_EQ(std::fputs("0123456789", stream), 1);
        ASSERT_EQ(fseeko(stream, 0, SEEK_SET), 0);
        ASSERT_EQ(std::fputs("HD", stream), 1);
        ASSERT_TRUE(set.commit()) << set.failure();
    }
    EXPECT_EQ(readFile(dir.file("placed")), bytesOf("earlier\nHD23456789"));
    EXPECT_EQ(::lseek(placed, 0, SEEK_CUR), static_cast<off_t>(earlier.size() + 10)) << "left after the output";
    ::close(placed);
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"log.txt", "mine", "placed"}));
}

// What cannot be written as asked is refused before anything is written,
// and the failure names it.
TEST(OutputTargetLinks, WhatCannotBeWrittenAsAskedIsRefused) {
    TempDir dir;
    writeFile(dir.file("file"), kOld);
    const int readOnly = ::open(dir.file("file").c_str(), O_RDONLY);
    const int writable = ::open(dir.file("file").c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(readOnly, 0);
    ASSERT_GE(writable, 0);
    ASSERT_EQ(symlink("/dev/null", dir.file("null").c_str()), 0);
    const int closed = dup(readOnly);
    ::close(closed);
    struct Case {
        const char* what;
        std::string path;
        OutputTarget::Use use;
        const char* refusal;
    };
    const Case cases[] = {
        {"a descriptor the program does not have", "/dev/fd/" + std::to_string(closed), OutputTarget::Use::Write,
         ": the program has no descriptor"},
        {"a descriptor open for reading only", "/proc/self/fd/" + std::to_string(readOnly), OutputTarget::Use::Write,
         "is not open for writing"},
        {"a descriptor where only a file may be written", "/dev/fd/" + std::to_string(writable),
         OutputTarget::Use::FileOnly, " is one of the program's own descriptors, where only a file may be written"},
        {"a link to a device where only a file may be written", dir.file("null"), OutputTarget::Use::FileOnly,
         " is a device or FIFO, where only a file may be written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string failure = writeThrough(c.path, c.use);
        EXPECT_NE(failure.find(c.path), std::string::npos) << failure;
        EXPECT_NE(failure.find(c.refusal), std::string::npos) << failure;
    }
    EXPECT_EQ(readFile(dir.file("file")), kOld);
    ::close(readOnly);
    ::close(writable);
}

}  // namespace
