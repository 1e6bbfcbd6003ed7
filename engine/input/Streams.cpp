#include "engine/input/Streams.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include "platform/Reporter.h"

Streams::~Streams() { closeDecoder(); }

void Streams::closeDecoder() { avcodec_free_context(&codecContext_); }

bool Streams::open(AVStream* stream, AVFormatContext* file, int slot) {
    formatContext_ = file;
    codec_ = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec_) {
        reportFailure("Failed to find decoder for stream");
        return false;
    }
    codecContext_ = avcodec_alloc_context3(codec_);
    if (!codecContext_ || avcodec_parameters_to_context(codecContext_, stream->codecpar) < 0) {
        reportFailure("Could not allocate decoder context");
        closeDecoder();
        return false;
    }
    // Frame threads drop the frames around damage without an error, so the
    // audio would depend on the machine; for audio they buy little.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "threads", "1", 0);
    // FLAC decodes a frame whose CRC fails as if it were whole; the check
    // only makes it log the damage, which the run then says.
    if (codec_->id == AV_CODEC_ID_FLAC) codecContext_->err_recognition |= AV_EF_CRCCHECK;
    const int opened = avcodec_open2(codecContext_, codec_, &options);
    av_dict_free(&options);
    if (opened < 0) {
        reportFailure("Failed to open decoder for stream");
        closeDecoder();
        return false;
    }
    // The page shows the sample format the container states (none for a
    // track that starts after the probe's window); the decoder's context is
    // the decoder's own and is never written here.
    StreamDescription& d = description_;
    const AVChannelLayout& layout = codecContext_->ch_layout;
    const uint64_t mask = layout.order == AV_CHANNEL_ORDER_NATIVE ? layout.u.mask : 0;
    const bool described = d.setSampleFormat(stream->codecpar->format) && d.setDefaultLanguage() &&
                           d.setBits(codecContext_->bits_per_coded_sample) &&
                           d.setMetadata(stream->metadata) && d.setCodecText(codecContext_) &&
                           d.setSampleRate(codecContext_->sample_rate) &&
                           d.setChannels(layout.nb_channels) && d.setChannelLayout(mask) &&
                           d.setBitRate(static_cast<int32_t>(codecContext_->bit_rate)) &&
                           d.setDuration(file->duration) && d.setStreamNumber(stream->index) &&
                           d.setSlot(slot);
    if (!described) {
        closeDecoder();
        return false;
    }
    return true;
}
