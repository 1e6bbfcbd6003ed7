#include "engine/rawstream/RawStreamProbe.h"

#include <unistd.h>

#include <cstring>
#include <memory>

extern "C" {
#include <libavformat/avformat.h>
}

#include "engine/rawstream/Splitting.h"
#include "platform/FfmpegPath.h"
#include "platform/PathText.h"
#include "platform/RegularFile.h"

const char kNoTrueHdAudio[] = "No TrueHD audio in the input: no chain of its units was found";

namespace {

// Whether FFmpeg, opening the file as it opens any input (its content, then
// its name), takes it for a raw TrueHD, MLP or AC-3 stream.
bool ffmpegReadsAsRawStream(const std::string& path) {
    uint64_t size = 0;
    const int fd = openRegularFile(path, &size);  // never a FIFO, which would block
    if (fd < 0) return false;
    ::close(fd);
    const std::string url = ffmpegFileUrl(path);
    AVIOContext* io = nullptr;
    if (avio_open(&io, url.c_str(), AVIO_FLAG_READ) < 0) return false;
    const AVInputFormat* format = nullptr;
    const int probed = av_probe_input_buffer2(io, &format, url.c_str(), nullptr, 0, 0);
    avio_closep(&io);
    if (probed < 0 || !format) return false;
    for (const char* raw : {"truehd", "mlp", "ac3"})
        if (std::strcmp(format->name, raw) == 0) return true;
    return false;
}

}  // namespace

bool isRawStreamName(const std::string& path) {
    const std::string extension = fileExtension(path);
    for (const char* raw : {".ac3", ".thd", ".mlp", ".thd+ac3"})
        if (sameTextIgnoringCase(extension, raw)) return true;
    return false;
}

int probeRawStream(const std::string& path) {
    if (!isRawStreamName(path) && !ffmpegReadsAsRawStream(path)) return ProbeUnknown;
    std::unique_ptr<Splitting> splitter(Splitting::create());
    if (!splitter || !splitter->openForProbe(path, 2)) return ProbeUnknown;
    return splitter->probe();
}
