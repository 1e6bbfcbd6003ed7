#pragma once
// What the encode commands share: the WAV inputs opened as the pages open
// their rows (regular files only), the output made as the pages make it and
// taken back when the run fails, and the line that says why.
#include <cstdio>
#include <string>
#include <vector>

#include "encoders/EncodeStep.h"
#include "platform/MadeFile.h"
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

// "COMMAND: message" on standard error; the command's exit code.
inline int commandFailed(const char* command, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", command, message.c_str());
    return 1;
}

// Opens path for writing and runs encode on it (true when all was written).
// A failed run removes only a file it made: never one that was there, nor a
// device. The command's exit code.
template <class Encode>
int writeEncoded(const char* command, const std::string& path, Encode encode) {
    MadeFile made;
    std::FILE* out = openOutputStream(path, &made);
    if (!out) return commandFailed(command, "cannot create " + path);
    const bool written = encode(out);
    const bool closed = std::fclose(out) == 0;
    if (written && closed) return 0;
    made.remove();
    return commandFailed(command, "reading the input or writing " + path + " failed");
}

// Steps a session to its end; true when it finished.
template <class Session>
bool stepToTheEnd(Session& session, std::FILE* out) {
    session.setOutput(out);
    EncodeStep step;
    do step = session.step();
    while (step == EncodeStep::More);
    return step == EncodeStep::Finished;
}
