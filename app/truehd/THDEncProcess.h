#pragma once
// The TrueHD encode page's job: the page's row files encoded into a raw
// TrueHD stream, optionally with an AC-3 core, on a worker thread, progress
// shown every 10 ms.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "encoders/truehd/TrueHdEncodeSession.h"
#include "app/shell/ThreadObject.h"
#include "platform/files/OutputSet.h"

class TrueHDDlg;
class ProgressBar;

class THDEncProcess final : public ThreadObject {
public:
    std::atomic<uint8_t> cancel{0};
    ProgressBar* progressBar = nullptr;  // owned from Start on
    TrueHDDlg* page = nullptr;
    int32_t elapsedSeconds = 0;
    bool failed = false;  // a read, encode or write error ended the run
    bool withCore = false;
    TrueHdEncodeSession session;
    int32_t fileCount = 0;
    FILE* thdInputs[6] = {};
    FILE* coreInputs[6] = {};
    // The output, written through its stream, put in place at the end of the run.
    OutputSet outputFile;

    THDEncProcess() = default;
    ~THDEncProcess();

    // GUI thread: reads the page, opens files and encoders; false after reporting.
    bool prepare(TrueHDDlg* page);
    bool openInputs();
    std::vector<std::string> paths;  // the row files, for the output check
    int run() override;
    // Timer thread, every 10 ms while the run encodes: the progress.
    static void onTimer(void* job);
    // Sample frames done, read by the progress timer.
    uint64_t samplesDone() const { return session.thdSamplesDone; }
};

// The TrueHD page's running job, null when none.
extern THDEncProcess* currentTrueHDJob;
