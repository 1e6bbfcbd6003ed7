#pragma once
// Converts and encodes for the AAC (ADTS) output; the shared steps do all the work.
#include "engine/convert/IReSample.h"

class AacReSample : public IReSample {};
