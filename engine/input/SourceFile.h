#pragma once
// One opened input file and its audio streams (at most 32).
#include <memory>
#include <string>
#include <vector>

#include "engine/input/Streams.h"

struct AVFormatContext;
struct AVInputFormat;

class SourceFile {
public:
    static constexpr int maxStreams = 32;

    std::vector<std::unique_ptr<Streams>> streams;  // in the file's order of audio streams
    std::string path;
    // How lines name the file for the user: its path unless set before open
    // (the user's file for the split pass's, as a window shows it).
    std::string name;
    AVFormatContext* formatContext = nullptr;
    int32_t streamCount = 0;
    int32_t probeKind = -1;  // ProbeKind of a raw stream; -1 when no probe ran
    uint64_t fileBytes = 0;  // size of the regular file when opened
    // Length in microseconds that the file's header states: of a WAV or W64
    // file when the file already ends before it (cut short), of an AIFF or
    // FLAC file always; -1 otherwise. A run that ends the file sooner says so.
    int64_t statedMicroseconds = -1;

    SourceFile() = default;
    ~SourceFile() { close(); }
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

    // Opens the file and the decoder of every audio stream kept; false after
    // the failure has been reported. rawKind: the ProbeKind of a raw stream
    // known without a probe by name (a file that has none).
    bool open(const std::string& filePath, int rawKind = -1);
    void close();
    // The stream in `slot`, or null when the file has none there.
    Streams* stream(int slot) const;
    // True when the file is now shorter than when it was opened: what was
    // read of it is not all it held.
    bool shrank() const;

private:
    // Opens the demuxer afresh and finds its streams' parameters, reading
    // far longer with `longProbe`; false after the failure has been reported.
    bool openDemuxer(const AVInputFormat* forced, bool longProbe);
};
