// describe FILE: one line per audio stream of the file (or of a playlist's
// first clip), the columns of the transcode page's stream list.
#include <cstdio>

#include "driver/Command.h"
#include "engine/input/SourceList.h"

namespace {

int run(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: describe FILE\n");
        return 2;
    }
    SourceList sources;
    if (!sources.open(argv[1])) return 1;
    const SourceFile& first = *sources.files[0];
    for (int slot = 0; slot < first.streamCount; ++slot) {
        const StreamDescription& d = *first.streams[slot]->description();
        const std::string metadata = d.metadataTexts.empty() ? "" : d.metadataTexts[0];
        std::printf("%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", d.codecText.c_str(), d.layoutText.c_str(),
                    d.sampleFormatText.c_str(), d.durationText.c_str(), d.bitRateText.c_str(),
                    d.languageText.c_str(), metadata.c_str(), d.streamNumberText.c_str(),
                    d.channelsText.c_str(), d.slotText.c_str());
    }
    return 0;
}

const DriverCommand command("describe", "FILE", run);

}  // namespace
