#pragma once
// The DTS encode page's job: the page's five or six row files encoded into a
// raw DTS core stream on a worker thread, progress shown every 10 ms.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "encoders/dts/DtsEncodeSession.h"
#include "app/shell/ThreadObject.h"
#include "platform/files/OutputSet.h"

class DTSDlg;
class ProgressBar;

class DTSEncProcess final : public ThreadObject {
public:
    ProgressBar* progressBar = nullptr;  // owned from Start on
    DTSDlg* page = nullptr;
    std::atomic<uint8_t> cancel{0};
    int32_t elapsedSeconds = 0;
    bool failed = false;  // a read or write error ended the run
    DtsEncodeSession session;
    FILE* inputs[6] = {};
    int32_t fileCount = 0;
    // The output, written through its stream, put in place at the end of the run.
    OutputSet outputFile;

    DTSEncProcess() = default;
    ~DTSEncProcess();

    // GUI thread: reads the page, opens files and encoder; false after reporting.
    bool prepare(DTSDlg* page);
    bool openInputs();
    std::vector<std::string> paths;  // the row files, for the output check
    int run() override;
    // Timer thread, every 10 ms while the run encodes: the progress.
    static void onTimer(void* job);
    // Sample frames done, read by the progress timer.
    uint64_t samplesDone() const { return session.samplesDone; }
};

// The DTS page's running job, null when none.
extern DTSEncProcess* currentDtsJob;
