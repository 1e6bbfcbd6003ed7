/*
 * Turns the reader's readings into kept units and left-out lines. Damage readings gather into one
 * open span, which the next kept TrueHD unit closes with a single line and the end of the input
 * closes with another. inputSamples_ follows the input's time, growing by each kept unit's samples
 * and by missing samples.
 */
#include "engine/rawstream/UnitWalk.h"

#include "engine/rawstream/LeftOutText.h"

void UnitWalk::damage(const Reading& r) {
    // Damage read again where a resume did not check out whole is the same place.
    if (!leftOut_.open) {
        leftOut_ = LeftOut();
        leftOut_.open = true;
        leftOut_.from = r.offset;
        leftOut_.repeated = r.repeatedSamples;
        // Only the span's first reading sets where it begins and what it repeats; later ones move
        // its end and replace what is missing.
        leftOut_.atAc3Frame = r.atAc3Frame;
    }
    leftOut_.to = r.end;
    leftOut_.missing = r.missingSamples;
}

void UnitWalk::resumes(const Reading& r, uint32_t rate, Sink& sink) {
    int64_t missing = r.missingSamples;
    if (leftOut_.open) {
        const LeftOut& d = leftOut_;
        missing = d.missing;
        // One line per span, chosen in this order: nothing kept yet, missing samples, repeated
        // samples, an AC-3 frame at its start, else plain damage.
        if (keptUnits_ == 0)
            sink.leftOut(beginsLeftOutLine(r.offset));
        else if (d.missing > 0)
            sink.leftOut(damagedMissingLine(d.from, r.offset, {inputSamples_, d.missing, rate}));
        else if (d.repeated > 0)
            sink.leftOut(damagedRepeatLine(d.from, r.offset, {inputSamples_ - d.repeated, d.repeated, rate}));
        else if (d.atAc3Frame)
            sink.leftOut(damagedAc3Line(d.from, r.offset));
        else
            sink.leftOut(damagedWholeLine(d.from, r.offset));
        leftOut_.open = false;
    } else if (missing > 0 && keptUnits_ > 0) {
        sink.leftOut(unitsMissingLine(r.offset, {inputSamples_, missing, rate}));
    }
    // A value of -1 never advances the time, and neither do samples missing before the first kept
    // unit.
    if (keptUnits_ > 0 && missing > 0) inputSamples_ += missing;
}

void UnitWalk::endsIn(bool cut, uint64_t at, Sink& sink) {
    if (leftOut_.open && keptUnits_ > 0) sink.leftOut(damagedAtEndLine(leftOut_.from, leftOut_.to));
    leftOut_.open = false;
    // The part of a unit that the end of the file cut off cannot be decoded:
    // the unit is left out, never completed with made-up bytes.
    if (cut && keptUnits_ > 0) sink.leftOut(cutUnitLine(at));
}

bool UnitWalk::run(UnitReader& reader, Sink& sink) {
    for (uint64_t at = 0;;) {
        sink.reached(at);
        const Reading r = reader.read(at);
        switch (r.kind) {
        case Reading::Failed: return false;
        case Reading::End: endsIn(false, at, sink); return true;
        case Reading::Cut: endsIn(true, r.offset, sink); return true;
        case Reading::Damage: damage(r); break;
        case Reading::Ac3: break;
        case Reading::DamagedAc3:
            // Within an open span the frame only widens it, so one line covers both.
            if (leftOut_.open)
                leftOut_.to = r.end;
            else
                sink.leftOut(damagedAc3Line(r.offset, r.end));
            break;
        case Reading::TrueHd:
            resumes(r, reader.sync().sampleRate, sink);
            if (!sink.keep(r.bytes, r.unit.length)) return false;
            ++keptUnits_;
            inputSamples_ += reader.sync().unitSamples;
            break;
        }
        at = r.end;
    }
}
