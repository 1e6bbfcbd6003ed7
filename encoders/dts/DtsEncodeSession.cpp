/*
 * Runs one encode job. A PcmReader supplies interleaved 32-bit samples; each block is reordered
 * into the encoder's channel order, encoded into a frame buffer sized by the encoder, and written
 * out. Calls go openInputs, createEncoder, setOutput, then step until Finished or Failed. finish
 * clears the context, so the destructor frees an encoder only when a run stopped early.
 */
#include "encoders/dts/DtsEncodeSession.h"

#include <cstdlib>

#include "encoders/pcm/PcmBlockRead.h"
#include "platform/Reporter.h"

DtsEncodeSession::~DtsEncodeSession() {
    std::free(readBuffer_);
    std::free(reorderBuffer_);
    // A cancelled or failed run still holds the encoder: release it without a frame.
    if (context_) encoder_.destroy(context_, nullptr);
    reader_.close();
}

bool DtsEncodeSession::openInputs(int32_t count, FILE* const* streams, const char* const* names) {
    if (reader_.open(count, streams, PcmSampleFormat::S32, names) < 0) {
        std::fputs("invalid input file(s)\n", stderr);
        return false;
    }
    reader_.setReadToEof(0);
    return true;
}

bool DtsEncodeSession::createEncoder(int32_t layoutRow, int32_t bitRateRow) {
    // Row 0 requires exactly five input files and row 1 six.
    if (layoutRow < 0 || layoutRow > 1 || bitRateRow < 0 || bitRateRow > 2 || reader_.fileCount != 5 + layoutRow) {
        reportFailure("Invalid DTS encoder settings");
        return false;
    }
    // The rate and arrangement passed on are the class constants 48000 and 9; the inputs' own rate
    // is not consulted here.
    return createEncoder(sampleRate, channelArrangement, DtsJobBitrates[bitRateRow], DtsJobLayoutFlags[layoutRow]);
}

bool DtsEncodeSession::createEncoder(int32_t rate, int32_t arrangement, int32_t bitRate, int32_t flags) {
    context_ = encoder_.create(rate, arrangement, bitRate, flags);
    if (!context_) {
        reportFailure("Could not create the DTS encoder");
        return false;
    }
    // Both buffers hold blockFrames interleaved frames of every input channel.
    const size_t samples = static_cast<size_t>(blockFrames) * static_cast<size_t>(reader_.channels);
    readBuffer_ = static_cast<int32_t*>(std::calloc(samples, sizeof(int32_t)));
    reorderBuffer_ = static_cast<int32_t*>(std::calloc(samples, sizeof(int32_t)));
    // Frames grow with the bit rate and shrink with the rate: size by the encoder.
    frameBuffer_.resize(static_cast<size_t>(encoder_.outputSize(context_)));
    if (!readBuffer_ || !reorderBuffer_ || frameBuffer_.empty()) {
        reportLine("Could not malloc mem!\n");
        reportBox("Could not malloc mem!");
        return false;
    }
    return true;
}

int32_t DtsEncodeSession::frameBytes() { return context_ ? encoder_.outputSize(context_) : 0; }

bool DtsEncodeSession::write(int32_t bytes) {
    // A negative or oversized count, a missing output stream or a short fwrite each count as
    // failure.
    if (bytes >= 0 && static_cast<size_t>(bytes) <= frameBuffer_.size() && output_ &&
        std::fwrite(frameBuffer_.data(), 1, static_cast<size_t>(bytes), output_) == static_cast<size_t>(bytes))
        return true;
    reportLine("Could not write the output file\n");
    return false;
}

EncodeStep DtsEncodeSession::encodeBlock(int32_t frames) {
    encoder_.reorderChannels(context_, readBuffer_, reorderBuffer_);
    const int32_t bytes = encoder_.encodeFrame(context_, reorderBuffer_, frameBuffer_.data());
    if (!write(bytes)) return EncodeStep::Failed;
    // Only the frames actually read are counted, although the encoder always takes 512.
    samplesDone += static_cast<uint64_t>(frames);
    return EncodeStep::More;
}

EncodeStep DtsEncodeSession::finish() {
    // The closing frame carries the end of the signal still in the encoder's history.
    const int32_t bytes = encoder_.destroy(context_, frameBuffer_.data());
    // The context is cleared before the write, so a failed write does not lead the destructor to
    // destroy it a second time.
    context_ = nullptr;
    if (!write(bytes)) return EncodeStep::Failed;
    if (std::fflush(output_) != 0) {
        reportLine("Could not write the output file\n");
        return EncodeStep::Failed;
    }
    return EncodeStep::Finished;
}

EncodeStep DtsEncodeSession::step() {
    if (!context_ || !readBuffer_) return EncodeStep::Failed;
    const int32_t n = readPcmBlock(reader_, readBuffer_, blockFrames);
    if (n < 0) return EncodeStep::Failed;
    if (n > 0 && encodeBlock(n) == EncodeStep::Failed) return EncodeStep::Failed;
    // A short read ends the run. For example, 1000 frames give one full block (More), then 488
    // frames are encoded and the closing frame is written (Finished). A read of 0 goes straight to
    // finish, and any later step returns Failed.
    return n == blockFrames ? EncodeStep::More : finish();
}
