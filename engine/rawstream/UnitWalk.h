#pragma once
// The split pass's walk: reads a raw stream unit by unit, keeps every whole
// TrueHD/MLP unit and says each place where it left bytes out and what
// audio that costs, in the input's time.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/rawstream/UnitReader.h"

class UnitWalk {
public:
    struct Sink {
        virtual ~Sink() = default;
        virtual bool keep(const uint8_t* unit, size_t n) = 0;  // false stops the walk
        virtual void leftOut(const std::string& line) = 0;
        virtual void reached(uint64_t) {}  // the offset the walk is at
    };

    // False when the source could not be read or the sink stopped it.
    bool run(UnitReader& reader, Sink& sink);
    uint64_t keptUnits() const { return keptUnits_; }

private:
    struct LeftOut {
        bool open = false;
        uint64_t from = 0, to = 0;
        int64_t missing = -1, repeated = 0;
        bool atAc3Frame = false;
    };
    void damage(const Reading& r);
    // Says the left-out bytes that end where the unit r resumes the stream.
    void resumes(const Reading& r, uint32_t rate, Sink& sink);
    void endsIn(bool cut, uint64_t at, Sink& sink);

    LeftOut leftOut_;
    uint64_t keptUnits_ = 0;
    int64_t inputSamples_ = 0;  // where the last kept unit ends, in the input's time
};
