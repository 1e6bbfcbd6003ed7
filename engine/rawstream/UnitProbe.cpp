#include "engine/rawstream/UnitProbe.h"

#include "engine/rawstream/UnitReader.h"

namespace {

struct Seen {
    int units = 0;      // TrueHD/MLP units in a chain
    bool trueHD = false, extension = false;  // else MLP
    int ac3Frames = 0;
    int gapsBetweenFrames = 0;  // bytes that are no unit between two AC-3 frames
};

ProbeKind kindOf(const Seen& seen) {
    const bool ac3 = seen.ac3Frames > 0;
    if (seen.units >= kUnitsOfATrack) {
        if (seen.trueHD) {
            if (seen.extension) return ac3 ? ProbeTrueHDAtomsCore : ProbeTrueHDAtoms;
            return ac3 ? ProbeTrueHDCore : ProbeTrueHD;
        }
        return ac3 ? ProbeMlpCore : ProbeMlp;
    }
    // AC-3 frames with bytes between them that are no chain: an interleaved
    // stream whose every major sync is damaged, for the split pass to say so.
    if (seen.gapsBetweenFrames >= 2) return ProbeTrueHDCore;
    return ac3 ? ProbeAc3 : ProbeUnknown;
}

}  // namespace

ProbeKind probeUnits(UnitSource& source) {
    UnitReader reader(source);
    Seen seen;
    bool gapAfterFrame = false;
    for (uint64_t at = 0;;) {
        const Reading r = reader.read(at);
        if (r.kind == Reading::End || r.kind == Reading::Cut || r.kind == Reading::Failed) break;
        switch (r.kind) {
        case Reading::TrueHd:
            ++seen.units;
            if (r.unit.kind == RawUnit::TrueHDSync) seen.trueHD = true;
            if (reader.sync().extension && r.unit.kind == RawUnit::TrueHDSync) seen.extension = true;
            gapAfterFrame = false;
            break;
        case Reading::Ac3:
        case Reading::DamagedAc3:
            if (gapAfterFrame) ++seen.gapsBetweenFrames;
            gapAfterFrame = false;
            ++seen.ac3Frames;
            break;
        case Reading::Damage: gapAfterFrame = gapAfterFrame || seen.ac3Frames > 0; break;
        default: break;
        }
        at = r.end;
    }
    return kindOf(seen);
}
