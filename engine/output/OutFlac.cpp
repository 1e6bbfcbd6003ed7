#include "engine/output/OutFlac.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/samplefmt.h>
}

#include "engine/common/PipelineContext.h"
#include "platform/FfmpegError.h"
#include "platform/Reporter.h"

int OutFlac::codecId() const { return AV_CODEC_ID_FLAC; }

// The first format the encoder offers is 16-bit: deeper streams would lose
// their low bits, so they go in as 32-bit (the encoder keeps 24 of them).
int OutFlac::encoderSampleFormat(const AVCodec*) const {
    return settings->bitsPerSample > 16 ? AV_SAMPLE_FMT_S32 : AV_SAMPLE_FMT_S16;
}

// The encoder's last packet carries the STREAMINFO of what it encoded (its
// sample count and MD5), which the muxer writes over the header's at the
// trailer. A finished run has drained the encoder already; a cancelled one
// has not, and without this its kept file would say it holds no samples.
bool OutFlac::endEncoder() {
    PipelineContext& c = *context;
    AVCodecContext* encoder = c.encoderContext;
    AVPacket* packet = c.encoderPacket;
    if (avcodec_send_frame(encoder, nullptr) < 0) return true;  // drained before
    for (;;) {
        int r = avcodec_receive_packet(encoder, packet);
        if (r == AVERROR_EOF || r == AVERROR(EAGAIN)) return true;
        if (r >= 0) {
            packet->stream_index = c.outputStream->index;
            av_packet_rescale_ts(packet, encoder->time_base, c.outputStream->time_base);
            r = av_write_frame(c.muxer, packet);
            av_packet_unref(packet);
        }
        if (r < 0) {
            reportLine("Could not end the FLAC stream (error '%s')\n", ffmpegError(r).c_str());
            return false;
        }
    }
}

int OutFlac::finish() {
    if (!context || !context->muxer || !context->encoderContext || !context->encoderPacket)
        return MuxedOutput::finish();
    const bool ended = endEncoder();
    const int r = MuxedOutput::finish();
    return ended ? r : -12;
}
