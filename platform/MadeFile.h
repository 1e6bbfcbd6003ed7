#pragma once
// Files a run writes: made new when nothing is there, so that a failed run
// can take back exactly what it made and never touch a file it found.
#include <cstdio>
#include <string>

// A file this program made. It keeps a descriptor on the file, so that the
// file's identity cannot pass to another one while it is held: a file put
// in its place later is never taken for it. Copies hold the file too.
class MadeFile {
public:
    MadeFile() = default;
    ~MadeFile() { forget(); }
    MadeFile(const MadeFile& other);
    MadeFile& operator=(const MadeFile& other);
    // Moves cannot fail, so a file held never slips out of a container that grows.
    MadeFile(MadeFile&& other) noexcept;
    MadeFile& operator=(MadeFile&& other) noexcept;

    // Creates path for reading and writing only when nothing is there;
    // the descriptor for the caller (or -1, errno set).
    int create(const std::string& path);
    // Deletes the file when it is still the regular file that was made;
    // true when it was deleted. Forgets it either way.
    bool remove();
    // Keeps the file and lets go of it.
    void forget();

    bool made() const { return hold_ >= 0; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    int hold_ = -1;
};

// Makes sure path may be written by a run: creates an empty file when
// nothing is there (held by made), takes an existing file or device as it
// is (made stays empty). False for a folder, a FIFO or a socket, which an
// output cannot be (a FIFO would block the run), or a file not created.
bool claimOutputPath(const std::string& path, MadeFile* made);
// claimOutputPath, then the file opened for writing ("wb"); null when either
// fails, and then nothing it made is left behind.
std::FILE* openOutputStream(const std::string& path, MadeFile* made);
