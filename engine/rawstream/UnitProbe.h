#pragma once
// What the units of a raw stream's first bytes hold, read as the split pass
// reads them.
#include "engine/rawstream/ProbeKind.h"
#include "engine/rawstream/UnitSource.h"

// Units a chain of TrueHD/MLP units needs to be a track, not a unit that
// turned up by chance (FFmpeg's encoder puts a major sync every 16).
constexpr int kUnitsOfATrack = 16;

ProbeKind probeUnits(UnitSource& source);
