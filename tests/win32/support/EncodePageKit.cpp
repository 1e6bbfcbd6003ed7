/*
 * Runs Unix tools from the Windows test process and reads back their results: runUnix spawns a
 * program and captures its standard output, and the fixture, listing and decoding helpers are
 * built on it. decodeWithFfmpeg probes a file's first audio stream, decodes it to raw floats and
 * measures each channel's tone from its zero crossings.
 */
#include "win32/support/EncodePageKit.h"

#include <shlobj.h>

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/Utf.h"

extern char** environ;

int runUnix(const std::vector<std::string>& argv, std::string* output) {
    int pipeFds[2] = {-1, -1};
    if (pipe(pipeFds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child reads from /dev/null instead of the test's input, and its standard output goes
    // into the pipe.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Closing the parent's write end lets read return 0 once the child exits. The pipe is drained
    // before waitpid, so a child with much output never blocks on a full pipe.
    close(pipeFds[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    if (spawned != 0) return -1;
    int status = 0;
    // A child ended by a signal counts as not run. Output is filled only on a normal exit.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    if (output) *output = text;
    return WEXITSTATUS(status);
}

UnixDir::UnixDir() {
    char pattern[] = "/tmp/encpage-XXXXXX";
    // mkdtemp fills in the Xs in place. On failure path_ stays empty, and the destructor then
    // removes nothing.
    if (mkdtemp(pattern)) path_ = pattern;
}

UnixDir::~UnixDir() {
    if (!path_.empty()) runUnix({"rm", "-rf", path_});
}

// For example, "/tmp/a/b.wav" becomes "Z:\tmp\a\b.wav": every slash is flipped and no other
// character changes.
std::u16string windowsPath(const std::string& unixPath) {
    std::u16string out = u"Z:" + utf8ToUtf16(unixPath);
    for (char16_t& c : out)
        if (c == u'/') c = u'\\';
    return out;
}

bool makeToneWav(const std::string& path, double hz, double seconds, int rate, int bits, int channels) {
    return runUnix({"sox", "-n", "-r", std::to_string(rate), "-b", std::to_string(bits), "-c", std::to_string(channels),
                    path, "synth", std::to_string(seconds), "sine", std::to_string(hz), "vol", "0.4"}) == 0;
}

HDROP makeDropAt(const WCHAR* path, POINT at) {
    // Two characters beyond the name: one for its terminator and one for the null that ends the
    // list, which GHND's zero fill already supplies.
    const size_t chars = static_cast<size_t>(lstrlenW(path)) + 2;
    HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + chars * sizeof(WCHAR));
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->pt = at;
    drop->fNC = FALSE;
    drop->fWide = TRUE;
    lstrcpyW(reinterpret_cast<WCHAR*>(drop + 1), path);
    GlobalUnlock(memory);
    return static_cast<HDROP>(memory);
}

void dropAsUser(HWND page, HDROP drop) {
    HWND top = GetAncestor(page, GA_ROOT);
    // Polls at most 1000 times at 10 ms, about 10 seconds, and then sends the drop whether or not
    // the window became enabled.
    for (int i = 0; i < 1000 && !IsWindowEnabled(top); ++i) Sleep(10);
    SendMessageW(page, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
}

std::vector<unsigned char> readUnixFile(const std::string& path) {
    std::vector<unsigned char> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    unsigned char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    return bytes;
}

bool writeUnixFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

namespace {

// Returns the text after "key=" up to the end of that line of ffprobe's output, or "" when the key
// is absent.
std::string field(const std::string& text, const std::string& key) {
    const size_t at = text.find(key + "=");
    if (at == std::string::npos) return "";
    const size_t start = at + key.size() + 1;
    return text.substr(start, text.find('\n', start) - start);
}

// Cycles per sample, from upward zero crossings placed between samples by linear interpolation:
// the whole cycles after the first crossing, divided by their span. For 440 Hz at 48000 Hz, eleven
// crossings from 0.5 to about 1091.4 give 10 / 1090.9, about 0.00917, and times 48000 that is 440.
// Fewer than two crossings give 0.
double toneOf(const std::vector<float>& x) {
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t n = 1; n < x.size(); ++n)
        if (x[n - 1] < 0 && x[n] >= 0) {
            const double at = double(n - 1) + x[n - 1] / (x[n - 1] - x[n]);
            if (first < 0) first = at;
            else ++crossings;
            last = at;
        }
    return crossings > 0 ? crossings / (last - first) : 0;
}

}  // namespace

DecodedFile decodeWithFfmpeg(const std::string& path, const std::string& forcedFormat) {
    DecodedFile d;
    std::vector<std::string> probe = {"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                                      "stream=codec_name,channels,channel_layout,sample_rate"};
    // The forced format comes before the path, so both ffprobe and ffmpeg read the input as that
    // format instead of detecting it.
    if (!forcedFormat.empty()) probe.insert(probe.end(), {"-f", forcedFormat});
    probe.push_back(path);
    std::string text;
    if (runUnix(probe, &text) != 0) return d;
    d.codec = field(text, "codec_name");
    d.layout = field(text, "channel_layout");
    d.channels = std::atoi(field(text, "channels").c_str());
    d.sampleRate = std::atoi(field(text, "sample_rate").c_str());
    const std::string raw = path + ".f32";
    std::vector<std::string> decode = {"ffmpeg", "-y", "-v", "error"};
    if (!forcedFormat.empty()) decode.insert(decode.end(), {"-f", forcedFormat});
    decode.insert(decode.end(), {"-i", path, "-map", "0:a:0", "-f", "f32le", "-c:a", "pcm_f32le", raw});
    // With no channel count the frame arithmetic below cannot run, so decoding is skipped and ok
    // stays false.
    if (d.channels < 1 || runUnix(decode) != 0) return d;
    const std::vector<unsigned char> bytes = readUnixFile(raw);
    std::remove(raw.c_str());
    const size_t samples = bytes.size() / 4;
    d.frames = static_cast<long long>(samples / static_cast<size_t>(d.channels));
    std::vector<float> all(samples);
    if (samples) std::memcpy(all.data(), bytes.data(), samples * 4);
    // The middle half: away from codec delays and padding at either end.
    const size_t from = static_cast<size_t>(d.frames / 4), to = static_cast<size_t>(d.frames * 3 / 4);
    // Channel c of frame t sits at t * channels + c. With 1000 frames, the middle half is frames
    // 250 to 749.
    for (int c = 0; c < d.channels; ++c) {
        std::vector<float> x;
        for (size_t t = from; t < to; ++t) x.push_back(all[t * static_cast<size_t>(d.channels) + static_cast<size_t>(c)]);
        d.tones.push_back(toneOf(x) * d.sampleRate);
    }
    d.ok = true;
    return d;
}

std::string unixListing(const std::string& folder) {
    std::string listing;
    runUnix({"ls", "-A", folder}, &listing);
    return listing;
}
