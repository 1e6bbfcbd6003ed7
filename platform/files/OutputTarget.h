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
};

class OutputTarget {
public:
    OutputTarget() = default;
    ~OutputTarget();
    OutputTarget(const OutputTarget&) = delete;
    OutputTarget& operator=(const OutputTarget&) = delete;
    OutputTarget(OutputTarget&& other) noexcept;
    OutputTarget& operator=(OutputTarget&& other) noexcept;

    // What a name is resolved for: to be written (a device or FIFO opened
    // now, without waiting for a reader), or only to know its kind.
    enum class Use { Write, KindOnly };

    // Resolves path, following links at its last part as the kernel would
    // (in a sticky folder every user may write, only a link of the user's
    // own or of the folder's owner). False with failure set, naming the
    // path, for a folder, a socket, a FIFO no program reads, a file that
    // may not be written or one in a folder that may not be written.
    bool resolve(const std::string& path, Use use = Use::Write);

    TargetKind kind() const { return kind_; }
    bool isStream() const { return kind_ == TargetKind::Device || kind_ == TargetKind::Fifo; }
    // The folder, open for reading, and the name in it (after links).
    int folder() const { return folder_; }
    const std::string& name() const { return name_; }
    // The name as given, for messages.
    const std::string& shown() const { return shown_; }
    // The file replaced, or the device or FIFO opened.
    const struct stat& found() const { return found_; }
    // A device or FIFO opened for writing (blocking writes); taken by the
    // caller, -1 after.
    int takeStream();
    const std::string& failure() const { return failure_; }

private:
    bool fail(const std::string& why);
    bool openFolder(int from, const std::string& path);
    bool openStream(int at, const std::string& name, bool throughLink);
    bool followLink();
    void reset();

    TargetKind kind_ = TargetKind::NewFile;
    int folder_ = -1;
    int stream_ = -1;
    std::string name_;
    std::string shown_;
    std::string failure_;
    struct stat found_ {};
};
