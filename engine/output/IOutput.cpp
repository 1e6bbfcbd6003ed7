#include "engine/output/IOutput.h"

StagedFile* IOutput::fileFor(const std::string& path) {
    if (staged) {
        for (StagedFile& file : *staged)
            if (file.finalPath() == path && file.descriptor() >= 0) return &file;
        return nullptr;
    }
    own.emplace_back();
    return own.back().createInPlace(path) >= 0 ? &own.back() : nullptr;
}
