#include "engine/output/IOutput.h"

#include "engine/common/PipelineContext.h"

// The encoding stages count the samples they hand on.
bool IOutput::wroteAudio() const { return context && context->samplesDone > 0; }
