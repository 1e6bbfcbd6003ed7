#pragma once
// Reads a Blu-ray movie playlist (.mpls) into the paths of the clip files it
// plays, in the disc's STREAM folder beside the PLAYLIST folder.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/input/MplsPlayItem.h"

class MplsPlaylist {
public:
    static constexpr int kMaxClips = 32;
    static constexpr uint64_t kMaxFileSize = 1u << 20;

    struct PlayItemList {
        double totalSeconds = 0;
        std::string totalDurationText;  // "%02.0f:%02.0f:%06.3f"
        std::vector<MplsPlayItem> items;
        int itemCount = 0;
    };

    // path: UTF-8 Unix path. True with itemCount() clip paths; false after a
    // refusal (its box or note, if any, has been given).
    bool open(const std::string& path);
    int itemCount() const { return playItems_.itemCount; }
    const PlayItemList& playItems() const { return playItems_; }

    // The disc's STREAM folder for a playlist path, ending in '/'.
    static bool findStreamFolder(const std::string& path, std::string* result);

    // The full clip paths in playlist order; entries past itemCount() empty.
    std::string clipPaths[kMaxClips];

private:
    enum class Refusal { None, Truncated, TooManyItems, BadClipName };

    bool read(const std::string& path);
    bool readU8(int64_t offset, uint32_t* value);
    bool readU16(int64_t offset, uint32_t* value);
    bool readU32(int64_t offset, uint32_t* value);
    bool readBytes(int64_t offset, int64_t count, uint32_t* value);
    void readHeader();
    bool readPlayItems();
    void note(const char* format, ...) __attribute__((format(printf, 2, 3)));

    std::string ansiPath_;
    std::string playlistName_;
    uint64_t fileSize_ = 0;
    std::vector<uint8_t> fileBytes_;  // the file and one zero byte
    std::string headerText_;
    int64_t cursor_ = 0;
    int32_t playListStart_ = 0;
    bool playListStartRead_ = false;
    int64_t markPosition_ = 0;
    int16_t markCount_ = 0;
    int32_t firstInTime_ = 0;
    int32_t firstOutTime_ = 0;
    PlayItemList playItems_;
    Refusal refusal_ = Refusal::None;
};
