#pragma once
// Converts and encodes for the AAC (ADTS) output; the shared steps do all the work.
#include "engine/IReSample.h"

class AacReSample : public IReSample {};
