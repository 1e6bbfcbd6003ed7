#include "platform/files/OutputSet.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace {

std::string errorText(int error) { return std::strerror(error); }

// A file system without renameat2's flags says so with EINVAL.
bool flagsUnsupported(int error) { return error == EINVAL || error == ENOSYS; }

// The folders a commit changes, each once, in one order for every run so
// that two runs never wait for each other's second lock.
class FolderLocks {
public:
    explicit FolderLocks(std::vector<int> folders) {
        std::vector<std::pair<std::pair<dev_t, ino_t>, int>> keyed;
        for (int fd : folders) {
            struct stat st;
            if (fstat(fd, &st) == 0) keyed.push_back({{st.st_dev, st.st_ino}, fd});
        }
        std::sort(keyed.begin(), keyed.end());
        keyed.erase(std::unique(keyed.begin(), keyed.end(),
                                [](const auto& a, const auto& b) { return a.first == b.first; }),
                    keyed.end());
        for (const auto& k : keyed) folders_.push_back(k.second);
        // A folder opened only to pass through (O_PATH) takes no lock.
        for (int fd : folders_)
            while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {}
    }
    ~FolderLocks() {
        for (int fd : folders_) flock(fd, LOCK_UN);
    }
    // 0, or the errno of the first folder that could not be synced.
    int sync() const {
        for (int fd : folders_)
            if (::fsync(fd) != 0 && errno != EBADF && errno != EINVAL) return errno;
        return 0;
    }

private:
    std::vector<int> folders_;
};

}  // namespace

struct OutputSet::Placed {
    enum How { Nothing, New, Exchanged, MovedAside } how = Nothing;
    OutputFile* file = nullptr;
    std::string aside;  // MovedAside: the old file's name meanwhile
};

bool OutputSet::fail(const std::string& why) {
    failure_ = why;
    return false;
}

bool OutputSet::open(const std::vector<std::string>& paths, OutputTarget::Use use) {
    files_.clear();
    failure_.clear();
    for (const std::string& path : paths) {
        files_.push_back(std::make_unique<OutputFile>());
        if (!files_.back()->open(path, use)) {
            failure_ = files_.back()->failure();
            files_.clear();
            return false;
        }
    }
    return true;
}

