#pragma once
// The input files of one transcode: the file given, or every clip of a
// Blu-ray playlist in playlist order, read as one continuous input.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/input/SourceFile.h"

class SourceList {
public:
    static constexpr int maxFiles = 32;

    std::vector<std::unique_ptr<SourceFile>> files;  // the first fileCount are open
    std::string path;
    std::string name;  // path, as nameOf names it
    // How lines name a file of the list, given its path; the path itself
    // when unset. Set before open.
    std::function<std::string(const std::string&)> nameOf;
    uint64_t totalBytes = 0;  // sum of the sizes of the files taken in
    int32_t fileCount = 0;

    SourceList() = default;
    SourceList(const SourceList&) = delete;
    SourceList& operator=(const SourceList&) = delete;

    // True when the file, or every clip of the playlist, is open; false after
    // the failure has been reported. Never true with no file. rawKind: as
    // SourceFile::open's.
    bool open(const std::string& inputPath, int rawKind = -1);

    // The stream in `slot` of file `index`; null when that file has no such
    // stream (a later clip with fewer audio streams).
    IInput* stream(int index, int slot) const;
    // True when every file has a stream in `slot` of the first file's channel
    // count, layout, sample rate and sample format, as far as the containers
    // state them; otherwise false after reporting the first clip that has
    // not, whose audio could not join the output. What a container leaves
    // unstated is compared frame by frame while the clips are read.
    bool sameStreamInEveryFile(int slot) const;

private:
    bool addFile(const std::string& filePath, int rawKind);
};

// Fails the run for a file whose audio changes layout, rate or sample format
// `microseconds` into it.
void reportOtherAudioShape(const std::string& path, int64_t microseconds);
