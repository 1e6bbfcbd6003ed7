#include "platform/files/OutputSet.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/PathText.h"
#include "platform/Reporter.h"
#include "platform/SameFile.h"
#include "platform/files/CommitCalls.h"
#include "platform/files/CommitLock.h"

namespace calls = commit_calls;

namespace {

std::string errorText(int error) { return std::strerror(error); }

// A file system without renameat2's flags says so with EINVAL.
bool flagsUnsupported(int error) { return error == EINVAL || error == ENOSYS; }
// One that takes no hard links either (vfat, some FUSE ones).
bool linksRefused(int error) { return error == EPERM || error == EOPNOTSUPP || error == ENOSYS; }
// One whose folders cannot be synced: said in the log, not a failure.
bool syncUnsupported(int error) { return error == EINVAL || error == EOPNOTSUPP; }

bool look(int folder, const std::string& name, struct stat* st) {
    return fstatat(folder, name.c_str(), st, AT_SYMLINK_NOFOLLOW) == 0;
}

const char* kindOf(const struct stat& st) {
    if (S_ISDIR(st.st_mode)) return "a folder";
    if (S_ISFIFO(st.st_mode)) return "a FIFO";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
    if (S_ISLNK(st.st_mode)) return "a link";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    return "another file";
}

// A name in folder as a path the user can find, for messages.
std::string pathIn(int folder, const std::string& name) {
    char buffer[PATH_MAX];
    const ssize_t got = ::readlink(descriptorPath(folder).c_str(), buffer, sizeof buffer);
    if (got <= 0 || static_cast<size_t>(got) == sizeof buffer) return name;
    const std::string path(buffer, static_cast<size_t>(got));
    return (path == "/" ? "" : path) + "/" + name;
}

std::string joined(const std::vector<std::string>& parts, const char* between) {
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : between) + part;
    return text;
}

// Puts a file in at a name where there is none: never over one that came meanwhile.
int putNew(int folder, const std::string& temporary, const std::string& name, bool* temporaryLeft) {
    if (calls::renameNoReplace(folder, temporary, name) == 0) return 0;
    if (!flagsUnsupported(errno)) return -1;
    // Without the flag a new link cannot replace anything either.
    if (calls::link(folder, temporary, name) != 0) return -1;
    // Left, it is deleted with the file's other names at the end.
    if (calls::unlink(folder, temporary) != 0) *temporaryLeft = true;
    return 0;
}

// The folders of a set, each once, with a file of the run's in it and the
// output named for it.
struct SetFolder {
    int folder;
    int file;
    std::string shown;
};

}  // namespace

struct OutputSet::Placed {
    enum How {
        Nothing,
        New,        // there was no file at the name
        Exchanged,  // the replaced file is under our temporary name
        Aside,      // the replaced file is under a name of its own (no exchange here)
    } how = Nothing;
    OutputFile* file = nullptr;
    std::string old;         // where the replaced file is until the set is in
    struct stat oldFile {};  // the replaced file, as checked
};

bool OutputSet::fail(const std::string& why) {
    failure_ = why;
    return false;
}

bool OutputSet::open(const std::vector<std::string>& paths, OutputTarget::Use use) {
    files_.clear();
    failure_.clear();
    abandon_ = false;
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
// is; never over a folder or device put there since the run began, and
// what came out of an exchange is the file that was looked at.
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
    bool temporaryLeft = false;
    for (int tries = 0; tries < 10 && placed->how == Placed::Nothing; ++tries) {
        struct stat there;
        int moved;
        if (!look(folder, name, &there)) {
            if (errno != ENOENT) return fail("cannot reach " + shown + ": " + errorText(errno));
            moved = putNew(folder, temporary, name, &temporaryLeft);
            if (moved == 0) placed->how = Placed::New;
        } else {
            if (S_ISDIR(there.st_mode)) return fail(shown + " is a folder");
            if (S_ISCHR(there.st_mode) || S_ISBLK(there.st_mode) || S_ISFIFO(there.st_mode))
                return fail(shown + " is a device or FIFO");
            if (!S_ISREG(there.st_mode)) return fail(shown + " is " + kindOf(there) + " now, not a file");
            moved = calls::exchange(folder, temporary, name);
            if (moved == 0) {
                placed->how = Placed::Exchanged;
                placed->old = temporary;
                struct stat out;
                const bool seen = look(folder, temporary, &out);
                placed->oldFile = seen ? out : there;
                if (seen && sameFile(out, there)) break;
                // Put at the name between the look and the exchange: it goes back, and stays.
                const std::string what = seen ? kindOf(out) : "something";
                if (calls::exchange(folder, temporary, name) != 0)
                    return fail(shown + ": " + what + " was put at its name while this run was putting its file "
                                "there, and could not be put back (" + errorText(errno) + ")");
                placed->how = Placed::Nothing;
                return fail(shown + ": " + what + " was put at its name while this run was putting its file there; "
                            "it was left there");
            }
            if (flagsUnsupported(errno)) {
                moved = putAside(folder, temporary, name, there, placed);
                if (moved != 0 && !failure_.empty()) return false;
            }
        }
        // Something came or went at the name meanwhile: look again.
        if (moved != 0 && errno != EEXIST && errno != ENOENT)
            return fail("cannot put " + shown + " in place: " + errorText(errno));
    }
    if (placed->how == Placed::Nothing) return fail("cannot put " + shown + " in place: the name keeps changing");
    if (placed->how != Placed::Exchanged && !temporaryLeft) ours.temporaryNameTaken();
    // Only the file this run wrote is reported as the output.
    if (!ours.isAt(name)) return fail(shown + " is no longer the file this run wrote");
    return true;
}

