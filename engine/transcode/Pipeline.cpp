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
#include "engine/input/SourceFile.h"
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
    chainInput = input;
    description = input->description();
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
    if (copying() && openHead() < 0) return 0;
    built = true;
    return 1;
}

int Pipeline::openHead() {
    chainOpened = true;
    if (head->open(chainInput, output, context) <= 0) {
        reportLine("Could not open the conversion chain\n");
        return Failed;
    }
    return 0;
}

int Pipeline::openChain(const AVFrame* first) {
    if (!shape.take(first)) {
        chainOpened = true;
        reportFailure("Audio of no known layout, rate or sample format in " + filePath());
        return Failed;
    }
    // The container may not tell all of it (a track that starts after the
    // probe's window): the chain is built for what the decoder gives.
    description->setSampleFormat(shape.sampleFormat());
    description->setSampleRate(shape.sampleRate());
    description->setChannels(shape.channels());
    description->setChannelLayout(shape.mask());
    return openHead();
}

const std::string& Pipeline::filePath() const { return sourceList->files[fileIndex]->name; }

int64_t Pipeline::fileMicroseconds(int64_t timestamp) const {
    return av_rescale_q(timestamp, fileTimeBase, AV_TIME_BASE_Q) - fileStart;
}

int64_t Pipeline::frameMicroseconds(const AVFrame* frame) const {
    const int64_t ts = frame->pts != AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp;
    return ts != AV_NOPTS_VALUE ? fileMicroseconds(ts) : fileEnd;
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
    assumeDefaultLayout(frame);
    const int64_t at = frameMicroseconds(frame);
    int r = 0;
    if (!chainOpened) {
        r = openChain(frame);
    } else if (!shape.matches(frame)) {
        // The chain was built for one shape: audio of another would be read
        // as this one (a centre taken for the LFE) or refused by the graph.
        reportOtherAudioShape(filePath(), at);
        r = Failed;
    }
    if (r < 0) {
        av_frame_unref(frame);
        return r;
    }
    fileEnd = at + av_rescale(frame->nb_samples, AV_TIME_BASE, frame->sample_rate);
    if (frame->pts != AV_NOPTS_VALUE) {
        const AVRational samples{1, shape.sampleRate()};
        frame->pts = av_rescale_delta(timeBase, frame->pts, samples, frame->nb_samples, &lastTimestamp, samples);
    }
    context->currentFrame = frame;
    r = head->process();
    av_frame_unref(frame);
    context->currentFrame = nullptr;
    return r < 0 ? r : 0;
}

int Pipeline::decode(const AVPacket* sent) {
    // A decoder may log an error and go on (a failed check, a concealed
    // block): its audio there may be wrong, which is said like a skip. The
    // errors of a packet it refused are that refusal's.
    const int64_t logged = decoderErrors->count(), refusedBefore = refusals, at = fileEnd;
    const int r = sendAndReceive(sent);
    if (decoderErrors->count() != logged && refusals == refusedBefore) damage.decoderLogged(filePath(), at);
    return r;
}

int Pipeline::sendAndReceive(const AVPacket* sent) {
    // A packet the decoder refuses is skipped, as FFmpeg's tools do, and
    // counted once, where the frames delivered so far end. The refusal can
    // come from the send or from a receive (the drain's included), so the
    // frames the decoder holds are received whatever the send said.
    for (int tries = 0; tries < 2; ++tries) {
        const int sentResult = avcodec_send_packet(decoderContext, sent);
        if (sentResult < 0 && sentResult != AVERROR(EAGAIN) && sentResult != AVERROR_EOF) refused();
        const int r = receiveFrames();
        if (r < 0) return r;
        // A decoder too full to take the packet takes it once emptied.
        if (sentResult != AVERROR(EAGAIN)) return 0;
    }
    return 0;
}

int Pipeline::receiveFrames() {
    for (;;) {
        const int r = avcodec_receive_frame(decoderContext, context->decodedFrame);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return 0;
        if (r < 0) {
            refused();
            continue;
        }
        const int d = deliver();
        if (d < 0) return d;
    }
}

