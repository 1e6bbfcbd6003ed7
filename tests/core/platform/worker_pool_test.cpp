// Rounds of tasks on the pool: each task once per round, every one ended
// before run returns, a task's exception carried to the caller.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/WorkerPool.h"

TEST(WorkerPool, RunsEveryTaskOnceARound) {
    struct Case {
        int threads;
        int tasks;
    } cases[] = {{0, 1}, {0, 5}, {1, 2}, {3, 6}, {5, 6}, {7, 24}, {3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.threads) + " threads, " + std::to_string(c.tasks) + " tasks");
        WorkerPool pool(c.threads);
        for (int round = 0; round < 50; ++round) {
            // Plain ints: run must hand every write back to the caller.
            std::vector<int> calls(c.tasks, 0);
            pool.run(c.tasks, [&](int i) { calls[i] += round + 1; });
            for (int i = 0; i < c.tasks; ++i) ASSERT_EQ(calls[i], round + 1) << "task " << i;
        }
    }
}

TEST(WorkerPool, WithoutThreadsEveryTaskRunsInWait) {
    WorkerPool pool(0);
    const std::thread::id caller = std::this_thread::get_id();
    int ran = 0;
    pool.start(4, [&](int) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        ++ran;
    });
    EXPECT_EQ(ran, 0);
    pool.wait();
    EXPECT_EQ(ran, 4);
}

TEST(WorkerPool, TheOwnerGoesOnWhileARoundRuns) {
    WorkerPool pool(3);
    // The tasks can only end once start has returned.
    std::promise<void> started;
    std::shared_future<void> go = started.get_future().share();
    std::atomic<int> ended{0};
    pool.start(3, [&](int) {
        go.wait();
        ++ended;
    });
    started.set_value();
    pool.wait();
    EXPECT_EQ(ended, 3);
    // A round never waited for: the pool goes once its running tasks end.
    {
        WorkerPool unwaited(2);
        unwaited.start(50, [&](int) { ++ended; });
    }
    EXPECT_LE(ended, 53);
}

TEST(WorkerPool, AThrownTaskLetsTheOthersEndAndReachesTheCaller) {
    struct Case {
        int threads;
        int thrower;
    } cases[] = {{0, 0}, {0, 3}, {3, 0}, {3, 5}, {7, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.threads) + " threads, task " + std::to_string(c.thrower) + " throws");
        WorkerPool pool(c.threads);
        std::atomic<int> ended{0};
        EXPECT_THROW(pool.run(6,
                              [&](int i) {
                                  if (i == c.thrower) throw std::runtime_error("task failed");
                                  ++ended;
                              }),
                     std::runtime_error);
        EXPECT_EQ(ended, 5);
        // The pool serves the next round as before.
        ended = 0;
        pool.run(6, [&](int) { ++ended; });
        EXPECT_EQ(ended, 6);
    }
}
