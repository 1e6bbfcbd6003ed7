#include "engine/input/SourceFile.h"

#include <unistd.h>

#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include "engine/input/WavDataChunk.h"
#include "engine/rawstream/ProbeKind.h"
#include "engine/rawstream/RawStreamProbe.h"
#include "platform/FfmpegPath.h"
#include "platform/RegularFile.h"
#include "platform/Reporter.h"

namespace {

// The demuxer a probed raw stream needs; none when the probe could not tell,
// so that FFmpeg probes the file itself rather than read it as a guess.
const char* demuxerFor(int probeKind) {
    switch (probeKind) {
    case ProbeTrueHD: case ProbeTrueHDCore: case ProbeTrueHDAtoms: case ProbeTrueHDAtomsCore: return "truehd";
    case ProbeMlp: return "mlp";
    case ProbeAc3: return "ac3";
    default: return nullptr;
    }
}

const char* codecTextFor(int probeKind) {
    switch (probeKind) {
    case ProbeTrueHDCore: return "truehd core";
    case ProbeTrueHDAtoms: return "truehd atoms";
    case ProbeTrueHDAtomsCore: return "truehd atoms core";
    default: return nullptr;
    }
}

// What the header of a WAV file states, when the file holds less of it.
int64_t statedBeyondEnd(const std::string& path, const AVFormatContext* file, uint64_t fileBytes) {
    WavDataChunk data;
    if (std::strcmp(file->iformat->name, "wav") != 0 || file->nb_streams != 1 || !statedWavData(path, &data) ||
        uint64_t(data.start + data.size) <= fileBytes)
        return -1;
    const int64_t bitRate = file->streams[0]->codecpar->bit_rate;
    return bitRate > 0 ? av_rescale(data.size, 8 * AV_TIME_BASE, bitRate) : -1;
}

}  // namespace

bool SourceFile::open(const std::string& filePath, int rawKind) {
    if (access(filePath.c_str(), F_OK) != 0) {
        reportFailure("Cannot open input file", true);
        return false;
    }
    // Only a regular file goes to the demuxer: a FIFO would block the caller
    // (a page's check runs on the GUI thread) and a device would feed it for ever.
    const int fd = openRegularFile(filePath, &fileBytes);
    if (fd < 0) {
        reportFailure("Cannot open input file");
        return false;
    }
    ::close(fd);
    path = filePath;
    const AVInputFormat* forced = nullptr;
    if (rawKind != ProbeUnknown || isRawStreamName(path)) {
        probeKind = rawKind != ProbeUnknown ? rawKind : probeRawStream(path);
        if (const char* demuxer = demuxerFor(probeKind)) forced = av_find_input_format(demuxer);
    }

    formatContext = avformat_alloc_context();
    if (!formatContext) {
        reportFailure("Cannot open input file");
        return false;
    }
    AVDictionary* options = nullptr;
    av_dict_set(&options, "scan_all_pmts", "1", AV_DICT_DONT_OVERWRITE);
    // On failure the demuxer frees the context and clears the pointer.
    const int opened = avformat_open_input(&formatContext, ffmpegFileUrl(path).c_str(), forced, &options);
    av_dict_free(&options);
    if (opened != 0) {
        reportFailure("Cannot open input file");
        close();
        return false;
    }
    if (avformat_find_stream_info(formatContext, nullptr) < 0) {
        reportFailure("Cannot find stream information");
        close();
        return false;
    }
    av_dump_format(formatContext, 0, path.c_str(), 0);
    statedMicroseconds = statedBeyondEnd(path, formatContext, fileBytes);

    for (unsigned i = 0; i < formatContext->nb_streams; ++i) {
        AVStream* s = formatContext->streams[i];
        // A stream without channels or rate (an empty raw file) carries no audio.
        const bool audio = s->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && s->codecpar->ch_layout.nb_channels > 0 &&
                           s->codecpar->sample_rate > 0;
        if (!audio || streamCount >= maxStreams) {
            s->discard = AVDISCARD_ALL;
            continue;
        }
        streams.push_back(std::make_unique<Streams>());
        if (!streams.back()->open(s, formatContext, streamCount)) {
            close();
            return false;
        }
        if (const char* text = codecTextFor(probeKind)) streams.back()->description()->replaceCodecText(text);
        ++streamCount;
    }
    return true;
}

void SourceFile::close() {
    streams.clear();
    streamCount = 0;
    avformat_close_input(&formatContext);
}

Streams* SourceFile::stream(int slot) const {
    return slot >= 0 && slot < streamCount ? streams[slot].get() : nullptr;
}

bool SourceFile::shrank() const {
    if (!formatContext || !formatContext->pb) return false;
    const int64_t now = avio_size(formatContext->pb);
    return now >= 0 && uint64_t(now) < fileBytes;
}
