#pragma once
// One decodable audio stream of an opened input file.
struct AVCodec;
struct AVCodecContext;
struct AVFormatContext;
struct AVStream;
class StreamDescription;

class IInput {
public:
    virtual ~IInput() = default;
    virtual AVFormatContext* formatContext() = 0;  // the file's demuxer, not owned
    virtual AVCodecContext* codecContext() = 0;    // the opened decoder, owned
    virtual const AVCodec* codec() = 0;
    virtual StreamDescription* description() = 0;
    // Opens the decoder of `stream` and describes it; `slot` is its position
    // among the audio streams kept for the file.
    virtual bool open(AVStream* stream, AVFormatContext* file, int slot) = 0;
};
