// How a run's outputs take their names: what a replaced file keeps, the
// lock that only the user's own runs take, what every failure says, and
// that only the file the run checked is ever moved away from a name.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/CommitCalls.h"
#include "platform/files/CommitLock.h"
#include "platform/files/OutputSet.h"
#include "support/OtherUser.h"
#include "support/StderrCapture.h"
#include "support/TestFiles.h"
#include "support/ToneWav.h"

namespace fs = std::filesystem;

namespace {

const std::vector<uint8_t> kOld = {9, 9};
const std::string kNew = "new";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The ways a file system lets a commit put files at names.
enum class Means { Exchange, HardLink, MoveAside };
const Means kMeans[] = {Means::Exchange, Means::HardLink, Means::MoveAside};
const char* nameOf(Means m) {
    return m == Means::Exchange ? "exchange" : m == Means::HardLink ? "no exchange" : "no exchange, no hard links";
}

// Fails the calls a file system of that kind lacks, and those the case
// fails, counting each (call, name) so that a case can fail the n-th.
class Faults {
public:
    using Rule = std::function<int(CommitCall, const std::string& name, int nth)>;
    Faults(Means means, Rule rule) {
        commit_calls::setFault([this, means, rule](CommitCall call, const std::string& name) {
            const int nth = ++count_[{call, name}];
            if (means != Means::Exchange && call == CommitCall::Exchange) return EINVAL;
            if (means == Means::MoveAside && call == CommitCall::Link && name.find(".~") != std::string::npos)
                return EPERM;
            return rule ? rule(call, name, nth) : 0;
        });
    }
    ~Faults() { commit_calls::setFault(nullptr); }

private:
    std::map<std::pair<CommitCall, std::string>, int> count_;
};

// A set of two outputs, "a" replacing a file and "b" new, with what the run wrote.
void openPair(const TempDir& dir, OutputSet* set) {
    writeFile(dir.file("a"), kOld);
    ASSERT_TRUE(set->open({dir.file("a"), dir.file("b")})) << set->failure();
    for (size_t i = 0; i < set->size(); ++i) ASSERT_EQ(std::fputs(kNew.c_str(), (*set)[i].stream()), 1);
}

// Every failure says what each name holds after it, whatever the file
// system lets the commit do.
TEST(OutputCommit, EveryFailureSaysWhatEachNameHolds) {
    struct Case {
        const char* what;
        Faults::Rule rule;
        bool committed;
        std::vector<const char*> says;  // in the failure, or in the log when committed
        bool aNew, bNew;                 // which names hold the new content
        bool oldKept;                    // a's old content left under a temporary name
    };
    const Case cases[] = {
        {"the folder cannot be synced once the set is in",
         [](CommitCall c, const std::string&, int nth) { return c == CommitCall::SyncFolder && nth == 1 ? EIO : 0; },
         false, {"cannot write the folder of ", "/a to the disk: Input/output error", "every output keeps what it had"},
         false, false, false},
        {"the folder cannot be synced after the old files went",
         [](CommitCall c, const std::string&, int nth) { return c == CommitCall::SyncFolder && nth == 2 ? EIO : 0; },
         true, {"the outputs are in place, but the folder of ", "Input/output error"}, true, true, false},
        {"the old file cannot be deleted",
         [](CommitCall c, const std::string& name, int) {
             return c == CommitCall::Unlink && name.find(".part") != std::string::npos ? EIO : 0;
         },
         true, {"/a is in place; its old content is left as ", ".part: Input/output error"}, true, true, true},
        {"a's old file cannot be put back",
         [](CommitCall c, const std::string& name, int nth) {
             if (c == CommitCall::SyncFolder) return EIO;
             const bool puttingBack = (c == CommitCall::Exchange || c == CommitCall::Rename) && name == "a" && nth == 2;
             return puttingBack ? EROFS : 0;
         },
         false,
         {"cannot write the folder of ", "putting the outputs back failed: ",
          "/a holds the new content, its old content is kept as ", ".part (Read-only file system)", "/b is as before"},
         true, false, true},
        {"b cannot be taken back",
         [](CommitCall c, const std::string& name, int) {
             return c == CommitCall::SyncFolder || (c == CommitCall::Unlink && name == "b") ? EIO : 0;
         },
         false, {"/b holds the new content, where it had none (Input/output error)", "/a is as before"}, false,
         true, false},
    };
    for (Means means : kMeans) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(nameOf(means)) + ": " + c.what);
            TempDir dir;
            OutputSet set;
            openPair(dir, &set);
            StderrCapture log;
            bool committed;
            {
                Faults faults(means, c.rule);
                committed = set.commit();
            }
            EXPECT_EQ(committed, c.committed) << set.failure();
            const std::string said = c.committed ? log.text() : set.failure();
            for (const char* part : c.says) EXPECT_TRUE(contains(said, part)) << said;
            if (c.committed) {
                EXPECT_EQ(set.failure(), "");
            }
            EXPECT_EQ(readFile(dir.file("a")), c.aNew ? bytesOf(kNew) : kOld);
            EXPECT_EQ(pathExists(dir.file("b")), c.bNew);
            if (c.bNew) {
                EXPECT_EQ(readFile(dir.file("b")), bytesOf(kNew));
            }
            const std::vector<std::string> kept = temporaryFilesIn(dir.path());
            ASSERT_EQ(kept.size(), c.oldKept ? 1u : 0u);
            if (c.oldKept) {
                EXPECT_EQ(readFile(dir.file(kept[0])), kOld);
                EXPECT_TRUE(contains(said, dir.file(kept[0]))) << "the message names where the old file is";
            }
        }
    }
}

