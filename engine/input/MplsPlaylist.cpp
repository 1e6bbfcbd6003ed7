/*
 * Turns a Blu-ray .mpls playlist into the paths of its clip files. read checks that the path
 * exists, finds the STREAM folder above the playlist and loads at most kMaxFileSize bytes. It then
 * runs readHeader and readPlayItems, in that order. Every field read goes through readBytes, which
 * records Truncated in refusal_ when the field lies out of bounds. read turns refusal_ into a note
 * or a report and looks each clip up in STREAM ignoring case, and open clears all results on
 * failure.
 */
#include "engine/input/MplsPlaylist.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "engine/input/CaseInsensitivePath.h"
#include "platform/PathText.h"
#include "platform/RegularFile.h"
#include "platform/WindowsPathLimit.h"
#include "platform/Reporter.h"

namespace {

// Bytes 82 to 89 hold the first item's in and out times (82 + 4 + 4 = 90), so a smaller file is
// only noted and those two reads are skipped.
constexpr uint64_t kMinFileSize = 90;
// Playlist times count 45 kHz ticks: 90000 ticks is 2.0 seconds.
constexpr double kTicksPerSecond = 45000.0;
// Bit of the flags byte at item offset 12 that puts an angle table before the stream table.
constexpr uint32_t kMultiAngle = 0x10;

// The first count bytes of the file and a zero byte; a short read is noted
// and what arrived is kept.
std::vector<uint8_t> file_get_chars(FILE* file, uint64_t count) {
    // Zero-filled with one extra byte, so a short read leaves zeros where bytes are missing and
    // the buffer always ends in a zero.
    std::vector<uint8_t> bytes(count + 1, 0);
    std::rewind(file);
    const size_t found = std::fread(bytes.data(), 1, count, file);
    if (found != count) {
        std::printf("Wrong number of chars read in file_get_chars(): expected %i, found %i", int(count), int(found));
        std::fflush(stdout);
    }
    return bytes;
}

std::string fileNameWithoutExtension(const std::string& path) {
    const size_t slash = path.rfind('/');
    return withoutExtension(slash == std::string::npos ? path : path.substr(slash + 1));
}

bool isDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// Five ASCII digits and the codec id M2TS: nothing that could leave the folder.
bool validClipName(const uint8_t* name, const uint8_t* codec) {
    for (int i = 0; i < 5; ++i)
        if (!isDigit(name[i])) return false;
    return sameTextIgnoringCase(std::string(reinterpret_cast<const char*>(codec), 4), "M2TS");
}

}  // namespace

