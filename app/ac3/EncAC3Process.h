#pragma once
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "encoders/ac3/Ac3Encoding.h"
#include "app/shell/ThreadObject.h"
#include "platform/files/OutputSet.h"

class AC3EncDialog;
class ProgressBar;

// The AC-3 page's job: encodes the WAV files of the page's channel slots into
// raw AC-3 frames. Prepared on the GUI thread, run on a worker; at its end it
// writes its time into status-bar part 1 and shows its own result box, unless
// the main window is closing.
class EncAC3Process final : public ThreadObject {
public:
    std::atomic<uint8_t> cancel{0};
    // The main window is closing: the run ends without its result box.
    std::atomic<bool> windowClosing{false};
    ProgressBar* progressBar = nullptr;  // owned from Start on
    FILE* inputs[7] = {};
    // The output, written through its stream, put in place at the end of the run.
    OutputSet outputFile;
    int32_t fileCount = 0;
    Ac3Encoding encoding;  // reader, encoder, buffers and statistics

    EncAC3Process() = default;
    ~EncAC3Process();
    EncAC3Process(const EncAC3Process&) = delete;
    EncAC3Process& operator=(const EncAC3Process&) = delete;

    // Works on currentAc3Job: opens the files, sets up the encoder, turns
    // Start off and Cancel on. False after the failure has been reported.
    static bool prepare(AC3EncDialog* page);
    int run() override;

private:
    void closeInputs();
    // Worker thread: the bar and the audio time done (status-bar part 0).
    static void onProgress(void* job, unsigned percent);
    // The page's windows as prepare found them: the run reads nothing else of the page.
    HWND window_ = nullptr;
    HWND statusBar_ = nullptr;
};

extern EncAC3Process* currentAc3Job;