// Without an exchange: the replaced file keeps a name of its own (a hard
// link) for the undo, and ours replaces it in one rename, so that the name
// never lacks a file. Where hard links are refused too, the old file is
// moved aside first. 0, or -1 with errno set (failure_ set where that says more).
int OutputSet::putAside(int folder, const std::string& temporary, const std::string& name, const struct stat& there,
                        Placed* placed) {
    const std::string& shown = placed->file->target().shown();
    const std::string aside = temporaryNameBeside(folder, name);
    struct stat kept;
    if (calls::link(folder, name, aside) == 0) {
        if (!look(folder, aside, &kept) || !sameFile(kept, there)) {
            // Another file came at the name after the look: only our extra name of it goes.
            if (calls::unlink(folder, aside) != 0)
                reportLine("%s: a second name of the file put there meanwhile is left as %s: %s\n", shown.c_str(),
                           pathIn(folder, aside).c_str(), std::strerror(errno));
            errno = EEXIST;
            return -1;
        }
        if (calls::rename(folder, temporary, name) != 0) {
            const int error = errno;
            if (calls::unlink(folder, aside) != 0)
                reportLine("%s keeps its old content; a second name of it is left as %s: %s\n", shown.c_str(),
                           pathIn(folder, aside).c_str(), std::strerror(errno));
            errno = error;
            return -1;
        }
    } else if (linksRefused(errno)) {
        // A kill between these two renames leaves the old file only under its aside name.
        if (calls::rename(folder, name, aside) != 0) return -1;
        if (!look(folder, aside, &kept) || !sameFile(kept, there)) {
            const std::string what = look(folder, aside, &kept) ? kindOf(kept) : "something";
            if (calls::rename(folder, aside, name) != 0)
                fail(shown + ": " + what + " was put at its name meanwhile, and is left as " +
                     pathIn(folder, aside) + " (" + errorText(errno) + ")");
            else
                fail(shown + ": " + what + " was put at its name while this run was putting its file there; "
                     "it was left there");
            errno = EBUSY;
            return -1;
        }
        if (calls::rename(folder, temporary, name) != 0) {
            const int error = errno;
            if (calls::rename(folder, aside, name) != 0)
                fail("cannot put " + shown + " in place: " + errorText(error) + "; nor its old content back (" +
                     errorText(errno) + "): there is no file at its name, its old content is kept as " +
                     pathIn(folder, aside));
            errno = error;
            return -1;
        }
    } else {
        return -1;
    }
    placed->how = Placed::Aside;
    placed->old = aside;
    placed->oldFile = there;
    return 0;
}