void MplsPlaylist::note(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

// Reads count bytes big-endian, so 00 00 01 2C gives 300; count is at most 4, so the value fits,
// and the bound is fileSize_, so the trailing zero byte is never read.
bool MplsPlaylist::readBytes(int64_t offset, int64_t count, uint32_t* value) {
    // An offset past the end, or a negative one from a bad table offset, marks the file truncated
    // and the caller must stop on false.
    if (offset < 0 || uint64_t(offset) + uint64_t(count) > fileSize_) {
        refusal_ = Refusal::Truncated;
        return false;
    }
    uint32_t v = 0;
    for (int64_t i = 0; i < count; ++i) v = v << 8 | fileBytes_[size_t(offset + i)];
    *value = v;
    return true;
}

bool MplsPlaylist::readU8(int64_t offset, uint32_t* value) { return readBytes(offset, 1, value); }
bool MplsPlaylist::readU16(int64_t offset, uint32_t* value) { return readBytes(offset, 2, value); }
bool MplsPlaylist::readU32(int64_t offset, uint32_t* value) { return readBytes(offset, 4, value); }

bool MplsPlaylist::findStreamFolder(const std::string& path, std::string* result) {
    if (windowsPathLength(path) > kMaxPathChars + 1) return false;
    // Drop the file name and the folder holding it, component by component.
    std::vector<std::string> parts;
    // Splits on '/', skipping empty pieces from leading or doubled slashes:
    // "/d/BDMV/PLAYLIST/00001.mpls" gives d, BDMV, PLAYLIST, 00001.mpls.
    for (size_t start = 0; start <= path.size();) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        if (slash > start) parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    if (parts.size() < 3) return false;
    std::string disc = path[0] == '/' ? "/" : "";
    // Keeps all but the last two pieces, so the example gives "/d/BDMV/", where STREAM is looked
    // for; fewer than three pieces leave no folder to search.
    for (size_t i = 0; i + 2 < parts.size(); ++i) disc += parts[i] + "/";
    std::string folder = findIgnoringCase(disc, "STREAM", true);
    if (folder.empty()) return false;
    folder += "/";
    if (!fitsWindowsPath(folder)) return false;
    *result = folder;
    return true;
}

bool MplsPlaylist::open(const std::string& path) {
    if (read(path)) return true;
    // A refused playlist offers no clips, not the ones read before the refusal.
    playItems_.itemCount = 0;
    for (std::string& clip : clipPaths) clip.clear();
    return false;
}

bool MplsPlaylist::read(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        reportFailure("Cannot open input file", true);
        return false;
    }
    ansiPath_ = path;
    playlistName_ = fileNameWithoutExtension(path);
    std::string streamFolder;
    if (!findStreamFolder(path, &streamFolder)) return false;

    const int fd = openRegularFile(path, &fileSize_);
    FILE* file = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    if (!file) {
        if (fd >= 0) ::close(fd);
        reportFailure("Open MPLS file error");
        return false;
    }
    // A too-small file is still parsed: any field it lacks fails readBytes and refuses it as
    // truncated.
    if (fileSize_ < kMinFileSize) note("Invalid MPLS file (too small): \"%s\".", ansiPath_.c_str());
    if (fileSize_ > kMaxFileSize) {
        std::fclose(file);
        note("Invalid MPLS file (too large): \"%s\".", ansiPath_.c_str());
        return false;
    }
    fileBytes_ = file_get_chars(file, fileSize_);
    std::fclose(file);

    // readPlayItems starts from playListStart_, so readHeader must run first; when that offset was
    // unreadable, refusal_ already holds Truncated.
    readHeader();
    if (playListStartRead_) readPlayItems();
    switch (refusal_) {
    case Refusal::None: break;
    case Refusal::TooManyItems:
        reportFailure("Streams file too", true);
        return false;
    case Refusal::Truncated:
        note("Invalid MPLS file (truncated): \"%s\".", ansiPath_.c_str());
        return false;
    case Refusal::BadClipName:
        note("Invalid clip name in \"%s\".", ansiPath_.c_str());
        return false;
    }

    // A clip missing from STREAM, or a path too long, fails without a note of its own; open then
    // clears every clip path.
    for (int i = 0; i < playItems_.itemCount; ++i) {
        clipPaths[i] = findIgnoringCase(streamFolder, playItems_.items[size_t(i)].clipName, false);
        if (clipPaths[i].empty() || !fitsWindowsPath(clipPaths[i])) return false;
    }
    return true;
}

// Header fields: each is noted when odd and read only where the bytes are.
void MplsPlaylist::readHeader() {
    headerText_.assign(reinterpret_cast<const char*>(fileBytes_.data()), size_t(std::min<uint64_t>(fileSize_, 8)));
    if (headerText_ != "MPLS0100" && headerText_ != "MPLS0200")
        note("Invalid header in \"%s\": expected MPLS0100 or MPLS0200, found \"%s\".", ansiPath_.c_str(),
             headerText_.c_str());
    uint32_t v;
    if (readU32(8, &v)) {
        playListStart_ = int32_t(v);
        playListStartRead_ = true;
        if (playListStart_ <= 8) note("Invalid playlists offset: %i.", playListStart_);
    }
    if (readU32(12, &v)) {
        const int32_t marks = int32_t(v);
        if (marks <= 8) note("Invalid chapters offset: %i.", marks);
        markPosition_ = int64_t(marks) + 6;
        if (readU16(int64_t(marks) + 4, &v)) {
            markCount_ = int16_t(v);
            if (markCount_ < 0) note("Invalid chapter count: %i.", markCount_);
        }
    }
    // The first item's times only feed notes: a short file has none to read.
    if (fileSize_ >= kMinFileSize && readU32(82, &v)) {
        firstInTime_ = int32_t(v);
        if (v & 0x80000000u) note("Invalid playlist time in: %i.", firstInTime_);
    }
    if (fileSize_ >= kMinFileSize && readU32(86, &v)) {
        firstOutTime_ = int32_t(v);
        if (v & 0x80000000u) note("Invalid playlist time out: %i.", firstOutTime_);
    }
}

