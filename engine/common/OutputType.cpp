#include "engine/common/OutputType.h"

namespace {

const char* const OutputTypeTexts[outputTypeCount] = {
    "WAVS", "AC3", "DTS", "WAV(RF64)", "FLAC", "Demux", "AAC", "DCA core from DTS-HD",
};

}  // namespace

const char* outputTypeText(int type) {
    return type >= 0 && type < outputTypeCount ? OutputTypeTexts[type] : nullptr;
}
