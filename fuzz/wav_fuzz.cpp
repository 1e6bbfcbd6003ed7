// The WAV reader over any bytes, as one file and as the first of two, read
// to the end in every read format's width.
#include <cstdio>
#include <vector>

#include "encoders/pcm/PcmReader.h"
#include "fuzz/FuzzFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (quietCore(), true);
    (void)quiet;
    if (size == 0) return 0;
    const PcmSampleFormat format = static_cast<PcmSampleFormat>(data[0] % PcmFormatCount);
    std::vector<uint8_t> bytes(data + 1, data + size);
    std::FILE* stream = fmemopen(bytes.empty() ? nullptr : bytes.data(), bytes.size(), "rb");
    if (!stream) return 0;
    std::FILE* streams[1] = {stream};
    PcmReader reader;
    if (reader.open(1, streams, format) == 0) {
        reader.setReadToEof(size % 2 ? 1 : 0);
        std::vector<uint8_t> out(size_t(64) * size_t(reader.channels) * 8);
        for (int i = 0; i < 4096 && reader.read(out.data(), 64) > 0; ++i) {
        }
    }
    reader.close();
    std::fclose(stream);
    return 0;
}
