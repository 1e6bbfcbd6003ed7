#pragma once
// An output written under a temporary name in its own folder and renamed
// over its final name only when its run ends: a run that is refused, fails
// or is killed leaves the file that was there as it was, two runs on one
// name each leave a whole file (the last to end wins), and a link at the
// name is replaced, never written through.
#include <cstdio>
#include <string>

#include "platform/MadeFile.h"

class StagedFile {
public:
    // What a temporary name ends with, after "<final name>.~" and six
    // random letters or digits.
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
    // was there, never through a link); a device at finalPath is written
    // itself, as there is no file to keep. Refuses a folder, a FIFO or a
    // socket (an output cannot be one) and a file that may not be written.
    // The descriptor for the caller, or -1 with failure() set.
    int create(const std::string& finalPath);
    // create, then the file as a stream for writing; null with failure() set.
    std::FILE* openStream(const std::string& finalPath);
    // Closes stream (when set), then puts the file in place when keep is
    // set, else removes it. True when the file is in place, whole.
    bool end(std::FILE*& stream, bool keep);

    // Renames the temporary file over the final name. False, with failure()
    // set and the temporary file removed, when that could not be done.
    bool commit();
    // Removes the temporary file, if it is still the one made.
    void discard();
    // Whether commit would find what it needs: the temporary file still the
    // one this run made, and a name that can take it (no folder or device
    // there, a folder that may be written). Changes nothing but failure().
    bool canCommit();

    // Where the run writes: the temporary file, or the device itself.
    const std::string& path() const { return path_; }
    const std::string& finalPath() const { return final_; }
    // Why create, end or commit failed, naming the file, for the user.
    const std::string& failure() const { return failure_; }

private:
    int fail(const std::string& why);

    std::string final_;
    std::string path_;
    std::string failure_;
    MadeFile temporary_;
};
