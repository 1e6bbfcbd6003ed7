#pragma once
// Reads a raw TrueHD/MLP/AC-3 stream unit by unit, each checked whole: at a
// position it says "an AC-3 frame", "a TrueHD/MLP unit" or "damage up to
// the next position where a checked chain resumes". The units' input timing
// shows units missing or repeated at unit boundaries as damage too. Every
// byte is looked at a bounded number of times: linear in the input.
#include <cstdint>

#include "engine/rawstream/RawUnit.h"
#include "engine/rawstream/UnitCheck.h"
#include "engine/rawstream/UnitSource.h"

struct Reading {
    enum Kind {
        TrueHd,      // a whole TrueHD/MLP unit: keep it
        Ac3,         // a whole AC-3 frame
        DamagedAc3,  // an AC-3 frame whose CRC fails but whose length leads to the next unit
        Damage,      // [offset, end) cannot be kept; the stream resumes at end
        Cut,         // the input ends inside the unit at offset
        End,
        Failed,      // the source could not be read
    } kind = End;
    uint64_t offset = 0, end = 0;
    RawUnit unit;                  // TrueHd, Ac3, DamagedAc3
    const uint8_t* bytes = nullptr;  // TrueHd: the unit's bytes, until the next read
    // TrueHd: samples its timing says are missing before it (a major sync
    // after whole units that are not in the input). Damage: samples missing
    // between the last unit kept and where it resumes; -1 when nothing was
    // kept yet or nothing resumes.
    int64_t missingSamples = 0;
    // Damage that begins with units whose timing goes back: the samples they repeat.
    int64_t repeatedSamples = 0;
    bool atAc3Frame = false;  // Damage: an AC-3 sync word and frame size begin it
};

class UnitReader {
public:
    explicit UnitReader(UnitSource& source) : source_(source) {}
    // The reading at offset; the walk reads each next one at the end of the last.
    Reading read(uint64_t offset);
    // What the last major sync kept said (sample rate, samples per unit).
    const MajorSyncInfo& sync() const { return sync_; }
    bool started() const { return started_; }

private:
    enum class Scan { Start, Damage, Repeat };
    struct Unit {
        RawUnit unit;
        MajorSyncInfo sync;
        const uint8_t* bytes = nullptr;
        size_t available = 0;  // bytes at `bytes`: the unit and the start of the next when there
    };

    Reading readBeforeStart(uint64_t at);
    Reading readWalking(uint64_t at);
    // A unit whose first bytes check out at `at` with everything it needs
    // read; false (and *failed on a failed read) when none begins there.
    bool unitAt(uint64_t at, bool trueHdOnly, Unit* found, bool* failed);
    // An AC-3 frame whose CRCs show it whole.
    static bool wholeAc3(const Unit& u);
    // Whether a unit begins where u ends (one without a major sync at
    // nextTiming), or the input ends there.
    bool nextBegins(const Unit& u, uint64_t at, uint16_t nextTiming) const;
    bool wholeTrueHd(const Unit& u, uint64_t at) const;
    // Damage from damageFrom to the next position at or after `from` where a
    // checked chain resumes.
    Reading scan(uint64_t damageFrom, uint64_t from, Scan mode, int64_t repeated);
    Reading keep(const Unit& u, uint64_t at, int64_t missing);

    UnitSource& source_;
    bool started_ = false;
    MajorSyncInfo sync_;
    uint16_t nextTiming_ = 0;   // of the TrueHD unit after the last kept
    bool resuming_ = false;     // the unit at resumeAt_ is taken whatever its timing
    uint64_t resumeAt_ = 0;
};
