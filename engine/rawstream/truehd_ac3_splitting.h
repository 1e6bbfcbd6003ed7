#pragma once
// Probe and split of raw TrueHD/MLP/AC-3 streams.
#include <cstdint>
#include <string>

#include "engine/rawstream/ProbeKind.h"

class truehd_ac3_splitting {
public:
    // Copies every TrueHD/MLP unit of the input, from its first whole unit
    // on (firstWholeUnit; the log says how many bytes came before it), into
    // the temporary file and drops the AC-3 frames; a unit that the end of
    // the file cuts off is left out, and the log says where it starts. False
    // after a read, write or flush failure or a damaged unit (its byte
    // offset is reported); the temporary file is then removed.
    virtual bool split() = 0;
    // Opens the input and reads its first n x 192000 bytes; null on failure.
    virtual const uint8_t* openForProbe(const std::string& path, int n) = 0;
    // Opens the input, reads its first chunk and creates the temporary file,
    // which has no name; null on failure.
    virtual const uint8_t* openForSplit(const std::string& path) = 0;
    // The kind the unit chain from the start of the data read shows or, when
    // that chain holds no major sync (a stream cut between two, a damaged
    // first unit), the chain from the first later major sync whose units
    // reach another.
    // ProbeUnknown when neither tells: the file is then left to FFmpeg.
    virtual ProbeKind probe() = 0;
    // Lets go of the temporary file, which then goes with the last
    // descriptor on it; nonzero when there was one.
    virtual int removeOutput() = 0;
    // Closes the input; the temporary file stays until removeOutput.
    virtual void close() = 0;
    virtual ~truehd_ac3_splitting() = default;
};
