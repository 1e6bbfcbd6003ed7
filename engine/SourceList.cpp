#include "engine/SourceList.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/MplsPlaylist.h"
#include "engine/PathText.h"
#include "platform/Reporter.h"

namespace {

// Size of a regular file that can be opened for reading (a FIFO would block
// the demuxer).
bool readableFileSize(const std::string& path, uint64_t& size) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    const bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    if (ok) size = static_cast<uint64_t>(st.st_size);
    return ok;
}

// The clip paths of a playlist; false once the failure has been reported.
bool playlistClips(const std::string& path, std::vector<std::string>& clips) {
    MplsPlaylist playlist;
    const unsigned long boxesBefore = boxesRaisedByThisThread();
    if (!playlist.open(path)) {
        // No STREAM folder, a missing clip or a damaged playlist: the reader
        // only notes these.
        if (boxesRaisedByThisThread() == boxesBefore) reportFailure("Cannot open playlist");
        return false;
    }
    for (int i = 0; i < playlist.itemCount(); ++i) clips.push_back(playlist.clipPaths[i]);
    return true;
}

}  // namespace

bool SourceList::addFile(const std::string& filePath) {
    files.push_back(std::make_unique<SourceFile>());
    uint64_t size = 0;
    if (!readableFileSize(filePath, size)) {
        reportFailure("Cannot open input file");
        return false;
    }
    totalBytes += size;
    if (!files.back()->open(filePath)) return false;
    ++fileCount;
    return true;
}

bool SourceList::open(const std::string& inputPath) {
    path = inputPath;
    if (access(path.c_str(), F_OK) != 0) {
        reportFailure("Cannot open input file", true);
        return false;
    }
    if (!sameTextIgnoringCase(fileExtension(path), ".mpls")) return addFile(path);

    std::vector<std::string> clips;
    if (!playlistClips(path, clips)) return false;
    if (clips.empty()) {
        reportFailure("The playlist has no clips");
        return false;
    }
    for (const std::string& clip : clips) {
        if (fileCount == maxFiles) break;
        if (!addFile(clip)) return false;
    }
    return true;
}

IInput* SourceList::stream(int index, int slot) const {
    if (index < 0 || index >= fileCount) return nullptr;
    IInput* found = files[index]->stream(slot);
    if (!found)
        reportLine("%s has no audio stream in slot %d, skipped\n", files[index]->path.c_str(), slot);
    return found;
}
