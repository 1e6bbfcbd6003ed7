// pcm FORMAT FILE...: reads WAV files through the PCM reader and writes the
// interleaved samples to standard output ("-" reads standard input).
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <vector>

#include "driver/Command.h"
#include "encoders/pcm/PcmReader.h"
#include "platform/RegularFile.h"

namespace {

// Indexed by PcmSampleFormat value, because formatCode's index is cast straight to that format and
// also indexes PcmFormatBytes.
const char* const formatNames[PcmFormatCount] = {"u8", "s8", "s16", "s20", "s24", "s32", "flt", "dbl"};

int formatCode(const char* name) {
    for (int i = 0; i < PcmFormatCount; ++i)
        if (std::strcmp(name, formatNames[i]) == 0) return i;
    return -1;
}

// Standard input was not opened here, so it is left open, and null entries are skipped.
void closeAll(std::vector<FILE*>& streams) {
    for (FILE* s : streams)
        if (s && s != stdin) std::fclose(s);
}

int run(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: pcm u8|s8|s16|s20|s24|s32|flt|dbl FILE...\n");
        return 2;
    }
    const int code = formatCode(argv[1]);
    if (code < 0) {
        std::fprintf(stderr, "unknown sample format: %s\n", argv[1]);
        return 2;
    }
    std::vector<FILE*> streams;
    for (int i = 2; i < argc; ++i) {
        // Each argument becomes one input stream of the reader, in order, and "-" stands for
        // standard input.
        FILE* s = std::strcmp(argv[i], "-") == 0 ? stdin : openRegularStream(argv[i]);
        if (!s) {
            std::fprintf(stderr, "cannot open %s\n", argv[i]);
            closeAll(streams);
            return 1;
        }
        streams.push_back(s);
    }
    PcmReader reader;
    const int32_t count = static_cast<int32_t>(streams.size());
    if (reader.open(count, streams.data(), static_cast<PcmSampleFormat>(code), argv + 2) < 0) {
        closeAll(streams);
        return 1;
    }
    reader.setReadToEof(0);
    std::fprintf(stderr, "channels=%d rate=%d mask=0x%X samples=%llu\n", reader.channels, reader.sampleRate,
                 reader.channelMask, static_cast<unsigned long long>(reader.sampleCount));
    // About a megabyte per read, at least one frame.
    const size_t frameBytes = static_cast<size_t>(reader.channels) * PcmFormatBytes[code];
    // Two channels of s16 give frameBytes 4, so each read asks for 262144 frames. A frame larger
    // than a megabyte still gets one frame per read.
    const int32_t frames = static_cast<int32_t>(std::max<size_t>(1, (size_t(1) << 20) / frameBytes));
    std::vector<unsigned char> buffer(frames * frameBytes);
    int status = 0;
    for (;;) {
        // The count returned is in frames: a negative value is a read error and zero is the end of
        // the input.
        const int n = reader.read(buffer.data(), frames);
        if (n < 0) {
            status = 1;
            break;
        }
        if (n == 0) break;
        // The write is n items of frameBytes each, so a short write shows up as fewer items than
        // frames read.
        if (std::fwrite(buffer.data(), frameBytes, static_cast<size_t>(n), stdout) != static_cast<size_t>(n)) {
            std::fprintf(stderr, "error writing samples\n");
            status = 1;
            break;
        }
    }
    // Data still in stdio's buffer can fail only at the flush. An earlier error keeps its own
    // message and status.
    if (std::fflush(stdout) != 0 && status == 0) {
        std::fprintf(stderr, "error writing samples\n");
        status = 1;
    }
    reader.close();
    closeAll(streams);
    return status;
}

const DriverCommand command("pcm", "u8|s8|s16|s20|s24|s32|flt|dbl FILE...", run);

}  // namespace
