#pragma once
// Converts and encodes for the FLAC output; the shared steps do all the work.
#include "engine/convert/IReSample.h"

class FlacReSample : public IReSample {};