// A disk error fails the run wherever the kernel reported it: at the sync
// before the name is taken, or at one on the way, which the kernel does not
// report again at the end.
TEST(OutputCommit, AnOutputTheDiskFailedNeverTakesItsName) {
    const struct {
        const char* when;
        size_t bytes;
    } cases[] = {{"at the end", 3}, {"on the way", 20u << 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        TempDir dir;
        writeFile(dir.file("a"), kOld);
        OutputSet set;
        ASSERT_TRUE(set.open({dir.file("a")})) << set.failure();
        {
            Faults faults(Means::Exchange,
                          [](CommitCall call, const std::string&, int nth) { return call == CommitCall::SyncFile && nth == 1 ? EIO : 0; });
            const std::string block(1u << 20, 'x');
            for (size_t left = c.bytes; left > 0; left -= std::min(left, block.size()))
                ASSERT_EQ(std::fwrite(block.data(), 1, std::min(left, block.size()), set[0].stream()), std::min(left, block.size()));
            EXPECT_FALSE(set.commit());
        }
        EXPECT_EQ(set.failure(), "writing " + dir.file("a") + " to the disk failed: Input/output error");
        EXPECT_EQ(readFile(dir.file("a")), kOld);
        EXPECT_EQ(temporaryFilesIn(dir.path()), std::vector<std::string>{});
    }
}

// Whatever is put at the name just before it is replaced (a folder, a FIFO)
// stays there, and the run fails naming the output; nothing the run did
// not check is moved or deleted.
TEST(OutputCommit, OnlyTheFileThatWasCheckedLeavesTheName) {
    struct Planted {
        const char* what;
        std::function<void(const std::string&)> plant;
        mode_t type;
        const char* says;
    };
    const Planted planted[] = {
        {"folder", [](const std::string& at) { ASSERT_EQ(mkdir(at.c_str(), 0755), 0); }, S_IFDIR, "a folder"},
        {"FIFO", [](const std::string& at) { ASSERT_EQ(mkfifo(at.c_str(), 0644), 0); }, S_IFIFO, "FIFO"},
    };
    for (Means means : kMeans) {
        for (const Planted& p : planted) {
            SCOPED_TRACE(std::string(nameOf(means)) + ": " + p.what);
            TempDir dir;
            OutputSet set;
            writeFile(dir.file("o.wav"), kOld);
            ASSERT_TRUE(set.open({dir.file("o.wav")})) << set.failure();
            ASSERT_EQ(std::fputs(kNew.c_str(), set[0].stream()), 1);
            // Right after the commit looked at the name: the first call that moves a name there.
            bool done = false;
            Faults faults(means, [&](CommitCall c, const std::string& name, int) {
                const bool atName = (c == CommitCall::Exchange && name == "o.wav" && means == Means::Exchange) ||
                                    (c == CommitCall::Link && means != Means::Exchange) ||
                                    (c == CommitCall::Rename && name.find(".part") != std::string::npos);
                if (atName && !done) {
                    done = true;
                    fs::rename(dir.file("o.wav"), dir.file("moved"));
                    p.plant(dir.file("o.wav"));
                }
                return 0;
            });
            EXPECT_FALSE(set.commit());
            EXPECT_TRUE(done);
            EXPECT_TRUE(contains(set.failure(), dir.file("o.wav"))) << set.failure();
            EXPECT_TRUE(contains(set.failure(), p.says)) << set.failure();
            struct stat st {};
            ASSERT_EQ(lstat(dir.file("o.wav").c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & S_IFMT, p.type);
            EXPECT_EQ(readFile(dir.file("moved")), kOld);
            EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"moved", "o.wav"}));
        }
    }
}

