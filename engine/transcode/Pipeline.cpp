#include "engine/transcode/Pipeline.h"

#include "engine/convert/DcaCore.h"
#include "engine/convert/Demux.h"
#include "platform/FfmpegError.h"
#include "engine/common/IInput.h"
#include "engine/output/IOutput.h"
#include "engine/common/OutputType.h"
#include "engine/common/PipelineContext.h"
#include "engine/convert/ReSample.h"
#include "engine/convert/SoundTouchRate.h"
#include "engine/input/SourceList.h"
#include "engine/common/StreamDescription.h"
#include "engine/common/TranscodeSettings.h"
#include "engine/filter/filter.h"
#include "platform/Reporter.h"

Pipeline::Pipeline() : settings(&currentSettings) {}

Pipeline::~Pipeline() {
    head.reset();
    reSample.reset();
    soundTouchRate.reset();
    if (context) {
        av_frame_free(&context->decodedFrame);
        av_packet_free(&context->demuxPacket);
    }
}

bool Pipeline::copying() const {
    return settings->outputType == OutputType::DEMUX || settings->outputType == OutputType::DCA_CORE;
}

int Pipeline::build(SourceList* sources, IInput* in, IOutput* out, PipelineContext* ctx) {
    input = in;
    sourceList = sources;
    files = &sources->files;
    context = ctx;
    output = out;
    context->decodedFrame = av_frame_alloc();
    context->demuxPacket = av_packet_alloc();
    packet = context->demuxPacket;
    if (!context->decodedFrame || !packet) {
        reportLine("Could not allocate input frame\n");
        return 0;
    }
    description = input->description();
    channels = description->channels;
    sampleRate = description->sampleRate;
    // The filter stage switches the description to float; frames are checked
    // against what the decoder gives.
    sampleFormat = description->sampleFormat;
    streamNumber = settings->streamNumber;
    AVFormatContext* file = input->formatContext();
    if (streamNumber < 0 || !file || static_cast<unsigned>(streamNumber) >= file->nb_streams) {
        reportLine("Stream %d is not in the input\n", streamNumber);
        return 0;
    }
    // A clip that cannot join the output fails the run before anything is read.
    if (!sources->sameStreamInEveryFile(settings->streamSlot)) return 0;

    if (settings->outputType == OutputType::DEMUX) {
        head = std::make_unique<Demux>(context);
    } else if (settings->outputType == OutputType::DCA_CORE) {
        head = std::make_unique<DcaCore>(context);
    } else {
        reSample = std::make_unique<ReSample>(context);
        soundTouchRate = std::make_unique<SoundTouchRate>(reSample.get(), context);
        head = std::make_unique<filter>(soundTouchRate.get(), context);
    }
    if (head->open(input, output, context) <= 0) {
        reportLine("Could not open the conversion chain\n");
        return 0;
    }
    built = true;
    return 1;
}

bool Pipeline::seekForCut() {
    int64_t target = -static_cast<int64_t>(settings->delayMs) * 1000;
    if (formatContext->start_time != AV_NOPTS_VALUE) target += formatContext->start_time;
    const int r = avformat_seek_file(formatContext, -1, INT64_MIN, target, target, 0);
    if (r < 0) {
        reportLine("Could not seek to %lld microseconds for the start cut (error '%s')\n",
                   static_cast<long long>(target), ffmpegError(r).c_str());
        return false;
    }
    seekDone = true;
    return true;
}

int Pipeline::deliver() {
    AVFrame* frame = context->decodedFrame;
    // The chain was built for one shape: audio of another cannot be converted
    // and must not go missing silently.
    if (frame->ch_layout.nb_channels != channels || frame->sample_rate != sampleRate || frame->format != sampleFormat) {
        reportOtherAudioShape(sourceList->files[fileIndex]->path);
        av_frame_unref(frame);
        return Failed;
    }
    if (frame->pts != AV_NOPTS_VALUE) {
        const AVRational samples{1, sampleRate};
        frame->pts = av_rescale_delta(timeBase, frame->pts, samples, frame->nb_samples, &lastTimestamp, samples);
    }
    context->currentFrame = frame;
    const int r = head->process();
    av_frame_unref(frame);
    context->currentFrame = nullptr;
    return r < 0 ? r : 0;
}

int Pipeline::decode(const AVPacket* sent) {
    // A packet the decoder refuses is dropped; the stream goes on.
    if (avcodec_send_packet(decoderContext, sent) < 0) return 0;
    while (avcodec_receive_frame(decoderContext, context->decodedFrame) == 0) {
        const int d = deliver();
        if (d < 0) return d;
    }
    return 0;
}

int Pipeline::endInput() {
    context->endOfInput = 1;
    av_frame_free(&context->decodedFrame);
    context->currentFrame = nullptr;
    return head->process();
}

int Pipeline::finish(int result) {
    if (output->finish() < 0) result = Failed;
    av_frame_free(&context->decodedFrame);
    av_packet_free(&context->demuxPacket);
    packet = nullptr;
    context->currentFrame = nullptr;
    return result;
}

int Pipeline::run() {
    if (!built) return Failed;
    timeBase = input->formatContext()->streams[streamNumber]->time_base;
    bool readFailed = false;
    for (int i = 0; i < sourceList->fileCount && static_cast<size_t>(i) < files->size(); ++i) {
        IInput* current = sourceList->stream(i, settings->streamSlot);
        if (!current || !current->formatContext() || !current->codecContext()) return finish(Failed);
        fileIndex = i;
        // The chosen stream may sit at another index in a later clip.
        const int wanted = current->description()->streamNumber;
        input = current;
        formatContext = current->formatContext();
        decoderContext = current->codecContext();
        const int64_t base = context->bytePosition;
        // Decoded types cut by counting samples in the filter stage, which is
        // exact; the copy types can only start at a packet.
        if (copying() && settings->delayMs < 0 && !seekDone && !seekForCut()) return finish(Failed);

        int r;
        for (;;) {
            av_packet_unref(packet);
            while ((r = av_read_frame(formatContext, packet)) >= 0 && packet->stream_index != wanted)
                av_packet_unref(packet);
            if (r < 0) break;
            if (packet->pos >= 0) context->bytePosition = base + packet->pos;
            if (context->cancel) return finish(Cancelled);
            int p;
            if (copying()) {
                p = head->process();
            } else {
                p = decode(packet);
            }
            av_packet_unref(packet);
            if (p < 0) return finish(Failed);
        }
        av_packet_unref(packet);
        if (r != AVERROR_EOF) {
            reportLine("Could not read from the input file (error '%s')\n", ffmpegError(r).c_str());
            readFailed = true;
        } else if (sourceList->files[i]->shrank()) {
            // Its end came early: the rest of the file is gone.
            reportFailure(sourceList->files[i]->path + " became shorter while it was read");
            readFailed = true;
        }
        // An empty packet drains the decoder.
        if (!copying() && decode(nullptr) < 0) return finish(Failed);
    }
    // The chain flushes even after a read error, so what was read is complete;
    // the run still counts as failed.
    if (endInput() < 0) return finish(Failed);
    return finish(readFailed ? Failed : Finished);
}