bool MplsPlaylist::readPlayItems() {
    // The item count is 16 bits at playListStart_ + 6 and items begin 4 bytes on: an offset of 58
    // puts the count at 64 and the first item at 68.
    cursor_ = int64_t(playListStart_) + 6;
    uint32_t v;
    if (!readU16(cursor_, &v)) return false;
    // Read as signed, so a count with the top bit set is negative, the loop never runs and the
    // playlist has no items.
    const int count = int16_t(v);
    if (count > kMaxClips) {
        refusal_ = Refusal::TooManyItems;
        return false;
    }
    PlayItemList& list = playItems_;
    int64_t s = cursor_ + 4;
    for (int i = 0; i < count; ++i) {
        uint32_t length, flags, in, out, angles;
        // Each item has its 16-bit length at s, name and codec at s + 2, flags at s + 12, and in
        // and out times at s + 14 and s + 18; these reads succeeding also keeps the name bytes
        // inside the file.
        if (!readU16(s, &length) || !readU8(s + 12, &flags) || !readU32(s + 14, &in) || !readU32(s + 18, &out))
            return false;
        // length counts the bytes after the length field, so the item must end within the file.
        if (uint64_t(s) + 2 + length > fileSize_) {
            refusal_ = Refusal::Truncated;
            return false;
        }
        const uint8_t* name = &fileBytes_[size_t(s + 2)];
        if (!validClipName(name, name + 5)) {
            refusal_ = Refusal::BadClipName;
            return false;
        }
        MplsPlayItem item;
        item.itemIndex = i;
        item.clipName = std::string(reinterpret_cast<const char*>(name), 5) + "." +
                        std::string(reinterpret_cast<const char*>(name + 5), 4);
        // The top bit is masked off: in 90000 and out 5490000 give 2 s and 122 s, a 120 s item
        // placed after the running total of earlier items.
        item.inSeconds = (in & 0x7FFFFFFFu) / kTicksPerSecond;
        item.outSeconds = (out & 0x7FFFFFFFu) / kTicksPerSecond;
        item.durationSeconds = item.outSeconds - item.inSeconds;
        item.startSeconds = list.totalSeconds;
        item.endSeconds = item.startSeconds + item.durationSeconds;
        list.totalSeconds += item.durationSeconds;

        int64_t stn = s + 34;
        if (flags & kMultiAngle) {
            if (!readU8(s + 34, &angles)) return false;
            const int angleCount = int8_t(angles);
            // The angle count byte is at s + 34, and the stream table follows at s + 36 plus 10
            // bytes per angle beyond the first: 3 angles put it at s + 56.
            stn = s + 36 + (angleCount > 1 ? 10 * int64_t(angleCount - 1) : 0);
        }
        int counts[7];
        for (int k = 0; k < 7; ++k) {
            if (!readU8(stn + 4 + k, &v)) return false;
            counts[k] = int8_t(v);
        }
        item.primaryVideoCount = counts[0];
        item.primaryAudioCount = counts[1];
        item.pgCount = counts[2];
        item.igCount = counts[3];
        item.secondaryAudioCount = counts[4];
        item.secondaryVideoCount = counts[5];
        item.pipPgCount = counts[6];
        item.streamEntryCount = counts[0] + counts[1] + counts[2] + counts[3] + counts[4] + counts[5];
        list.items.push_back(item);
        list.itemCount = i + 1;
        s += int64_t(length) + 2;
        cursor_ = s;
    }
    const double total = list.totalSeconds;
    char text[64];
    // For 3725.5 s this gives hours floor(1.03) = 1, minutes floor(125.5 / 60) = 2 and seconds
    // 5.5, so "01:02:05.500".
    std::snprintf(text, sizeof text, "%02.0f:%02.0f:%06.3f", std::floor(total / 3600),
                  std::floor(std::fmod(total, 3600) / 60), std::fmod(total, 60));
    list.totalDurationText = text;
    return true;
}
