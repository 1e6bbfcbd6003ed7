#include "engine/rawstream/UnitReader.h"

namespace {

// Timing differences modulo 65536 below this go forward, the others back.
constexpr uint16_t kTimingAhead = 0x8000;

Reading frameReading(Reading::Kind kind, const RawUnit& frame, uint64_t at) {
    Reading r;
    r.kind = kind;
    r.offset = at;
    r.end = at + frame.length;
    r.unit = frame;
    return r;
}

}  // namespace

bool UnitReader::unitAt(uint64_t at, bool trueHdOnly, Unit* found, bool* failed) {
    size_t available = 0;
    const uint8_t* bytes = source_.bytesAt(at, kUnitCheckBytes, &available);
    if (!bytes) {
        *failed = true;
        return false;
    }
    Unit u;
    u.sync = sync_;
    if (!checkUnitStart(bytes, available, &u.sync, &u.unit, trueHdOnly)) return false;
    // The whole unit and the start of the next, in one window.
    u.bytes = source_.bytesAt(at, u.unit.length + kUnitCheckBytes, &u.available);
    if (!u.bytes) {
        *failed = true;
        return false;
    }
    *found = u;
    return true;
}

bool UnitReader::wholeAc3(const Unit& u) {
    return u.unit.kind == RawUnit::Ac3 && u.available >= u.unit.length &&
           checkUnitBody(u.bytes, u.unit) == BodyCheck::Whole;
}

bool UnitReader::nextBegins(const Unit& u, uint64_t at, uint16_t nextTiming) const {
    if (u.available < u.unit.length) return false;
    const size_t rest = u.available - u.unit.length;
    // The input ends where the next unit's first bytes would be: nothing to check it by.
    if (rest < kUnitCheckBytes && at + u.available == source_.size()) return true;
    MajorSyncInfo sync = u.sync;
    RawUnit next;
    if (!checkUnitStart(u.bytes + u.unit.length, rest, &sync, &next)) return false;
    return next.kind != RawUnit::NoSync || next.timing == nextTiming;
}

bool UnitReader::wholeTrueHd(const Unit& u, uint64_t at) const {
    if (u.available < u.unit.length) return false;
    switch (checkUnitBody(u.bytes, u.unit)) {
    case BodyCheck::Whole: return true;
    case BodyCheck::Damaged: return false;
    case BodyCheck::Unchecked: break;
    }
    // Without its checks, the unit's length is right where the next unit begins at its end.
    return nextBegins(u, at, uint16_t(u.unit.timing + u.sync.unitSamples));
}

Reading UnitReader::keep(const Unit& u, uint64_t at, int64_t missing) {
    started_ = true;
    sync_ = u.sync;
    nextTiming_ = uint16_t(u.unit.timing + u.sync.unitSamples);
    Reading r;
    r.kind = Reading::TrueHd;
    r.offset = at;
    r.end = at + u.unit.length;
    r.unit = u.unit;
    r.bytes = u.bytes;
    r.missingSamples = missing;
    return r;
}

Reading UnitReader::read(uint64_t at) {
    Reading r;
    r.offset = r.end = at;
    if (at >= source_.size()) return r;
    return started_ ? readWalking(at) : readBeforeStart(at);
}

Reading UnitReader::readBeforeStart(uint64_t at) {
    // Only a whole AC-3 frame or a major sync that checks out whole: a
    // decoder starts at a major sync.
    Unit u;
    bool failed = false;
    Reading r;
    r.offset = at;
    if (unitAt(at, false, &u, &failed)) {
        if (wholeAc3(u)) return frameReading(Reading::Ac3, u.unit, at);
        if ((u.unit.kind != RawUnit::Ac3 || unitAt(at, true, &u, &failed)) && wholeTrueHd(u, at))
            return keep(u, at, -1);
    }
    if (failed) {
        r.kind = Reading::Failed;
        return r;
    }
    return scan(at, at + 1, Scan::Start, 0);
}

