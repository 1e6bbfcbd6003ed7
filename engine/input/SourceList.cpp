/*
 * Opens the inputs of one run: a plain file, or each clip a .mpls playlist names. Each goes
 * through addFile, which counts it in fileCount and totalBytes only when it opened. stream looks
 * up a slot of an open file, and sameStreamInEveryFile checks every later file against the first
 * before clips are joined.
 */
#include "engine/input/SourceList.h"

#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include "engine/common/IInput.h"
#include "engine/input/MplsPlaylist.h"
#include "engine/common/StreamDescription.h"
#include "platform/PathText.h"
#include "platform/Reporter.h"

namespace {

// The clip paths of a playlist; false once the failure has been reported.
bool playlistClips(const std::string& path, std::vector<std::string>& clips) {
    MplsPlaylist playlist;
    // A note from the playlist reader raises no box, so the generic report is added only when open
    // raised none on this thread.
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

// False when the container gives only a channel count and the description
// holds the layout assumed for it.
bool layoutStated(IInput* stream) {
    const AVStream* s = stream->formatContext()->streams[stream->description()->streamNumber];
    return s->codecpar->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC;
}

}  // namespace

bool SourceList::addFile(const std::string& filePath, int rawKind) {
    files.push_back(std::make_unique<SourceFile>());
    // The name is set before open, which keeps a name already set.
    files.back()->name = nameOf ? nameOf(filePath) : filePath;
    // A file that fails stays in files but is left out of fileCount and totalBytes.
    if (!files.back()->open(filePath, rawKind)) return false;
    totalBytes += files.back()->fileBytes;
    ++fileCount;
    return true;
}

bool SourceList::open(const std::string& inputPath, int rawKind) {
    path = inputPath;
    name = nameOf ? nameOf(path) : path;
    if (access(path.c_str(), F_OK) != 0) {
        reportFailure("Cannot open input file", true);
        return false;
    }
    // A given rawKind, or any extension but .mpls in any case, opens the path as one file.
    if (rawKind != -1 || !sameTextIgnoringCase(fileExtension(path), ".mpls")) return addFile(path, rawKind);

    std::vector<std::string> clips;
    if (!playlistClips(path, clips)) return false;
    if (clips.empty()) {
        reportFailure("The playlist has no clips");
        return false;
    }
    for (const std::string& clip : clips) {
        // Clips past maxFiles (32) are left out without a report.
        if (fileCount == maxFiles) break;
        if (!addFile(clip, -1)) return false;
    }
    return true;
}

IInput* SourceList::stream(int index, int slot) const {
    if (index < 0 || index >= fileCount) return nullptr;
    return files[index]->stream(slot);
}

bool SourceList::sameStreamInEveryFile(int slot) const {
    IInput* first = stream(0, slot);
    if (!first) return false;
    const StreamDescription* want = first->description();
    for (int i = 1; i < fileCount; ++i) {
        IInput* clip = stream(i, slot);
        if (!clip) {
            reportFailure("The chosen audio stream is not in " + files[i]->name);
            return false;
        }
        const StreamDescription* d = clip->description();
        // Same count, other speakers would put a channel in another's place.
        const bool bothStateLayout = layoutStated(clip) && layoutStated(first);
        const bool bothStateFormat = d->sampleFormat >= 0 && want->sampleFormat >= 0;
        if (d->channels != want->channels || (bothStateLayout && d->channelLayout != want->channelLayout) ||
            d->sampleRate != want->sampleRate || (bothStateFormat && d->sampleFormat != want->sampleFormat)) {
            // Offset 0: the mismatch is known before any audio is read.
            reportOtherAudioShape(files[i]->name, 0);
            return false;
        }
    }
    return true;
}

void reportOtherAudioShape(const std::string& path, int64_t microseconds) {
    reportFailure("Audio of another layout, rate or sample format in " + path + " at " + timeTextOf(microseconds));
}
