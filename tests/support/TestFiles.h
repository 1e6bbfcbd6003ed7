#pragma once
// Scratch files for tests and a way to run commands (ffmpeg, the driver).
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

// A fresh directory under the test's working directory, removed at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::vector<uint8_t> readFile(const std::string& path);
std::vector<uint8_t> bytesOf(const std::string& text);
// The inode a path leads to (0, with a test failure, when none).
ino_t inodeOf(const std::string& path);
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
// Whether anything has the name, a link that leads nowhere included.
bool pathExists(const std::string& path);
// The names in a folder, sorted.
std::vector<std::string> filesIn(const std::string& folder);
// The names of the outputs' temporary files ("NAME.~XXXXXX.part") in a folder, sorted.
std::vector<std::string> temporaryFilesIn(const std::string& folder);

struct CommandResult {
    int exitCode;         // -1 when it did not end normally
    std::string output;   // standard output
    std::string errors;   // standard error
};
// Runs argv without a shell; standard input is /dev/null.
CommandResult runCommand(const std::vector<std::string>& argv);
// Starts argv without a shell and goes on; standard input, output and error
// are /dev/null. The process id, or -1.
pid_t startCommand(const std::vector<std::string>& argv);
// Waits for a process that startCommand started: its exit code, or -1 when
// it did not end normally (a signal).
int waitCommand(pid_t pid);
// Path of the headless driver built beside the tests.
std::string driverPath();
