/*
 * Tests two worker helpers: ThreadObject, which runs a job's run() on its own thread and posts
 * WM_JOBDONE carrying the job pointer to a window, and MmTimer, whose kill must stop any later
 * callback. TestJob ends normally, with code 1 or by throwing, and DoneWindow pumps a message-only
 * window until the done message comes. The failure test swaps ThreadObject::threadStart for
 * failingStart so that start gets no thread, and puts it back before any check.
 */
#include "win32/WinTest.h"

#include <atomic>

#include "app/shell/ThreadObject.h"
#include "platform/Reporter.h"
#include "platform/win32/BoxReporter.h"
#include "platform/win32/MmTimer.h"
#include "win32/support/MessageBoxCatcher.h"

namespace {

enum class Ending { Normal, Failure, Throws };

class TestJob : public ThreadObject {
public:
    explicit TestJob(Ending e) : ending(e) {}
    int run() override {
        ran = true;
        // The thrown int is never caught here; the exit-code check expects -1 for this path.
        if (ending == Ending::Throws) throw 42;
        return ending == Ending::Failure ? 1 : 0;
    }
    Ending ending;
    bool ran = false;
};

// A message-only window that records the jobs whose WM_JOBDONE arrived.
struct DoneWindow {
    // The HWND_MESSAGE parent makes a message-only window: never shown, yet it still receives
    // posted messages.
    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ~DoneWindow() { DestroyWindow(window); }

    // Pumps until WM_JOBDONE arrives; returns its lParam (or 0 on time-out).
    LPARAM waitDone(DWORD timeoutMs = 5000) {
        const ULONGLONG end = GetTickCount64() + timeoutMs;
        MSG msg;
        while (GetTickCount64() < end) {
            // Only this window's messages are removed; any message other than WM_JOBDONE is
            // dropped.
            while (PeekMessageW(&msg, window, 0, 0, PM_REMOVE)) {
                if (msg.message == WM_JOBDONE) return msg.lParam;
            }
            Sleep(2);
        }
        // 0 cannot be mistaken for a job, since every job pointer is non-null.
        return 0;
    }
};

HANDLE failingStart(LPTHREAD_START_ROUTINE, void*, DWORD*) { return nullptr; }

}  // namespace

TEST(ThreadObject, PostsJobDoneOnEveryPath) {
    for (Ending ending : {Ending::Normal, Ending::Failure, Ending::Throws}) {
        DoneWindow page;
        // The job lives on the heap and is deleted only after its thread handle is signalled, when
        // run has returned.
        auto* job = new TestJob(ending);
        ASSERT_TRUE(job->start(page.window));
        EXPECT_EQ(page.waitDone(), reinterpret_cast<LPARAM>(job)) << static_cast<int>(ending);
        EXPECT_EQ(WaitForSingleObject(job->threadHandle, 5000), WAIT_OBJECT_0);
        DWORD code = 0;
        GetExitCodeThread(job->threadHandle, &code);
        // A run that throws ends the thread with code (DWORD)-1, 4294967295.
        EXPECT_EQ(code, ending == Ending::Normal ? 0u : ending == Ending::Failure ? 1u : static_cast<DWORD>(-1));
        EXPECT_TRUE(job->ran);
        delete job;
    }
}

TEST(ThreadObject, ThreadStartFailureIsReportedAndPostsNothing) {
    BoxReporter boxes;
    setReporter(&boxes);
    MessageBoxCatcher catcher;
    auto saved = ThreadObject::threadStart;
    ThreadObject::threadStart = failingStart;
    DoneWindow page;
    TestJob job(Ending::Normal);
    EXPECT_FALSE(job.start(page.window));
    ThreadObject::threadStart = saved;
    setReporter(nullptr);
    EXPECT_EQ(job.threadHandle, nullptr);
    EXPECT_FALSE(job.ran);
    // After a failed start nothing may be posted, even within 200 ms.
    EXPECT_EQ(page.waitDone(200), 0);
    auto caught = catcher.boxes();
    ASSERT_EQ(caught.size(), 1u);
    EXPECT_EQ(caught[0].caption, u"ERROR");
    EXPECT_EQ(caught[0].text, u"Could not start the worker thread!");
}

TEST(MmTimer, NoCallbackRunsOnceKilled) {
    struct Counter {
        std::atomic<int> calls{0};
        std::atomic<bool> killed{false};
        std::atomic<bool> lateCall{false};
    } counter;
    auto slowTick = [](void* user) {
        auto* c = static_cast<Counter*>(user);
        if (c->killed.load()) c->lateCall = true;
        c->calls++;
        Sleep(30);  // longer than the period: kill arrives while a callback runs
    };
    MmTimer timer;
    ASSERT_TRUE(timer.start(10, slowTick, &counter));
    while (counter.calls.load() < 3) Sleep(1);
    // killed is set only after kill returns, so any callback that sees it began after the kill.
    timer.kill();
    counter.killed = true;
    const int afterKill = counter.calls.load();
    Sleep(200);
    // The count must stay unchanged for 200 ms, twenty timer periods.
    EXPECT_EQ(counter.calls.load(), afterKill);
    EXPECT_FALSE(counter.lateCall.load());
}
