#pragma once
// Converts and encodes for the WAV with an RF64 header output; the shared steps do all the work.
#include "engine/convert/IReSample.h"

class WavReSample : public IReSample {};
