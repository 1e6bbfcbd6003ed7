#pragma once
// Probe and split of raw TrueHD/MLP/AC-3 streams.
#include <cstdint>
#include <string>

#include "engine/rawstream/ProbeKind.h"

class truehd_ac3_splitting {
public:
    // Copies every TrueHD/MLP unit of the input that checks out whole into
    // the temporary file and drops the AC-3 frames. What cannot be kept is
    // left out and logged with the audio it costs: bytes before the first
    // whole unit, damaged bytes up to where the stream can be taken up
    // again, units missing or repeated, and a unit that the end of the file
    // cuts off. False after a read, write or flush failure, or when no chain
    // of TrueHD units was found at all (reported); the temporary file is
    // then removed.
    virtual bool split() = 0;
    // Opens the input and reads its first n x 192000 bytes; null on failure.
    virtual const uint8_t* openForProbe(const std::string& path, int n) = 0;
    // Opens the input, reads its first chunk and creates the temporary file,
    // which has no name; null on failure.
    virtual const uint8_t* openForSplit(const std::string& path) = 0;
    // The kind the units of the data read show, read as the split pass
    // reads them (from the first major sync that checks out, whatever comes
    // before it); TrueHD or MLP needs a chain of kUnitsOfATrack units.
    // ProbeUnknown when nothing tells: the file is then left to FFmpeg.
    virtual ProbeKind probe() = 0;
    // Lets go of the temporary file, which then goes with the last
    // descriptor on it; nonzero when there was one.
    virtual int removeOutput() = 0;
    // Closes the input; the temporary file stays until removeOutput.
    virtual void close() = 0;
    virtual ~truehd_ac3_splitting() = default;
};
