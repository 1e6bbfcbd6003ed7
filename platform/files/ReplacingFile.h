#pragma once
// The file that takes an output's name when its run ends. It is made
// without a name in the output's folder (O_TMPFILE), so that a run killed
// on the way leaves nothing; where the folder's file system cannot make
// one, under a temporary name beside the output, "<name>.~XXXXXX.part".
// It has the mode, owner and group of the file it replaces (the owner and
// group where the run may give them), its ACL and extended attributes; a
// named one is made owner-only and given its mode after.
#include <string>

class OutputTarget;

class ReplacingFile {
public:
    // What a temporary name ends with, after "<file name>.~" and six random
    // letters or digits; a name too long for the folder is cut short.
    static constexpr const char* kSuffix = ".part";

    ReplacingFile() = default;
    // Takes back its temporary name, where that still names this file.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Makes the file in target's folder for a new file or a file to replace.
    // False with failure set, naming the target.
    bool make(const OutputTarget& target, std::string* failure);
    int descriptor() const { return fd_; }

    // Gives the file a temporary name beside name, if it has none yet, so
    // that a rename can put it in place. False with errno set.
    bool nameBeside(const std::string& name);
    const std::string& temporaryName() const { return temporary_; }
    // The temporary name now names another file: the commit moved ours.
    void temporaryNameTaken() { temporary_.clear(); }
    // Whether name in the folder is this file (a link or another file put
    // in its place is not).
    bool isAt(const std::string& name) const;
    // Deletes its temporary name where that still names this file; false,
    // with errno set, when that fails.
    bool dropName();

    // Tests: files are made under a temporary name, as on a file system
    // that makes none without a name.
    static void alwaysNamed(bool named);

private:
    bool makeNamed(const std::string& beside);

    int folder_ = -1;  // the target's
    int fd_ = -1;
    std::string temporary_;
};

// "<name>.~XXXXXX.part", cut (at a whole UTF-8 character) to what folder's
// file system takes as a name.
std::string temporaryNameBeside(int folder, const std::string& name);