// An access ACL blob as the kernel keeps it: version 2, then (tag, perm, id).
std::vector<char> aclOf(const std::vector<std::array<uint32_t, 3>>& entries) {
    std::vector<char> blob(4 + 8 * entries.size());
    const uint32_t version = 2;
    std::memcpy(blob.data(), &version, 4);
    for (size_t i = 0; i < entries.size(); ++i) {
        const uint16_t tag = static_cast<uint16_t>(entries[i][0]), perm = static_cast<uint16_t>(entries[i][1]);
        std::memcpy(blob.data() + 4 + 8 * i, &tag, 2);
        std::memcpy(blob.data() + 6 + 8 * i, &perm, 2);
        std::memcpy(blob.data() + 8 + 8 * i, &entries[i][2], 4);
    }
    return blob;
}

std::vector<char> attributeOf(const std::string& path, const char* name) {
    std::vector<char> value(4096);
    const ssize_t got = lgetxattr(path.c_str(), name, value.data(), value.size());
    value.resize(got < 0 ? 0 : static_cast<size_t>(got));
    return value;
}

// A replaced file keeps the ACL entry that shut a user out, and its own
// attributes, however the new file was made.
TEST(OutputCommit, AReplacedFileKeepsItsAclAndAttributes) {
    if (!OtherUserArea::available()) GTEST_SKIP() << "reading as the user shut out needs another user";
    OtherUserArea area;
    const std::string out = area.file("o.wav");
    constexpr uint32_t kAny = 0xffffffff;
    // Everyone may read, but for the other user.
    const std::vector<char> acl =
        aclOf({{0x01, 6, kAny}, {0x02, 0, OtherUserArea::kUid}, {0x04, 4, kAny}, {0x10, 4, kAny}, {0x20, 4, kAny}});
    const std::string note = "kept";
    for (bool named : {false, true}) {
        SCOPED_TRACE(named ? "under a temporary name" : "without a name");
        ReplacingFile::alwaysNamed(named);
        writeFile(out, kOld);
        ASSERT_EQ(setxattr(out.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0), 0) << strerror(errno);
        ASSERT_EQ(setxattr(out.c_str(), "user.note", note.data(), note.size(), 0), 0) << strerror(errno);
        ASSERT_NE(area.run({"cat", out}).exitCode, 0) << "the ACL shuts the other user out";
        OutputSet set;
        ASSERT_TRUE(set.open({out})) << set.failure();
        ASSERT_EQ(std::fputs(kNew.c_str(), set[0].stream()), 1);
        StderrCapture log;
        ASSERT_TRUE(set.commit()) << set.failure();
        EXPECT_EQ(readFile(out), bytesOf(kNew));
        EXPECT_EQ(attributeOf(out, "system.posix_acl_access"), acl);
        EXPECT_EQ(attributeOf(out, "user.note"), std::vector<char>(note.begin(), note.end()));
        EXPECT_NE(area.run({"cat", out}).exitCode, 0) << "still shut out";
        EXPECT_FALSE(contains(log.text(), "could not keep")) << log.text();
        fs::remove(out);
    }
    ReplacingFile::alwaysNamed(false);
}

// What the run may not set is said in the log, and the run goes on: a
// user may not give a file capabilities.
TEST(OutputCommit, WhatCannotBeKeptIsSaid) {
    if (!OtherUserArea::available()) GTEST_SKIP() << "needs another user";
    OtherUserArea area;
    const std::string home = area.ownFolder("home");
    writeToneWav(area.file("a.wav"), 48000, {440, 660}, 4800);
    ASSERT_EQ(chmod(area.file("a.wav").c_str(), 0644), 0);
    const std::string out = home + "/o.wav";
    writeFile(out, kOld);
    ASSERT_EQ(chown(out.c_str(), OtherUserArea::kUid, OtherUserArea::kUid), 0);
    // Version 2 capabilities: none permitted, none inheritable; still the user's to set never.
    const uint32_t caps[5] = {0x02000000, 0, 0, 0, 0};
    ASSERT_EQ(setxattr(out.c_str(), "security.capability", caps, sizeof caps, 0), 0) << strerror(errno);
    const CommandResult r = area.run({area.driver(), "transcode", "--type", "3", area.file("a.wav"), out});
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_TRUE(contains(r.errors, out + ": the new file could not keep what the old one had: security.capability ("))
        << r.errors;
    EXPECT_NE(readFile(out), kOld);
}

