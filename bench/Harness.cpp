/*
 * Runs each side of a benchmark case as child processes and turns repeated runs into the medians,
 * ratio range and peak memory the table prints. measure calls runSide, which times a side's
 * commands in order through runCommand. runCommand spawns one program through spawnAndWait and, on
 * failure, prints a pasteable shell line and the error log. Every child's standard error goes to
 * the same log file.
 */
#include "bench/Harness.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>

extern char** environ;

namespace bench {

namespace {

// Takes the vector by value, so sorting leaves the caller's copy alone; {3,1,2} gives 2, and
// {4,1,3,2} gives (2+3)/2 = 2.5.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Words made only of the listed characters pass unchanged; anything else is wrapped in single
// quotes, each inner quote becoming '\'' so that it's becomes 'it'\''s'.
std::string quoted(const std::string& word) {
    if (word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_./=:+,") ==
        std::string::npos)
        return word;
    std::string q = "'";
    for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs argv with standard output discarded and standard error into log;
// the exit status, and the child's own peak resident set.
int spawnAndWait(const std::vector<std::string>& argv, const std::string& log, long* peakKiB) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // Opened with O_TRUNC at every spawn, so the log holds only the most recent command's
    // messages.
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid;
    int status = -1;
    rusage usage{};
    // posix_spawnp searches PATH for args[0]; when spawning fails, status stays -1 and usage stays
    // zero. wait4 reports usage for this child alone, so ru_maxrss is not mixed with the harness's
    // own memory.
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) wait4(pid, &status, 0, &usage);
    posix_spawn_file_actions_destroy(&actions);
    *peakKiB = usage.ru_maxrss;
    // A child killed by a signal, or one never started, yields -1, which callers treat like any
    // nonzero exit.
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::string shellLine(const Side& side) {
    std::string line;
    for (const auto& command : side.commands) {
        if (!line.empty()) line += " && ";
        for (size_t i = 0; i < command.size(); ++i) line += (i ? " " : "") + quoted(command[i]);
    }
    return line;
}

bool runCommand(const std::vector<std::string>& argv, const std::string& errorLog, double* peakMiB) {
    long kib = 0;
    if (spawnAndWait(argv, errorLog, &kib) != 0) {
        std::cerr << "failed: " << shellLine(Side{{argv}, {}}) << "\n" << std::ifstream(errorLog).rdbuf();
        return false;
    }
    if (peakMiB) *peakMiB = double(kib) / 1024;
    return true;
}

bool Harness::runSide(const Side& side, Run* run) const {
    // Outputs are removed before the clock starts, so deleting them is not timed and no command
    // finds a previous run's file.
    for (const std::string& out : side.outputs) std::remove(out.c_str());
    const auto start = std::chrono::steady_clock::now();
    double peak = 0;
    for (const auto& command : side.commands) {
        double mib = 0;
        if (!runCommand(command, errorLog_, &mib)) return false;
        // The peak is the largest single command's resident set, not a sum, because the commands
        // run one after another.
        peak = std::max(peak, mib);
    }
    run->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run->peakMiB = peak;
    return true;
}

bool Harness::measure(const Case& c, Result* result) const {
    Run ours, theirs;
    // Warm-up times are discarded, but their peaks seed peakA and peakB below.
    if (!runSide(c.ours, &ours) || !runSide(c.ffmpeg, &theirs)) return false;  // warm-up
    std::vector<double> a, b, ratios;
    double peakA = ours.peakMiB, peakB = theirs.peakMiB;
    for (int r = 0; r < rounds_; ++r) {
        // Even rounds run ours first and odd rounds run ffmpeg first, so neither side always runs
        // second.
        const bool oursFirst = r % 2 == 0;
        if (!runSide(oursFirst ? c.ours : c.ffmpeg, oursFirst ? &ours : &theirs) ||
            !runSide(oursFirst ? c.ffmpeg : c.ours, oursFirst ? &theirs : &ours))
            return false;
        a.push_back(ours.seconds);
        b.push_back(theirs.seconds);
        // Ratios are paired round by round, so the median ratio can differ from oursSeconds /
        // ffmpegSeconds.
        ratios.push_back(ours.seconds / theirs.seconds);
        peakA = std::max(peakA, ours.peakMiB);
        peakB = std::max(peakB, theirs.peakMiB);
    }
    result->oursSeconds = median(a);
    result->ffmpegSeconds = median(b);
    result->ratio = median(ratios);
    result->ratioMin = *std::min_element(ratios.begin(), ratios.end());
    result->ratioMax = *std::max_element(ratios.begin(), ratios.end());
    result->oursPeakMiB = peakA;
    result->ffmpegPeakMiB = peakB;
    return true;
}

void printHead() {
    std::printf("%-6s %-51s %8s %8s %6s %6s %6s %8s %8s\n", "signal", "case", "ours s", "ffmpeg s", "ratio", "min", "max",
                "ours MiB", "ffm. MiB");
}

void printRow(const std::string& signal, const std::string& name, const Result& r) {
    std::printf("%-6s %-51s %8.3f %8.3f %6.2f %6.2f %6.2f %8.1f %8.1f\n", signal.c_str(), name.c_str(), r.oursSeconds,
                r.ffmpegSeconds, r.ratio, r.ratioMin, r.ratioMax, r.oursPeakMiB, r.ffmpegPeakMiB);
    // Flushes each row so that results appear case by case even when standard output is a pipe.
    std::fflush(stdout);
}

}  // namespace bench