Reading UnitReader::readWalking(uint64_t at) {
    const bool resumed = resuming_ && at == resumeAt_;
    resuming_ = false;
    Reading r;
    r.offset = at;
    size_t available = 0;
    if (!source_.bytesAt(at, kUnitCheckBytes, &available)) {
        r.kind = Reading::Failed;
        return r;
    }
    const bool endsSoon = available < kUnitCheckBytes && at + available == source_.size();
    if (available < kRawUnitHeaderBytes) {
        r.kind = Reading::Cut;
        return r;
    }
    Unit u, frame;
    bool failed = false, isFrame = false, isUnit = unitAt(at, false, &u, &failed);
    if (isUnit && u.unit.kind == RawUnit::Ac3) {
        frame = u;
        isFrame = true;
        if (wholeAc3(frame)) return frameReading(Reading::Ac3, frame.unit, at);
        // A TrueHD unit may begin with the same two bytes as an AC-3 frame.
        isUnit = unitAt(at, true, &u, &failed);
    }
    // A unit the end of the input cuts off, where the chain expects one.
    const bool expected = resumed || u.unit.majorSync() || u.unit.timing == nextTiming_;
    if (isUnit && u.available < u.unit.length && !isFrame && expected) {
        r.kind = Reading::Cut;
        return r;
    }
    const bool whole = isUnit && wholeTrueHd(u, at);
    const uint16_t delta = uint16_t(u.unit.timing - nextTiming_);
    if (whole && (resumed || delta == 0)) return keep(u, at, 0);
    if (failed) {
        r.kind = Reading::Failed;
        return r;
    }
    if (isFrame) {
        if (frame.available < frame.unit.length) {
            r.kind = Reading::Cut;
            return r;
        }
        // Left out as every AC-3 frame is; the TrueHD goes on after it.
        if (nextBegins(frame, at, nextTiming_)) return frameReading(Reading::DamagedAc3, frame.unit, at);
    }
    if (whole) {
        // A decoder starts again at a major sync: the units before it are missing.
        if (delta < kTimingAhead && u.unit.majorSync()) return keep(u, at, delta);
        if (delta >= kTimingAhead) return scan(at, at + 1, Scan::Repeat, 0x10000 - delta);
    }
    if (endsSoon) {
        r.kind = Reading::Cut;
        return r;
    }
    return scan(at, at + 1, Scan::Damage, 0);
}

Reading UnitReader::scan(uint64_t damageFrom, uint64_t from, Scan mode, int64_t repeated) {
    Reading r;
    r.kind = Reading::Damage;
    r.offset = damageFrom;
    r.end = source_.size();
    r.missingSamples = -1;
    r.repeatedSamples = repeated;
    size_t available = 0;
    const uint8_t* first = source_.bytesAt(damageFrom, kRawUnitHeaderBytes, &available);
    if (!first) {
        r.kind = Reading::Failed;
        return r;
    }
    if (available >= kRawUnitHeaderBytes && first[0] == 0x0B && first[1] == 0x77) {
        MajorSyncInfo sync;
        RawUnit unit;
        r.atAc3Frame = checkUnitStart(first, available, &sync, &unit) && unit.kind == RawUnit::Ac3;
    }
    // Each position costs a few byte compares unless it holds a sync word or,
    // for a unit without a major sync, the very timing the chain expects.
    for (uint64_t at = from; at + kRawUnitHeaderBytes <= source_.size(); ++at) {
        const uint8_t* bytes = source_.bytesAt(at, kRawUnitHeaderBytes, &available);
        if (!bytes) {
            r.kind = Reading::Failed;
            return r;
        }
        const bool major = isMajorSyncWord(be32(bytes + 4));
        const bool timed = started_ && be16(bytes + 2) == nextTiming_;
        const bool frame = !started_ && bytes[0] == 0x0B && bytes[1] == 0x77;
        if (!major && !timed && !frame) continue;
        Unit u;
        bool failed = false;
        // Before a major sync the units between AC-3 frames cannot be checked:
        // a frame is known by its CRCs alone.
        if (frame && unitAt(at, false, &u, &failed) && wholeAc3(u)) {
            r.end = at;
            return r;
        }
        if ((major || timed) && unitAt(at, true, &u, &failed)) {
            const uint16_t delta = uint16_t(u.unit.timing - nextTiming_);
            const bool resumes = u.unit.majorSync() ? mode != Scan::Repeat || delta < kTimingAhead : delta == 0;
            if (resumes && nextBegins(u, at, uint16_t(u.unit.timing + u.sync.unitSamples))) {
                r.end = at;
                if (started_) r.missingSamples = u.unit.majorSync() ? delta : 0;
                resuming_ = true;
                resumeAt_ = at;
                return r;
            }
        }
        if (failed) {
            r.kind = Reading::Failed;
            return r;
        }
    }
    return r;
}