// Puts back what was at each name, the last placed first. Where that fails,
// which name holds what, for the failure; empty when every name is as before.
std::string OutputSet::undo(std::vector<Placed>& placed) {
    std::vector<std::string> back, notBack;
    for (size_t i = placed.size(); i-- > 0;) {
        Placed& p = placed[i];
        if (p.how == Placed::Nothing) continue;
        ReplacingFile& ours = *p.file->replacing();
        const int folder = p.file->target().folder();
        const std::string& name = p.file->target().name();
        const std::string& shown = p.file->target().shown();
        int error = 0;
        if (!ours.isAt(name)) {
            error = -1;
        } else if (p.how == Placed::Exchanged) {
            // Swapped back, ours goes with its temporary name.
            if (calls::exchange(folder, p.old, name) != 0) error = errno;
            else if (!ours.dropName())
                reportLine("the file written for %s is left as %s: %s\n", shown.c_str(),
                           pathIn(folder, p.old).c_str(), std::strerror(errno));
        } else if (p.how == Placed::Aside) {
            // The old file replaces ours in one step.
            if (calls::rename(folder, p.old, name) != 0) error = errno;
        } else if (calls::unlink(folder, name) != 0) {
            error = errno;
        }
        const std::string reason = error == -1 ? "another program changed it meanwhile" : errorText(error);
        if (error == 0)
            back.push_back(shown);
        else if (p.how == Placed::New)
            notBack.push_back(shown + " holds the new content, where it had none (" + reason + ")");
        else
            notBack.push_back(shown + " holds the new content, its old content is kept as " + pathIn(folder, p.old) +
                              " (" + reason + ")");
        if (error != 0 && p.how == Placed::Exchanged) ours.temporaryNameTaken();
        p.how = Placed::Nothing;
    }
    if (notBack.empty()) return {};
    std::string said = "putting the outputs back failed: " + joined(notBack, "; ");
    if (!back.empty()) said += "; " + joined(back, ", ") + (back.size() == 1 ? " is" : " are") + " as before";
    return said + "; any other output keeps what it had";
}

// Once the set is in, the replaced files go: each only where it is still
// the file that was checked.
void OutputSet::dropOldFiles(std::vector<Placed>& placed) {
    for (Placed& p : placed) {
        if (p.how != Placed::Exchanged && p.how != Placed::Aside) continue;
        const int folder = p.file->target().folder();
        const std::string& shown = p.file->target().shown();
        struct stat now;
        if (look(folder, p.old, &now) && sameFile(now, p.oldFile) && calls::unlink(folder, p.old) != 0)
            reportLine("%s is in place; its old content is left as %s: %s\n", shown.c_str(),
                       pathIn(folder, p.old).c_str(), std::strerror(errno));
        if (p.how == Placed::Exchanged) p.file->replacing()->temporaryNameTaken();
    }
}

bool OutputSet::commit() {
    failure_.clear();
    std::vector<SetFolder> folders;
    for (auto& file : files_) {
        if (!file->sync()) {
            failure_ = file->failure();
            files_.clear();
            return false;
        }
        if (!file->replacing()) continue;
        const int folder = file->target().folder();
        struct stat st, other;
        bool seen = false;
        for (const SetFolder& f : folders)
            seen = seen || (fstat(folder, &st) == 0 && fstat(f.folder, &other) == 0 && sameFile(st, other));
        if (!seen) folders.push_back({folder, file->replacing()->descriptor(), file->target().shown()});
    }
    // 0, or the first folder that could not be written to the disk, named in failed.
    const auto syncFolders = [&](std::string* failed) {
        for (const SetFolder& f : folders) {
            if (calls::syncFolder(f.folder, f.file) == 0) continue;
            const int error = errno;
            if (syncUnsupported(error)) {
                reportLine("the folder of %s could not be synced: %s\n", f.shown.c_str(), std::strerror(error));
                continue;
            }
            *failed = "the folder of " + f.shown;
            return error;
        }
        return 0;
    };
    std::vector<int> folderFds;
    for (const SetFolder& f : folders) folderFds.push_back(f.folder);
    CommitLock lock;
    if (!folders.empty() && !lock.take(folderFds, abandon_)) {
        failure_ = "cannot put " + folders[0].shown + " in place: " + lock.failure() + "; every output keeps what it had";
        files_.clear();
        return false;
    }
    bool placedAll = true;
    std::vector<Placed> placed(files_.size());
    for (size_t i = 0; i < files_.size() && placedAll; ++i)
        if (files_[i]->replacing()) placedAll = place(*files_[i], &placed[i]);
    std::string unsynced;
    int syncError = 0;
    if (placedAll && (syncError = syncFolders(&unsynced)) != 0)
        placedAll = fail("cannot write " + unsynced + " to the disk: " + errorText(syncError));
    if (!placedAll) {
        const std::string undone = undo(placed);
        if (!undone.empty()) failure_ += "; " + undone;
        // Every output had been in place: say that they are no longer.
        else if (syncError) failure_ += "; every output keeps what it had";
    } else {
        dropOldFiles(placed);
        // The outputs are in place and on the disk; only the deletions may not be.
        if (const int error = syncFolders(&unsynced))
            reportLine("the outputs are in place, but %s could not be written to the disk after their old files "
                       "were deleted: %s\n", unsynced.c_str(), std::strerror(error));
    }
    files_.clear();
    return placedAll;
}
