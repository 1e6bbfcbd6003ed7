#pragma once
// What the encode commands share: the WAV inputs opened as the pages open
// their rows (regular files only), the output written as the pages write it
// (under a temporary name, put in place when the run ends, never over one
// of the inputs), and the line that says why.
#include <cstdio>
#include <string>
#include <vector>

#include "encoders/EncodeStep.h"
#include "platform/RegularFile.h"
#include "platform/SameFile.h"
#include "platform/files/OutputSet.h"

struct InputFiles {
    std::vector<FILE*> files;
    std::vector<std::string> paths;
    InputFiles() = default;
    InputFiles(const InputFiles&) = delete;
    InputFiles& operator=(const InputFiles&) = delete;
    ~InputFiles() {
        for (FILE* f : files)
            if (f) std::fclose(f);
    }
    // Opens every path; on failure the path that could not be opened.
    bool open(char* const* names, int count, std::string* failed) {
        for (int i = 0; i < count; ++i) {
            FILE* f = openRegularStream(names[i]);
            if (!f) {
                *failed = names[i];
                return false;
            }
            files.push_back(f);
            paths.push_back(names[i]);
        }
        return true;
    }
};

// "COMMAND: message" on standard error; the command's exit code.
inline int commandFailed(const char* command, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", command, message.c_str());
    return 1;
}

// Runs encode (true when all was written) into path, which must not be one
// of the inputs. A failed run leaves what was at path as it was. The
// command's exit code.
template <class Encode>
int writeEncoded(const char* command, const std::string& path, const InputFiles& inputs, Encode encode) {
    if (isOneOfFiles(path, inputs.paths)) return commandFailed(command, "the output " + path + " is one of the inputs");
    OutputSet output;
    if (!output.open({path})) return commandFailed(command, output.failure());
    std::FILE* out = output[0].stream();
    if (!out) return commandFailed(command, "cannot write " + path + ": out of memory");
    // A write that failed says why; otherwise the input could not be read.
    if (!encode(out))
        return commandFailed(command, output[0].close() ? "reading the input or writing " + path + " failed"
                                                        : output[0].failure());
    return output.commit() ? 0 : commandFailed(command, output.failure());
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
