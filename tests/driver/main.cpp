#include <cstdio>
#include <cstring>

#include "driver/Command.h"
#include "platform/Utf8Log.h"

DriverCommand::DriverCommand(const char* n, const char* u, DriverMain r) : name(n), usage(u), run(r) {
    all().push_back(this);
}

std::vector<const DriverCommand*>& DriverCommand::all() {
    static std::vector<const DriverCommand*> commands;
    return commands;
}

static int usage() {
    std::fprintf(stderr, "usage: driver COMMAND [ARGS...]\n");
    for (const DriverCommand* c : DriverCommand::all()) std::fprintf(stderr, "  %s %s\n", c->name, c->usage);
    return 2;
}

int main(int argc, char** argv) {
    useUtf8Log();
    if (argc < 2) return usage();
    for (const DriverCommand* c : DriverCommand::all())
        if (std::strcmp(c->name, argv[1]) == 0) return c->run(argc - 1, argv + 1);
    std::fprintf(stderr, "unknown command: %s\n", argv[1]);
    return usage();
}
