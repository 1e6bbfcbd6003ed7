#include "engine/rawstream/RawStreamProbe.h"

#include <memory>

#include "platform/PathText.h"
#include "engine/rawstream/Splitting.h"

bool isRawStreamName(const std::string& path) {
    const std::string extension = fileExtension(path);
    for (const char* raw : {".ac3", ".thd", ".mlp", ".thd+ac3"})
        if (sameTextIgnoringCase(extension, raw)) return true;
    return false;
}

int probeRawStream(const std::string& path) {
    if (!isRawStreamName(path)) return ProbeUnknown;
    std::unique_ptr<Splitting> splitter(Splitting::create());
    if (!splitter || !splitter->openForProbe(path, 2)) return ProbeUnknown;
    return splitter->probe();
}
