/*
 * Opens the raw DTS output into the shared context's outputHandle, then closes it in finish,
 * checking the writes, or in the destructor if finish never ran.
 */
#include "engine/OutDTS.h"

#include <cstdio>

#include "engine/PipelineContext.h"
#include "engine/RawFile.h"

OutDTS::~OutDTS() {
    if (context && context->outputHandle) {
        std::fclose(context->outputHandle);
        context->outputHandle = nullptr;
    }
}

int OutDTS::open(const std::string& path, PipelineContext* ctx) {
    context = ctx;
    RawFile file;
    if (!file.create(path)) return -12;
    context->outputHandle = file.release();
    return 1;
}

int OutDTS::finish() {
    std::FILE* f = context->outputHandle;
    if (!f) return 1;
    // Cleared before closing, so the destructor never closes the stream a second time, even after
    // a failure.
    context->outputHandle = nullptr;
    const bool flushed = std::fflush(f) == 0 && !std::ferror(f);
    if (std::fclose(f) != 0 || !flushed) {
        reportWriteFailure();
        return -12;
    }
    return 1;
}