void Pipeline::refused() {
    ++refusals;
    damage.skipped(DamageReport::RefusedByDecoder, filePath(), fileEnd);
}

int Pipeline::copy() {
    const int64_t at = packet->pts != AV_NOPTS_VALUE ? fileMicroseconds(packet->pts) : fileEnd;
    const int r = head->process();
    // The DTS core stage skips a packet that does not begin with a core.
    if (r == 0 && settings->outputType == OutputType::DCA_CORE)
        damage.skipped(DamageReport::WithoutDtsCore, filePath(), at);
    if (packet->duration > 0) fileEnd = at + av_rescale_q(packet->duration, fileTimeBase, AV_TIME_BASE_Q);
    return r;
}

int Pipeline::endInput() {
    // A stream that gave no frame at all still ends its output properly when
    // its description tells what the chain is for; when the decoder refused
    // its packets, the empty result is damage, not the stream.
    if (!chainOpened) {
        if (damage.anyRefused() || description->sampleFormat < 0 || description->channels <= 0 ||
            description->sampleRate <= 0) {
            chainOpened = true;
            reportFailure("No audio could be decoded from " + sourceList->name);
            return Failed;
        }
        if (openHead() < 0) return Failed;
    }
    context->endOfInput = 1;
    av_frame_free(&context->decodedFrame);
    context->currentFrame = nullptr;
    return head->process();
}

int Pipeline::finish(int result) {
    damage.say();
    if (output->finish() < 0) result = Failed;
    av_frame_free(&context->decodedFrame);
    av_packet_free(&context->demuxPacket);
    packet = nullptr;
    context->currentFrame = nullptr;
    return result;
}

void Pipeline::takeFile(int index, IInput* current) {
    fileIndex = index;
    input = current;
    formatContext = current->formatContext();
    decoderContext = current->codecContext();
    decoderErrors.reset();
    decoderErrors = std::make_unique<LoggedErrors>(decoderContext);
    const AVStream* stream = formatContext->streams[current->description()->streamNumber];
    fileTimeBase = stream->time_base;
    fileStart = formatContext->start_time != AV_NOPTS_VALUE ? formatContext->start_time : 0;
    fileEnd = 0;
}

void Pipeline::endFile() {
    const SourceFile& file = *sourceList->files[fileIndex];
    // A microsecond either way is the rounding of the two times.
    if (file.statedMicroseconds >= 0 && fileEnd + 1 < file.statedMicroseconds)
        damage.endedEarly(file.name, fileEnd, file.statedMicroseconds);
}

int Pipeline::run() {
    if (!built) return Failed;
    timeBase = input->formatContext()->streams[streamNumber]->time_base;
    bool readFailed = false;
    for (int i = 0; i < sourceList->fileCount && static_cast<size_t>(i) < files->size(); ++i) {
        IInput* current = sourceList->stream(i, settings->streamSlot);
        if (!current || !current->formatContext() || !current->codecContext()) return finish(Failed);
        takeFile(i, current);
        // The chosen stream may sit at another index in a later clip.
        const int wanted = current->description()->streamNumber;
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
            const int p = copying() ? copy() : decode(packet);
            av_packet_unref(packet);
            if (p < 0) return finish(Failed);
        }
        av_packet_unref(packet);
        if (r != AVERROR_EOF) {
            reportLine("Could not read from the input file (error '%s')\n", ffmpegError(r).c_str());
            readFailed = true;
        } else if (sourceList->files[i]->shrank()) {
            // Its end came early: the rest of the file is gone.
            reportFailure(sourceList->files[i]->name + " became shorter while it was read");
            readFailed = true;
        }
        // An empty packet drains the decoder.
        if (!copying() && decode(nullptr) < 0) return finish(Failed);
        if (r == AVERROR_EOF) endFile();
    }
    // The chain flushes even after a read error, so what was read is complete;
    // the run still counts as failed.
    if (endInput() < 0) return finish(Failed);
    return finish(readFailed ? Failed : Finished);
}