// Another user who holds the output folder's own lock holds nothing up;
// a commit waiting for the user's own other run gives up when asked to.
TEST(OutputCommit, OnlyTheUsersOwnRunsHoldACommitUp) {
    if (!OtherUserArea::available()) GTEST_SKIP() << "needs another user";
    OtherUserArea area;
    const std::string folder = area.file("out");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    {
        const std::string id = std::to_string(OtherUserArea::kUid);
        const pid_t holder = startCommand({"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "flock",
                                           "-x", folder, "sleep", "60"});
        ASSERT_GT(holder, 0);
        // Once the other user holds it.
        const int probe = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
        for (int i = 0; i < 5000 && flock(probe, LOCK_EX | LOCK_NB) == 0; ++i) {
            flock(probe, LOCK_UN);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ::close(probe);
        OutputSet set;
        ASSERT_TRUE(set.open({folder + "/o.wav"})) << set.failure();
        EXPECT_TRUE(set.commit()) << set.failure();
        EXPECT_EQ(waitpid(holder, nullptr, WNOHANG), 0) << "the other user still holds the folder's lock";
        kill(holder, SIGKILL);
        waitCommand(holder);
    }
    // The user's own run in the same folder, as the lock file shows.
    writeFile(folder + "/o.wav", kOld);
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    ASSERT_TRUE(mkdir(CommitLock::lockFolder().c_str(), 0700) == 0 || errno == EEXIST);
    const std::string lockPath = CommitLock::lockFolder() + "/" + CommitLock::lockName(st.st_dev, st.st_ino);
    const int held = ::open(lockPath.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(held, 0) << lockPath;
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    OutputSet set;
    ASSERT_TRUE(set.open({folder + "/o.wav"})) << set.failure();
    bool committed = true;
    std::thread commit([&] { committed = set.commit(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    set.abandonWait();
    commit.join();
    ::close(held);
    EXPECT_FALSE(committed);
    EXPECT_TRUE(contains(set.failure(), folder + "/o.wav")) << set.failure();
    EXPECT_TRUE(contains(set.failure(), "every output keeps what it had")) << set.failure();
    EXPECT_EQ(readFile(folder + "/o.wav"), kOld);
    EXPECT_EQ(filesIn(folder), std::vector<std::string>{"o.wav"});
}

// In a folder the user may write but not read, runs on the same names
// still take them one after the other: each set is one run's.
TEST(OutputCommit, RunsInAFolderThatCannotBeReadLeaveWholeSets) {
    if (!OtherUserArea::available()) GTEST_SKIP() << "folder modes do not hold root back";
    OtherUserArea area;
    const std::string folder = area.ownFolder("drop");
    ASSERT_EQ(chmod(folder.c_str(), 0333), 0);
    for (const char* in : {"a.wav", "b.wav"}) {
        writeToneWav(area.file(in), 48000, in[0] == 'a' ? std::vector<double>{440, 660} : std::vector<double>{880, 990},
                     48000);
        ASSERT_EQ(chmod(area.file(in).c_str(), 0644), 0);
    }
    const auto run = [&](const char* in) {
        return std::vector<std::string>{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", area.driver(),
                                        "transcode", "--type", "0", area.file(in), folder + "/o.wavs"};
    };
    const std::vector<std::string> names = {"o_FL.wav", "o_FR.wav"};
    std::vector<uint8_t> alone[2][2];
    for (int i = 0; i < 2; ++i) {
        const CommandResult r = runCommand(run(i ? "b.wav" : "a.wav"));
        ASSERT_EQ(r.exitCode, 0) << r.errors;
        EXPECT_FALSE(contains(r.errors, "could not be synced")) << r.errors;
        for (int f = 0; f < 2; ++f) alone[i][f] = readFile(folder + "/" + names[f]);
    }
    ASSERT_NE(alone[0][0], alone[1][0]);
    for (int round = 0; round < 2; ++round) {
        std::vector<pid_t> started;
        for (int i = 0; i < 6; ++i) started.push_back(startCommand(run(i % 2 ? "b.wav" : "a.wav")));
        for (pid_t pid : started) EXPECT_EQ(waitCommand(pid), 0);
        const std::vector<uint8_t> left = readFile(folder + "/" + names[0]), right = readFile(folder + "/" + names[1]);
        const int from = left == alone[0][0] ? 0 : left == alone[1][0] ? 1 : -1;
        ASSERT_NE(from, -1) << "o_FL.wav mixes runs";
        EXPECT_EQ(right, alone[from][1]) << "o_FR.wav is of another run than o_FL.wav";
        EXPECT_EQ(filesIn(folder), names) << "nothing but the outputs";
    }
}

}  // namespace
