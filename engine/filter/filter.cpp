/*
 * Builds and runs the optional filter graph at the head of the decoding chain. open chains
 * abuffer, aformat, an optional volume, then either adelay followed by a second aformat or atrim,
 * and finally abuffersink; it links them in that order, configures the graph and opens the next
 * stage. Without a stretch, volume or delay it builds nothing. process pushes each decoded frame
 * into the source and hands every frame the sink has ready to the next stage through
 * context->currentFrame. Once the input has ended it sends one empty frame marked graphDrained.
 */
#include "engine/filter/filter.h"

#include "platform/FfmpegError.h"
#include "engine/common/IInput.h"
#include "engine/common/PipelineContext.h"
#include "engine/convert/SoundTouchRate.h"
#include "engine/common/StreamDescription.h"
#include "engine/common/TranscodeSettings.h"
#include "engine/filter/filter_abuffersink.h"
#include "engine/filter/filter_aformat.h"
#include "engine/filter/filter_atrim.h"
#include "engine/filter/filter_buffer.h"
#include "engine/filter/filter_delay.h"
#include "engine/filter/filter_volume.h"
#include "platform/Reporter.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
}

filter::~filter() { freeGraph(); }

bool filter::graphWanted() {
    return currentSettings.stretchFactor != 0.0 || currentSettings.volumeDb != 0.0f || currentSettings.delayMs != 0;
}

bool filter::addNode(IFilter&& node) {
    AVFilterContext* created = node.create(graph);
    // A node that failed is stored as null all the same. open adds 6 nodes at most, within the 10
    // slots.
    if (nodeCount < 10) nodes[nodeCount++] = created;
    return created != nullptr;
}

bool filter::configureGraph() {
    // Links each node's first output to the next node's first input, in the order the nodes were
    // added.
    for (int i = 0; i + 1 < nodeCount; ++i) {
        if (avfilter_link(nodes[i], 0, nodes[i + 1], 0) != 0) {
            reportBox("Could not link filter!", true);
            return false;
        }
    }
    if (avfilter_graph_config(graph, nullptr) < 0) {
        reportLine("Error configuring the filter graph\n");
        reportBox("Could not config filter!", true);
        return false;
    }
    return true;
}

void filter::freeGraph() {
    // Only the pointers are cleared here, because the graph frees its instances together with
    // itself.
    for (AVFilterContext*& node : nodes) node = nullptr;
    nodeCount = 0;
    source = sink = nullptr;
    if (context) av_frame_free(&context->filteredFrame);
    avfilter_graph_free(&graph);
}

int filter::open(IInput* in, IOutput* out, PipelineContext* ctx) {
    input = in;
    output = out;
    context = ctx;
    StreamDescription* d = input->description();
    // Without a graph the stage passes every call through, since graph stays null.
    if (!graphWanted()) return next->open(in, out, ctx);

    context->filteredFrame = av_frame_alloc();
    graph = avfilter_graph_alloc();
    bool built = context->filteredFrame && graph;
    const int delay = currentSettings.delayMs;
    if (built) {
        built = addNode(filter_buffer(d->channels, d->channelLayout, d->sampleRate, d->sampleFormat));
        source = nodes[0];
    }
    if (built) {
        built = addNode(filter_aformat(d->channels, d->channelLayout, d->sampleRate));
        // Every later stage takes the stream for packed float from here on.
        if (built) d->sampleFormat = AV_SAMPLE_FMT_FLT;
    }
    if (built && currentSettings.volumeDb != 0.0f) built = addNode(filter_volume(currentSettings.volumeDb));
    if (built && delay > 0) {
        built = addNode(filter_delay(delay, d->channels)) &&
                addNode(filter_aformat(d->channels, d->channelLayout, d->sampleRate));
    }
    // A delay of -250 ms at 48000 Hz cuts (250 * 48000 + 500) / 1000 = 12000 samples.
    if (built && delay < 0) built = addNode(filter_atrim(filter_atrim::cutSamples(delay, d->sampleRate)));
    if (built) {
        built = addNode(filter_abuffersink());
        sink = nodes[nodeCount - 1];
    }
    if (!built || !configureGraph()) {
        freeGraph();
        // A graph that could not be built is freed, and open returns 0 without opening the next
        // stage.
        return 0;
    }
    return next->open(in, out, ctx);
}

int filter::pushFrame() {
    int r;
    // At the end of input with no frame left, a null frame tells the source that the stream is
    // over.
    if (context->endOfInput && !context->decodedFrame) {
        r = av_buffersrc_add_frame_flags(source, nullptr, AV_BUFFERSRC_FLAG_KEEP_REF);
    } else {
        AVFrame* frame = context->decodedFrame;
        // A frame whose layout gives only a count gets FFmpeg's default layout for that count.
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC && frame->ch_layout.nb_channels > 0) {
            const int channels = frame->ch_layout.nb_channels;
            av_channel_layout_uninit(&frame->ch_layout);
            av_channel_layout_default(&frame->ch_layout, channels);
        }
        // Without AV_BUFFERSRC_FLAG_KEEP_REF the source takes over the frame's reference and
        // leaves the frame blank.
        r = av_buffersrc_add_frame_flags(source, frame, 0);
    }
    if (r < 0) {
        reportLine("Could not allocate converted input samples (error '%s')\n", ffmpegError(r).c_str());
        return r;
    }
    return 1;
}

int filter::sendEnd() {
    endSent = true;
    // The end is marked before the next stage runs; SoundTouchRate switches to draining on
    // graphDrained.
    context->graphState = PipelineContext::graphDrained;
    av_frame_unref(context->filteredFrame);
    context->currentFrame = context->filteredFrame;
    return next->process();
}

int filter::pullFrames() {
    for (;;) {
        int r = av_buffersink_get_frame_flags(sink, context->filteredFrame, 0);
        // graphState keeps the sink's last result, so later stages can see EAGAIN or EOF.
        context->graphState = r;
        if (r == AVERROR(EAGAIN)) return 1;
        // The first EOF is read once more; the second one ends the loop.
        if (r == AVERROR_EOF) {
            if (endOfStreamSeen) return 1;
            endOfStreamSeen = true;
            continue;
        }
        if (r < 0) {
            reportLine("Error while filtering (error '%s')\n", ffmpegError(r).c_str());
            return r;
        }
        context->currentFrame = context->filteredFrame;
        r = next->process();
        // Each frame is released after the next stage has used it, so filteredFrame is empty for
        // the next pull.
        av_frame_unref(context->filteredFrame);
        if (r < 0) return r;
    }
}

int filter::process() {
    if (!graph) return next->process();
    if (endSent) return 1;
    // A frame the graph refuses would be audio missing from the output: the
    // run fails instead.
    const int pushed = pushFrame();
    if (pushed < 0) return pushed;
    // A pull error is held back until the end has been sent, so the end still reaches the later
    // stages.
    const int pulled = pullFrames();
    // The end of the input reaches the later stages once, whatever the graph said.
    if (context->endOfInput && !context->decodedFrame) {
        const int r = sendEnd();
        if (r < 0) return r;
    }
    return pulled < 0 ? pulled : 1;
}
