#pragma once
// The read-and-decode loop of a transcode: builds the converter chain for the
// output type, reads every packet of the chosen stream of every input file,
// decodes it and hands each frame (or, for the copy types, each packet) to
// the head stage; at the end lets the chain flush and finishes the output.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "engine/convert/IConver.h"
#include "engine/transcode/DamageReport.h"
#include "engine/transcode/FrameShape.h"
#include "platform/LoggedErrors.h"

class IInput;
class IOutput;
class ReSample;
class SoundTouchRate;
class SourceFile;
class SourceList;
class StreamDescription;
struct PipelineContext;
struct TranscodeSettings;

class Pipeline {
public:
    enum Result { Failed = -1, Cancelled = 0, Finished = 1 };

    Pipeline();
    ~Pipeline();
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    // 1 when the run may start; 0 after a failure that was reported (nothing
    // may then be run). The copy types' chain opens here; a decoding chain
    // opens with the first decoded frame, whose shape it is built for.
    int build(SourceList* sources, IInput* input, IOutput* output, PipelineContext* context);
    // Finished, Cancelled or Failed; the output is finished in every case.
    int run();
    // What the run passed over, as its log says it at the end.
    const std::vector<std::string>& damageLines() const { return damage.saidLines(); }

private:
    bool copying() const;
    bool seekForCut();
    // Sends a packet (null: the end of the file) and delivers every frame
    // the decoder gives for it; notes the errors the decoder only logged.
    int decode(const AVPacket* sent);
    int sendAndReceive(const AVPacket* sent);
    // Delivers the frames the decoder holds, until it wants a packet or, once
    // drained, has no more.
    int receiveFrames();
    // Counts a packet the decoder refused, at the end of what it gave so far.
    void refused();
    // Hands the packet to a copy stage.
    int copy();
    int deliver();
    // Opens the decoding chain for the shape of the first frame.
    int openChain(const AVFrame* first);
    int openHead();
    int endInput();
    int finish(int result);
    const std::string& filePath() const;
    // Microseconds from the start of the file being read.
    int64_t fileMicroseconds(int64_t timestamp) const;
    int64_t frameMicroseconds(const AVFrame* frame) const;
    // Makes file `index` (its stream `current`) the one being read.
    void takeFile(int index, IInput* current);
    // Notes a file that ended before the length its header states.
    void endFile();

    AVFormatContext* formatContext = nullptr;
    AVCodecContext* decoderContext = nullptr;
    AVPacket* packet = nullptr;
    int32_t streamNumber = 0;
    TranscodeSettings* settings;
    StreamDescription* description = nullptr;
    std::unique_ptr<IConver> head;
    std::unique_ptr<ReSample> reSample;
    std::unique_ptr<SoundTouchRate> soundTouchRate;
    PipelineContext* context = nullptr;
    IInput* input = nullptr;
    IOutput* output = nullptr;
    SourceList* sourceList = nullptr;
    // The input list's opened files, read one after the other.
    const std::vector<std::unique_ptr<SourceFile>>* files = nullptr;
    bool built = false;
    IInput* chainInput = nullptr;  // the first file's stream: the chain reads its description
    bool chainOpened = false;
    FrameShape shape;
    DamageReport damage;
    int64_t refusals = 0;
    std::unique_ptr<LoggedErrors> decoderErrors;  // of the file being read

    AVRational timeBase{1, 1};
    int64_t lastTimestamp = AV_NOPTS_VALUE;
    bool seekDone = false;
    int fileIndex = 0;  // of the file being read
    AVRational fileTimeBase{1, 1};
    int64_t fileStart = 0;  // microseconds
    // End of the last frame (or packet) of the file taken so far: where the
    // next one starts, and where a refused packet lay.
    int64_t fileEnd = 0;
};
