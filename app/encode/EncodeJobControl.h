#pragma once
// The page side of the DTS and TrueHD jobs: Start and the job-done report.
#include <windows.h>

#include "app/encode/ChannelRowsPage.h"
#include "app/shell/StatusBar.h"

// Job first, bar second; then the job's prepare step and its thread. False
// when nothing was started. A box of prepare runs a message loop in which
// another Start may begin and start a job of its own: this Start deletes only
// the job it made, and clears current only while current is still that job.
template <class Job, class Page>
bool startEncodeJob(Page* page, Job*& current) {
    Job* job = new Job();
    current = job;
    auto discard = [&] {
        if (current == job) current = nullptr;
        delete job;
        return false;
    };
    ProgressBar* bar = page->makeProgressBar();
    if (!bar) return discard();
    job->progressBar = bar;
    setStatusText(page->mainDialog, kStatusInfo, L"");
    if (!job->prepare(page)) return discard();
    // A later Start took the page meanwhile: it holds one job at a time.
    if (current != job || !job->start(page->pageWindow)) return discard();
    return true;
}

// Cancel: the run stops, and a commit waiting for another run's gives up.
template <class Job>
void cancelEncodeJob(Job* job) {
    if (!job) return;
    job->cancel = 1;
    job->outputFile.abandonWait();
}

// WM_JOBDONE: how the job ended and what its run passed over; the job is
// waited for and deleted. False for a message that is not about the page's
// current job.
template <class Job>
bool finishEncodeJob(Job*& current, LPARAM done, JobEnd& end) {
    Job* job = reinterpret_cast<Job*>(done);
    if (!job || job != current) return false;
    WaitForSingleObject(job->threadHandle, INFINITE);
    end.cancelled = job->cancel.load() != 0;
    end.failed = job->failed;
    end.seconds = job->elapsedSeconds;
    end.notes = job->session.endedEarly();
    delete job;
    current = nullptr;
    return true;
}
