#pragma once
// The last converting step of the chain: converts every frame to the output's
// layout, rate and sample format, queues the samples in a FIFO, cuts them into
// encoder frames and writes the packets through the output's muxer. At the
// end of the input it drains the resampler and the encoder.
//
// open gives 1 when ready, 0 or a negative code when not. process gives 1
// when it did the end handling, 0 for an ordinary frame, a negative code when
// the run must fail.
#include <cstdint>

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

class IInput;
class IOutput;
struct PipelineContext;
struct TranscodeSettings;

class IReSample {
public:
    IReSample();
    virtual ~IReSample();
    virtual int open(IInput* input, IOutput* output, PipelineContext* context);
    virtual int process();
    virtual int encode(int samples);
    virtual int convert();
    virtual int flush();

protected:
    // Resampler from the stream's description to the settings' output, into
    // the given output format.
    int openResampler(AVSampleFormat outputFormat);
    // Room for 192000 samples of every channel in the given format.
    int allocateSamples(uint8_t*** buffer, AVSampleFormat format);
    static void freeSamples(uint8_t*** buffer);
    // Input planes for a call that only takes out what the resampler already
    // holds: a null input would end the stream inside it.
    static const uint8_t** heldOnly();
    // Appends n converted samples of convertBuffer to the FIFO.
    int queue(int n);
    // Appends n samples of silence to the FIFO.
    int queueSilence(int n);
    // Samples per encoded frame.
    virtual int blockSize() const;
    // Silence queued after the last sample at the end of input, for an
    // encoder that gives its last samples back only when more follow.
    virtual int endSilence() const { return 0; }
    // Encodes whole frames while the FIFO holds that many.
    int encodeWhole();
    // Takes the resampler's remaining samples into the FIFO, encoding whole
    // frames on the way.
    int drainResampler();
    // True for the call that carries the end of the input.
    bool endCall() const;
    // False, after a line to the log, for a frame of another layout, rate or
    // sample format than the resampler was set up for: the run must fail.
    bool frameMatches() const;
    // Sample memory for one encoder frame.
    int frameBuffer(AVFrame* frame);
    int writePackets();
    int drainEncoder();

    PipelineContext* context = nullptr;
    IInput* input = nullptr;
    IOutput* output = nullptr;
    uint8_t** convertBuffer = nullptr;
    AVAudioFifo* fifo = nullptr;
    // Sample memory of the encoder frames, used again for every frame.
    AVBufferPool* encodeBuffer = nullptr;
    int lastError = 0;
    int64_t nextPts = 0;
    // Packets the encoder gives for frames that only prime it; not written.
    int packetsToDrop = 0;
    TranscodeSettings* settings;
    SwrContext* swr = nullptr;
    // What the resampler was set up for.
    AVSampleFormat inFormat = AV_SAMPLE_FMT_NONE;
    AVChannelLayout inLayout = {};
    int inChannels = 0;
    int inRate = 0;
    AVSampleFormat outFormat = AV_SAMPLE_FMT_NONE;
    bool ended = false;
};

constexpr int convertCapacity = 192000;
