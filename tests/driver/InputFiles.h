#pragma once
// The WAV inputs of an encode command, opened as the pages open their rows
// (regular files only) and closed with the command.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/RegularFile.h"

struct InputFiles {
    std::vector<FILE*> files;
    InputFiles() = default;
    InputFiles(const InputFiles&) = delete;
    InputFiles& operator=(const InputFiles&) = delete;
    ~InputFiles() {
        for (FILE* f : files)
            if (f) std::fclose(f);
    }
    // Opens every path; on failure the path that could not be opened.
    bool open(char* const* paths, int count, std::string* failed) {
        for (int i = 0; i < count; ++i) {
            FILE* f = openRegularStream(paths[i]);
            if (!f) {
                *failed = paths[i];
                return false;
            }
            files.push_back(f);
        }
        return true;
    }
};
