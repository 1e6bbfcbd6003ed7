#pragma once
// The worker side shared by the DTS and TrueHD jobs: steps the session until
// it ends or Cancel is pressed, with the 10 ms progress timer running.
#include <windows.h>

#include "encoders/EncodeStep.h"
#include "encoders/EncodeTimeText.h"
#include "platform/Clock.h"
#include "platform/win32/MmTimer.h"
#include "platform/win32/WideText.h"
#include "app/encode/EncodeJobFiles.h"
#include "app/shell/ProgressBar.h"
#include "app/shell/StatusBar.h"

// Timer thread: audio time done into status-bar part 0, and the bar.
template <class Job>
void showEncodeProgress(void* user) {
    auto* job = static_cast<Job*>(user);
    const uint64_t done = job->samplesDone();
    setStatusText(job->page->mainDialog, kStatusProgress, wide(progressTimeText(done, 48000)));
    job->progressBar->setPosition(done);
}

template <class Job>
int runEncodeJob(Job& job) {
    const int64_t start = monotonicMs();
    job.progressBar->setTotal(job.session.sampleCount());
    MmTimer timer;
    timer.start(10, Job::onTimer, &job);
    EncodeStep step = EncodeStep::More;
    while (!job.cancel.load() && step == EncodeStep::More) step = job.session.step();
    // Once killed, no callback runs any more: the page may delete the job after WM_JOBDONE.
    timer.kill();
    // The output takes its name now; a cancelled run keeps what it wrote,
    // and one cancelled before any sample leaves the name as it was.
    const bool cancelledEarly = step == EncodeStep::More && job.samplesDone() == 0;
    job.failed = step == EncodeStep::Failed;
    if (job.failed || cancelledEarly) {
        job.outputFile.clear();
    } else if (!commitJobOutput(job.outputFile)) {
        job.failed = true;
    }
    job.progressBar->setPosition(job.session.sampleCount());
    job.elapsedSeconds = static_cast<int32_t>((monotonicMs() - start) / 1000);
    return 0;
}
