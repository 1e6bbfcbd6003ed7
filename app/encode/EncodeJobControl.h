#pragma once
// The page side of the DTS and TrueHD jobs: Start and the job-done report.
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
