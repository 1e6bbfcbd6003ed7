#pragma once
// Damage a run passed over without failing, as FFmpeg's tools do: packets
// skipped, and files that end before the length their header states. The
// run's end says it in the log, one line per file and kind, so that a short
// result never passes unremarked.
#include <cstdint>
#include <string>
#include <vector>

class DamageReport {
public:
    enum Kind { RefusedByDecoder, WithoutDtsCore, LoggedByDecoder };

    // A packet of `file` skipped at `microseconds` into it.
    void skipped(Kind kind, const std::string& file, int64_t microseconds);
    // `file` ended at `endMicroseconds`, short of the `statedMicroseconds` its header states.
    void endedEarly(const std::string& file, int64_t endMicroseconds, int64_t statedMicroseconds);
    // The decoder of `file` logged errors for a packet it did not refuse (a
    // failed check, a concealed block), at `microseconds` into it.
    void decoderLogged(const std::string& file, int64_t microseconds);
    // Whether the decoder refused any packet.
    bool anyRefused() const;
    // Writes the lines; each one only once.
    void say();
    // The lines say() wrote, without their line ends, for a window to show.
    const std::vector<std::string>& saidLines() const { return saidLines_; }

private:
    void sayLine(const std::string& line);

    struct Skips {
        Kind kind;
        std::string file;
        int64_t count;
        int64_t firstMicroseconds;
    };
    std::vector<Skips> skips;        // also the places the decoder logged errors at and went on
    std::vector<std::string> lines;  // of the files that ended early
    bool said = false;
    std::vector<std::string> saidLines_;
};
