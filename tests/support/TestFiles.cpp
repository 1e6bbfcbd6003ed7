/*
 * Helpers for scratch directories, whole-file reads and writes, folder listings and external
 * commands. runCommand ties spawn, waitCommand and slurp together: the child's output and errors
 * go to two files in a private TempDir, and they are read back after the child ends, before the
 * directory is removed.
 */
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/files/ReplacingFile.h"

extern char** environ;

TempDir::TempDir() {
    // mkdtemp replaces the trailing X's in place, which is why the template is a mutable string
    // and path_ is taken from it afterwards.
    std::string templ = std::filesystem::current_path().string() + "/tmpXXXXXX";
    if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    path_ = templ;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(path_, ec);
}

std::vector<uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

ino_t inodeOf(const std::string& path) {
    struct stat st {};
    // EXPECT_EQ records a failure and goes on; st was zeroed, so a missing path gives 0.
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_ino;
}

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

bool pathExists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> temporaryFilesIn(const std::string& folder) {
    const std::string suffix = ReplacingFile::kSuffix;
    std::vector<std::string> names;
    for (const std::string& name : filesIn(folder))
        if (name.find(".~") != std::string::npos && name.size() > suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            names.push_back(name);
    return names;
}

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Starts argv with standard input from /dev/null and output and errors into the files named.
pid_t spawn(const std::vector<std::string>& argv, const std::string& out, const std::string& err) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child gets descriptors 0, 1 and 2 opened before argv runs; out and err are created or
    // truncated with mode 0644.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    // posix_spawnp searches PATH for argv[0] and reports failure through its return code, which is
    // turned into -1 here.
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

}  // namespace

CommandResult runCommand(const std::vector<std::string>& argv) {
    TempDir dir;
    const std::string out = dir.file("stdout"), err = dir.file("stderr");
    const pid_t pid = spawn(argv, out, err);
    // -1 is the same exit code waitCommand gives for an abnormal end; the message takes the place
    // of the child's error output.
    if (pid < 0) return {-1, "", "cannot start " + argv[0]};
    const int exitCode = waitCommand(pid);
    return {exitCode, slurp(out), slurp(err)};
}

pid_t startCommand(const std::vector<std::string>& argv) { return spawn(argv, "/dev/null", "/dev/null"); }

int waitCommand(pid_t pid) {
    int status = 0;
    pid_t waited;
    // waitpid is retried only when a signal interrupts it; any other error leaves waited negative,
    // which gives -1.
    while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    return waited == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string driverPath() { return DRIVER_PATH_VALUE; }
