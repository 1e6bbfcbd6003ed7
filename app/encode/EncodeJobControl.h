#pragma once
// The page side of the DTS and TrueHD jobs: Start, the job-done report and
// the page going away while its job runs.
#include <windows.h>

#include "app/encode/ChannelRowsPage.h"
#include "app/shell/StatusBar.h"

// Job first, bar second; then the job's prepare step and its thread. False
// (with current cleared) when nothing was started.
template <class Job, class Page>
bool startEncodeJob(Page* page, Job*& current) {
    current = new Job();
    ProgressBar* bar = page->makeProgressBar();
    if (!bar) {
        delete current;
        current = nullptr;
        return false;
    }
    current->progressBar = bar;
    setStatusText(page->mainDialog, kStatusInfo, L"");
    if (!current->prepare(page) || !current->start(page->pageWindow)) {
        delete current;
        current = nullptr;
        return false;
    }
    return true;
}

// WM_JOBDONE: how the job ended; the job is waited for and deleted. False
// for a message that is not about the page's current job.
template <class Job>
bool finishEncodeJob(Job*& current, LPARAM done, bool& cancelled, bool& failed, int& seconds) {
    Job* job = reinterpret_cast<Job*>(done);
    if (!job || job != current) return false;
    cancelled = job->cancel.load() != 0;
    failed = job->failed;
    seconds = job->elapsedSeconds;
    WaitForSingleObject(job->threadHandle, INFINITE);
    delete job;
    current = nullptr;
    return true;
}

// The page is being destroyed: cancel, wait for the worker while answering
// the timer's messages to the status bar, then delete the job.
template <class Job>
void abandonEncodeJob(Job*& current) {
    if (!current) return;
    current->cancel = 1;
    if (current->threadHandle) {
        while (MsgWaitForMultipleObjects(1, &current->threadHandle, FALSE, INFINITE, QS_SENDMESSAGE) ==
               WAIT_OBJECT_0 + 1) {
            MSG msg;
            PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        }
    }
    delete current;
    current = nullptr;
}
