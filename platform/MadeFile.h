#pragma once
// Files a run makes: made new when nothing is there, so that a failed run
// can take back exactly what it made and never touch a file it found.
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
    // Whether path() still names the regular file that was made (not a link
    // or another file put in its place).
    bool inPlace() const;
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
