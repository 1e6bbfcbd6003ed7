#include "engine/convert/IConver.h"

// Default stage: opening and processing do nothing and report success.
int IConver::open(IInput*, IOutput*, PipelineContext*) { return 1; }

int IConver::process() { return 1; }
