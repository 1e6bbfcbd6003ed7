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
    case ProbeMlp: case ProbeMlpCore: return "mlp";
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

// What the header of a file states of its length, in microseconds: of a WAV
// or W64 file only when the file holds less of its data chunk; of an AIFF or
// FLAC file (frame count, total samples) always, for the run to compare with
// where it ends. -1 when it states none.
int64_t statedLength(const std::string& path, const AVFormatContext* file, uint64_t fileBytes) {
    if (file->nb_streams != 1) return -1;
    const AVStream* stream = file->streams[0];
    const char* format = file->iformat->name;
    if (std::strcmp(format, "wav") == 0 || std::strcmp(format, "w64") == 0) {
        WavDataChunk data;
        if (!statedWavData(path, &data) || uint64_t(data.start + data.size) <= fileBytes) return -1;
        const int64_t bitRate = stream->codecpar->bit_rate;
        return bitRate > 0 ? av_rescale(data.size, 8 * AV_TIME_BASE, bitRate) : -1;
    }
    // FFmpeg's demuxers take these from the header (else the length is an estimate).
    const bool fromHeader = std::strcmp(format, "aiff") == 0 || std::strcmp(format, "flac") == 0;
    if (!fromHeader || file->duration_estimation_method != AVFMT_DURATION_FROM_STREAM || stream->duration <= 0)
        return -1;
    return av_rescale_q(stream->duration, stream->time_base, AV_TIME_BASE_Q);
}

bool shaped(const AVCodecParameters* p) { return p->ch_layout.nb_channels > 0 && p->sample_rate > 0; }

// Index of the first stream of no known kind and codec; -1 when none.
int firstUnnamed(const AVFormatContext* file) {
    for (unsigned i = 0; i < file->nb_streams; ++i) {
        const AVCodecParameters* p = file->streams[i]->codecpar;
        if (p->codec_type == AVMEDIA_TYPE_UNKNOWN && p->codec_id == AV_CODEC_ID_NONE) return int(i);
    }
    return -1;
}

// An audio stream without its parameters or, where no audio has them, a
// stream that may be one. A stream of no known kind beside audio (a menu's)
// is left alone when listing, so it is worth no longer read.
bool anyAudioUnshaped(const AVFormatContext* file) {
    bool shapedAudio = false;
    for (unsigned i = 0; i < file->nb_streams; ++i) {
        const AVCodecParameters* p = file->streams[i]->codecpar;
        if (p->codec_type != AVMEDIA_TYPE_AUDIO) continue;
        if (!shaped(p)) return true;
        shapedAudio = true;
    }
    return !shapedAudio && firstUnnamed(file) >= 0;
}

}  // namespace

bool SourceFile::openDemuxer(const AVInputFormat* forced, bool longProbe) {
    close();
    formatContext = avformat_alloc_context();
    if (!formatContext) {
        reportFailure("Cannot open input file");
        return false;
    }
    AVDictionary* options = nullptr;
    av_dict_set(&options, "scan_all_pmts", "1", AV_DICT_DONT_OVERWRITE);
    if (longProbe) {
        av_dict_set(&options, "analyzeduration", "100000000", 0);
        av_dict_set(&options, "probesize", "200000000", 0);
    }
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
    return true;
}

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
    if (name.empty()) name = path;
    const AVInputFormat* forced = nullptr;
    // A raw stream is probed whatever its name, wherever FFmpeg reads it as one.
    probeKind = rawKind != ProbeUnknown ? rawKind : probeRawStream(path);
    if (const char* demuxer = demuxerFor(probeKind)) forced = av_find_input_format(demuxer);

    if (!openDemuxer(forced, false)) return false;
    // A track whose first packet comes late (seconds of video before it)
    // leaves the probe's default window without its parameters; a longer
    // window, as FFmpeg's tools take it on request, finds them.
    if (anyAudioUnshaped(formatContext) && !openDemuxer(forced, true)) return false;
    av_dump_format(formatContext, 0, name.c_str(), 0);
    statedMicroseconds = statedLength(path, formatContext, fileBytes);

    for (unsigned i = 0; i < formatContext->nb_streams; ++i) {
        AVStream* s = formatContext->streams[i];
        // A lone stream without channels or rate (an empty raw file) carries
        // no audio; beside others it is a track that starts late.
        const bool empty = !shaped(s->codecpar) && formatContext->nb_streams == 1;
        if (s->codecpar->codec_type != AVMEDIA_TYPE_AUDIO || empty || streamCount >= maxStreams) {
            s->discard = AVDISCARD_ALL;
            continue;
        }
        // A track the probe could neither shape nor name cannot be decoded;
        // one whose codec is known gets its shape from its first frame.
        if (!shaped(s->codecpar) && s->codecpar->codec_id == AV_CODEC_ID_NONE) {
            reportFailure("The parameters of stream " + std::to_string(s->index) + " of " + name + " could not be found");
            close();
            return false;
        }
        streams.push_back(std::make_unique<Streams>());
        if (!streams.back()->open(s, formatContext, streamCount)) {
            close();
            return false;
        }
        if (const char* text = codecTextFor(probeKind)) streams.back()->description()->replaceCodecText(text);
        ++streamCount;
    }
    // No audio listed, and a stream the probe could not even tell the kind
    // of (a transport stream's type it does not know): it may be the audio.
    // Beside listed audio such a stream is left alone: menus carry them.
    const int unnamed = streamCount == 0 ? firstUnnamed(formatContext) : -1;
    if (unnamed >= 0) {
        reportFailure("The parameters of stream " + std::to_string(unnamed) + " of " + name + " could not be found");
        close();
        return false;
    }
    // Units the probe took for TrueHD or MLP, none of which FFmpeg could
    // start on: every major sync is damaged.
    if (streamCount == 0 && demuxerFor(probeKind) && probeKind != ProbeAc3) {
        reportFailure(kNoTrueHdAudio);
        close();
        return false;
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
