#include "engine/output/OutDTS.h"

#include "engine/common/PipelineContext.h"

OutDTS::~OutDTS() {
    // The file closes with this output; the stage must not write into it after.
    if (context) context->outputHandle = nullptr;
}

int OutDTS::open(OutputSet& files, PipelineContext* ctx) {
    context = ctx;
    if (!file.create(&files[0])) return -12;
    context->outputHandle = file.stream();
    return 1;
}

int OutDTS::finish() {
    context->outputHandle = nullptr;
    if (file.close()) return 1;
    reportWriteFailure();
    return -12;
}
