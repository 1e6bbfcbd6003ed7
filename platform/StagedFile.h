#pragma once
// An output written under a temporary name beside the file it becomes and
// renamed over it only when its run ends: a run that is refused, fails or
// is killed leaves the file that was there as it was, and two runs on one
// name each leave a whole file (the last to end wins). A link at the name
// is followed: the file it leads to is replaced and the link stays; a
// device it leads to is written itself. Every byte goes through the
// descriptor made here, never through the name again.
#include <cstdio>
#include <string>

#include "platform/MadeFile.h"

struct AVIOContext;

class StagedFile {
public:
    // What a temporary name ends with, after "<file name>.~" and six random
    // letters or digits; a file name too long for all of it is cut short.
    static constexpr const char* kSuffix = ".part";

    StagedFile() = default;
    // Removes the temporary file unless it was put in place.
    ~StagedFile() { discard(); }
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    // Moves cannot fail, so a file held never slips out of a container that grows.
    StagedFile(StagedFile&& other) noexcept;
    StagedFile& operator=(StagedFile&& other) noexcept;

    // Makes the temporary file for finalPath, created new (never a file that
    // was there, never through a link); a device at finalPath (or where a
    // link there leads, also a FIFO or pipe) is written itself, as there is
    // no file to keep. Refuses a folder, a FIFO or a socket and a file that
    // may not be written. The descriptor, this file's to close, or -1 with
    // failure() set.
    int create(const std::string& finalPath);
    // Writes path itself, created or emptied, with nothing to put in place:
    // for an output written without a run's staged files.
    int createInPlace(const std::string& path);

    // The writers over the descriptor, made on first use and this file's to
    // close: stdio for the outputs the program writes itself, an
    // AVIOContext for FFmpeg's muxers. Null with failure() set.
    std::FILE* stream();
    AVIOContext* avio();
    int descriptor() const { return fd_; }
    // create, then stream().
    std::FILE* openStream(const std::string& finalPath);

    // Flushes and closes the writers and the descriptor; false, with
    // failure() set, when anything written did not reach the file.
    bool close();
    // close, then puts the file in place when keep is set, else removes it.
    // True when the file is in place, whole.
    bool end(bool keep);
    // close, then renames the temporary file over the file it replaces.
    // False, with failure() set and the temporary file removed, when that
    // could not be done.
    bool commit();
    // Closes and removes the temporary file, if it is still the one made.
    void discard();
    // Whether commit would find what it needs: the temporary file still the
    // one this run made, and a name that can take it (no folder or device
    // there, a folder that may be written). Changes nothing but failure().
    bool canCommit();

    // Where the run writes: the temporary file, or the device itself.
    const std::string& path() const { return path_; }
    const std::string& finalPath() const { return final_; }
    // Why create, close, end or commit failed, naming the file, for the user.
    const std::string& failure() const { return failure_; }

private:
    int fail(const std::string& why);
    int openDevice(const std::string& path);
    int makeTemporary();

    std::string final_;
    std::string target_;  // the file the temporary file replaces: final_, or where a link there leads
    std::string path_;
    std::string failure_;
    MadeFile temporary_;
    int fd_ = -1;
    std::FILE* stream_ = nullptr;  // owns fd_ once made
    AVIOContext* avio_ = nullptr;
};
