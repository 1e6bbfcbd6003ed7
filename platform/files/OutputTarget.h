#pragma once
// An output's name, resolved once when its run starts: the folder it goes
// in (held open), its name there and what is there now. Everything the run
// does with the output after goes through this, never through the name.
#include <sys/stat.h>

#include <string>

enum class TargetKind {
    NewFile,        // nothing at the name yet
    FileToReplace,  // a regular file, replaced whole when the run ends
    Device,         // a character or block device, written itself
    Fifo,           // a FIFO or pipe, written itself
    Descriptor,     // one of the program's own (/dev/stdout, /dev/fd/N), written itself where it stands
};

class OutputTarget {
public:
    OutputTarget() = default;
    ~OutputTarget();
    OutputTarget(const OutputTarget&) = delete;
    OutputTarget& operator=(const OutputTarget&) = delete;
    OutputTarget(OutputTarget&& other) noexcept;
    OutputTarget& operator=(OutputTarget&& other) noexcept;

    // What a name is resolved for: to be written (a device, FIFO or
    // descriptor opened now, without waiting for a reader), to be written
    // as a file only (anything else refused, never opened), or only to
    // know its kind.
    enum class Use { Write, FileOnly, KindOnly };

    // Resolves path part by part, following every link on it as the kernel
    // would (in a sticky folder every user may write, only a link of the
    // user's own or of the folder's owner). A name of one of the program's
    // descriptors (/dev/stdout, /dev/fd/N, /proc/self/fd/N) is that
    // descriptor. False with failure set, naming the path (and the link
    // refused), for a folder, a socket, a FIFO no program reads, a file
    // that may not be written or one in a folder that may not be written.
    bool resolve(const std::string& path, Use use = Use::Write);

    TargetKind kind() const { return kind_; }
    // Written itself, never replaced.
    bool isStream() const {
        return kind_ == TargetKind::Device || kind_ == TargetKind::Fifo || kind_ == TargetKind::Descriptor;
    }
    // The folder, open for reading, and the name in it (after links).
    int folder() const { return folder_; }
    const std::string& name() const { return name_; }
    // The name as given, for messages.
    const std::string& shown() const { return shown_; }
    // The folder as the path and its links led to it, for messages.
    std::string folderShown() const { return walked_.empty() ? "." : walked_; }
    // The file replaced, or the device or FIFO opened.
    const struct stat& found() const { return found_; }
    // The device, FIFO or descriptor opened for writing (blocking writes);
    // taken by the caller, -1 after.
    int takeStream();
    const std::string& failure() const { return failure_; }

private:
    bool fail(const std::string& why);
    bool enterFolder(const std::string& name, bool follow);
    bool openStream(const std::string& name, const struct stat& st, bool throughLink, Use use);
    bool openDescriptor(const std::string& name, Use use);
    bool mayFollow(const std::string& link, const struct stat& st);
    bool readLinkText(const std::string& link, const struct stat& st, std::string* text);
    std::string joined(const std::string& name) const;
    bool settle(const struct stat& st, Use use);
    void reset();

    TargetKind kind_ = TargetKind::NewFile;
    int folder_ = -1;
    int stream_ = -1;
    std::string name_;
    std::string shown_;
    std::string walked_;  // the folder reached so far, as a path, for messages
    std::string failure_;
    struct stat found_ {};
};
