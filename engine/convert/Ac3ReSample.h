#pragma once
// Converts and encodes for the AC-3 output; the shared steps do all the work.
#include "engine/convert/IReSample.h"

class Ac3ReSample : public IReSample {};
