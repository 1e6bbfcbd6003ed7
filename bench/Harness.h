#pragma once
// Runs the two sides of a benchmark case as whole processes, alternating,
// and reduces the runs to the figures the table prints.
#include <string>
#include <vector>

namespace bench {

// What one side does: programs run one after the other and timed together,
// and the files they write (removed before every run, so that each run
// starts without its output).
struct Side {
    std::vector<std::vector<std::string>> commands;
    std::vector<std::string> outputs;
};

struct Case {
    std::string name;
    Side ours;
    Side ffmpeg;
};

struct Result {
    double oursSeconds = 0, ffmpegSeconds = 0;       // medians
    double ratio = 0, ratioMin = 0, ratioMax = 0;    // ours / ffmpeg, run by run
    double oursPeakMiB = 0, ffmpegPeakMiB = 0;       // largest resident set of any run
};

// A side as a shell line that repeats it by hand.
std::string shellLine(const Side& side);

// Runs one program, standard output discarded and standard error into
// errorLog; true when it exited with 0 (else its messages are printed).
// peakMiB: the child's own largest resident set.
bool runCommand(const std::vector<std::string>& argv, const std::string& errorLog, double* peakMiB = nullptr);

class Harness {
public:
    // Child processes write their messages into errorLog; a failed run
    // prints them.
    Harness(int rounds, std::string errorLog) : rounds_(rounds), errorLog_(std::move(errorLog)) {}
    // A warm-up run of each side, then `rounds` pairs, the side that goes
    // first changing every round. False when a run failed.
    bool measure(const Case& c, Result* result) const;

private:
    struct Run {
        double seconds = 0;
        double peakMiB = 0;
    };
    bool runSide(const Side& side, Run* run) const;

    int rounds_;
    std::string errorLog_;
};

// Prints the table's head, and one row.
void printHead();
void printRow(const std::string& signal, const std::string& name, const Result& r);

}  // namespace bench
