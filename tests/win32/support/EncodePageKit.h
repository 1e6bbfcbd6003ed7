#pragma once
// Helpers for the DTS and TrueHD page tests: Unix commands (ffmpeg, sox) run
// from the Wine test, fixtures in a scratch folder, drops at a point, and
// FFmpeg's view of an output file.
#include <windows.h>

#include <string>
#include <vector>

#include "app/shell/ControlText.h"
#include "app/shell/ThreadObject.h"
#include "platform/win32/Thread.h"

// Runs a Unix program (found on PATH) without a shell; its exit code, -1
// when it could not run. Standard output goes to *output when given.
int runUnix(const std::vector<std::string>& argv, std::string* output = nullptr);

// A scratch folder under /tmp, removed at the end.
class UnixDir {
public:
    UnixDir();
    ~UnixDir();
    UnixDir(const UnixDir&) = delete;
    UnixDir& operator=(const UnixDir&) = delete;
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// "Z:\..." for a Unix path of any characters, as the shell and the dialogs give it.
std::u16string windowsPath(const std::string& unixPath);
inline const WCHAR* w(const std::u16string& text) { return reinterpret_cast<const WCHAR*>(text.c_str()); }

// A mono (or more) WAV with a sine of the given frequency, made by sox.
bool makeToneWav(const std::string& path, double hz, double seconds, int rate = 48000, int bits = 16, int channels = 1);

// A WM_DROPFILES list of one file dropped at a point of the target's client area.
HDROP makeDropAt(const WCHAR* path, POINT at);
// Sends a drop to a page as a user makes it: once no box holds the page's
// window (a box just answered may not have closed yet), which takes no drop
// before.
void dropAsUser(HWND page, HDROP drop);

// The first audio stream as ffprobe and ffmpeg see it.
struct DecodedFile {
    bool ok = false;
    std::string codec, layout;
    int channels = 0;
    int sampleRate = 0;
    long long frames = 0;
    std::vector<double> tones;  // per channel, Hz, measured in the middle
};
DecodedFile decodeWithFfmpeg(const std::string& path, const std::string& forcedFormat = "");

std::vector<unsigned char> readUnixFile(const std::string& path);
bool writeUnixFile(const std::string& path, const std::vector<unsigned char>& bytes);

// A thread start for ThreadObject::threadStart that sets the job's cancel
// first: a Cancel pressed before the job read its first sample.
template <class Job>
HANDLE startCancelled(LPTHREAD_START_ROUTINE routine, void* job, DWORD* threadId) {
    static_cast<Job*>(static_cast<ThreadObject*>(job))->cancel = 1;
    return startThread(routine, job, threadId);
}

// The names in a Unix folder, sorted, one a line.
std::string unixListing(const std::string& folder);
