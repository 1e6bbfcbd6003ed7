#pragma once
// Subcommands of the driver register themselves with one static object each.
#include <vector>

using DriverMain = int (*)(int argc, char** argv);  // argv[0] is the subcommand

struct DriverCommand {
    const char* name;
    const char* usage;
    DriverMain run;
    DriverCommand(const char* name, const char* usage, DriverMain run);
    static std::vector<const DriverCommand*>& all();
};
