#pragma once
// The transcode job: prepared from the transcode page on the GUI thread, run
// on its worker thread through a TranscodeSession, with the progress timers,
// the status texts and the progress bar of the page.
#include <windows.h>

#include <atomic>

#include "engine/transcode/TranscodeSession.h"
#include "app/transcode/ICommand.h"
#include "platform/win32/MmTimer.h"

class ProgressBar;
class Splitting;

class Command : public ICommand, private TranscodeSession::Hooks {
public:
    HWND streamList = nullptr;
    HWND sampleRateBox = nullptr;
    HWND bitsBox = nullptr;
    HWND layoutBox = nullptr;
    HWND ratioEdit = nullptr;
    HWND ratioCheck = nullptr;
    HWND durationCheck = nullptr;
    HWND currentDurationEdit = nullptr;
    HWND targetDurationEdit = nullptr;
    HWND page = nullptr;
    HWND typeBox = nullptr;
    HWND bitRateBox = nullptr;
    HWND volumeEdit = nullptr;
    HWND delayEdit = nullptr;
    ProgressBar* progressBar = nullptr;  // owned once the page hands it over
    HWND mainDialog = nullptr;            // holds the status bar
    int elapsedSeconds = 0;

    Command(HINSTANCE instance, HWND page);
    // Destroys the bar and releases everything the run opened (a temporary
    // split file included).
    ~Command();
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    bool prepare(HWND page) override;
    int run() override;

    // A commit waiting on another run's lock gives up too.
    void cancel() {
        session_.context.cancel = 1;
        session_.giveUpWaiting();
    }
    bool cancelRequested() const { return session_.context.cancel.load() == 1; }
    // How the run ended; Failed until it has.
    TranscodeSession::Outcome outcome() const { return outcome_.load(); }
    const TranscodeSession& session() const { return session_; }

    // The stretch factor of the two stretch modes, telling the user why when
    // the text is refused: -1 abort, 0 no stretch, else the factor.
    static double stretchFromRatio(HWND page, const WCHAR* text);
    static double stretchFromDurations(HWND page, const WCHAR* current, const WCHAR* target);

private:
    void splitStarting(Splitting& splitter) override;
    void splitEnded() override;
    void cancelAllowed() override;
    void progressTotal(uint64_t bytes) override;
    void pipelineStarting() override;
    void pipelineEnded() override;

    // What every end of the run does: timers, full bar, time, settings, outcome.
    void endRun(int64_t start, TranscodeSession::Outcome result);
    static void onProgressTimer(void* job);
    static void onSplitTimer(void* job);
    bool fail(const WCHAR* text);

    TranscodeSession session_;
    std::atomic<TranscodeSession::Outcome> outcome_{TranscodeSession::Failed};
    MmTimer progressTimer_;
    MmTimer splitTimer_;
    Splitting* splitter_ = nullptr;
    int progressRate_ = 0;
};
