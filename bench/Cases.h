#pragma once
// Every benchmark case: our program doing a job, and the ffmpeg command
// doing the same work on the same input.
#include <string>
#include <vector>

#include "bench/Harness.h"
#include "bench/Inputs.h"

namespace bench {

// Outputs go to outDir, on the inputs' filesystem. driver is our headless
// driver, which runs the sessions the pages' jobs run.
std::vector<Case> benchCases(const Inputs& in, const std::string& driver, const std::string& outDir);

}  // namespace bench