// Puts one file at its name: exchanged with the file there (which stays
// under the temporary name until the set is in), or renamed where nothing
// is; never over a folder or device put there since the run began.
bool OutputSet::place(OutputFile& file, Placed* placed) {
    placed->file = &file;
    ReplacingFile& ours = *file.replacing();
    const int folder = file.target().folder();
    const std::string& name = file.target().name();
    const std::string& shown = file.target().shown();
    if (!ours.nameBeside(name)) return fail("cannot name the file written for " + shown + ": " + errorText(errno));
    const std::string temporary = ours.temporaryName();
    // A file put in its place meanwhile is neither moved nor deleted.
    if (!ours.isAt(temporary)) {
        ours.temporaryNameTaken();
        return fail(temporary + ", beside " + shown + ", is no longer the file this run wrote");
    }
    for (int tries = 0; tries < 10; ++tries) {
        struct stat there;
        const bool exists = fstatat(folder, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0;
        if (!exists && errno != ENOENT) return fail("cannot reach " + shown + ": " + errorText(errno));
        if (exists && S_ISDIR(there.st_mode)) return fail(shown + " is a folder");
        if (exists && (S_ISCHR(there.st_mode) || S_ISBLK(there.st_mode) || S_ISFIFO(there.st_mode)))
            return fail(shown + " is a device or FIFO");
        int moved;
        if (exists) {
            moved = renameat2(folder, temporary.c_str(), folder, name.c_str(), RENAME_EXCHANGE);
            if (moved == 0) {
                placed->how = Placed::Exchanged;
            } else if (flagsUnsupported(errno)) {
                // No exchange here: the old file goes aside first, and comes back on failure.
                const std::string aside = temporaryNameBeside(folder, name);
                moved = renameat(folder, name.c_str(), folder, aside.c_str());
                if (moved == 0) {
                    moved = renameat(folder, temporary.c_str(), folder, name.c_str());
                    if (moved == 0) {
                        placed->how = Placed::MovedAside;
                        placed->aside = aside;
                    } else {
                        const int error = errno;
                        renameat(folder, aside.c_str(), folder, name.c_str());
                        errno = error;
                    }
                }
            }
        } else {
            moved = renameat2(folder, temporary.c_str(), folder, name.c_str(), RENAME_NOREPLACE);
            // Without the flag a new link cannot replace anything either.
            if (moved != 0 && flagsUnsupported(errno)) {
                moved = linkat(folder, temporary.c_str(), folder, name.c_str(), 0);
                if (moved == 0) unlinkat(folder, temporary.c_str(), 0);
            }
            if (moved == 0) placed->how = Placed::New;
        }
        if (moved == 0) break;
        // Something came or went at the name meanwhile: look again.
        if (errno != EEXIST && errno != ENOENT) return fail("cannot put " + shown + " in place: " + errorText(errno));
    }
    if (placed->how == Placed::Nothing) return fail("cannot put " + shown + " in place: the name keeps changing");
    if (placed->how != Placed::Exchanged) ours.temporaryNameTaken();
    // Only the file this run wrote is reported as the output.
    if (!ours.isAt(name)) return fail(shown + " is no longer the file this run wrote");
    return true;
}

// Puts back what was at the name, as far as the name still holds our file.
void OutputSet::undo(Placed& placed) {
    if (placed.how == Placed::Nothing) return;
    ReplacingFile& ours = *placed.file->replacing();
    const int folder = placed.file->target().folder();
    const std::string& name = placed.file->target().name();
    if (!ours.isAt(name)) return;
    switch (placed.how) {
    case Placed::Exchanged:
        // The old file is under our temporary name: swapped back, ours goes with it.
        if (renameat2(folder, ours.temporaryName().c_str(), folder, name.c_str(), RENAME_EXCHANGE) == 0)
            ours.dropName();
        break;
    case Placed::MovedAside:
        if (unlinkat(folder, name.c_str(), 0) == 0) renameat(folder, placed.aside.c_str(), folder, name.c_str());
        break;
    default: unlinkat(folder, name.c_str(), 0); break;
    }
    placed.how = Placed::Nothing;
}

bool OutputSet::commit() {
    failure_.clear();
    std::vector<int> folders;
    for (auto& file : files_) {
        if (!file->sync()) {
            failure_ = file->failure();
            files_.clear();
            return false;
        }
        if (file->replacing()) folders.push_back(file->target().folder());
    }
    bool placedAll = true;
    std::vector<Placed> placed(files_.size());
    {
        const FolderLocks locks(folders);
        for (size_t i = 0; i < files_.size() && placedAll; ++i)
            if (files_[i]->replacing()) placedAll = place(*files_[i], &placed[i]);
        if (placedAll) {
            if (const int error = locks.sync()) {
                placedAll = fail("cannot write the folder of " + files_[0]->target().shown() +
                                 " to the disk: " + errorText(error));
            }
        }
        if (!placedAll) {
            for (size_t i = placed.size(); i-- > 0;) undo(placed[i]);
        } else {
            // The files replaced, kept so far to be put back, go now.
            for (Placed& p : placed) {
                if (p.how == Placed::Exchanged) {
                    ReplacingFile& ours = *p.file->replacing();
                    unlinkat(p.file->target().folder(), ours.temporaryName().c_str(), 0);
                    ours.temporaryNameTaken();
                } else if (p.how == Placed::MovedAside) {
                    unlinkat(p.file->target().folder(), p.aside.c_str(), 0);
                }
            }
            if (const int error = locks.sync())
                placedAll = fail("cannot write the folder of " + files_[0]->target().shown() + " to the disk: " +
                                 errorText(error));
        }
    }
    files_.clear();
    return placedAll;
}
