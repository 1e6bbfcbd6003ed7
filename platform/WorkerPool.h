#pragma once
// A few threads kept for the life of their owner, which hands them one round
// of tasks at a time: task(0) .. task(count - 1), spread over the threads.
// The owner may go on with other work while a round runs, and joins in with
// what is left of it when it waits for its end.
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

class WorkerPool {
public:
    // Threads besides the owner's; with none, every task runs in wait.
    explicit WorkerPool(int threads) {
        try {
            for (int i = 0; i < threads; ++i) workers.emplace_back([this] { work(); });
        } catch (...) {
            stop();
            throw;
        }
    }
    // Tasks already running end first; those not yet started never run.
    ~WorkerPool() { stop(); }
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Waits for the round before (see wait), then starts this one.
    void start(int count, std::function<void(int)> task) {
        wait();
        std::lock_guard<std::mutex> lock(mutex);
        round = std::move(task);
        total = count;
        next = 0;
        active = true;
        ++generation;
        wake.notify_all();
    }

    // Runs on the caller's thread the tasks no thread has started yet, and
    // returns once every task of the round ended. The first exception a task
    // threw is thrown here, after the others ended.
    void wait() {
        std::unique_lock<std::mutex> lock(mutex);
        if (!active) return;
        take(lock);
        done.wait(lock, [this] { return running == 0; });
        active = false;
        round = nullptr;
        if (failure) std::rethrow_exception(std::exchange(failure, nullptr));
    }

    void run(int count, std::function<void(int)> task) {
        start(count, std::move(task));
        wait();
    }

private:
    // Runs tasks of the round until none is left to start; the lock is held
    // on entry and on return, never while a task runs.
    void take(std::unique_lock<std::mutex>& lock) {
        while (next < total && !stopping) {
            const int i = next++;
            ++running;
            lock.unlock();
            std::exception_ptr thrown;
            try {
                round(i);
            } catch (...) {
                thrown = std::current_exception();
            }
            lock.lock();
            if (thrown && !failure) failure = thrown;
            if (--running == 0) done.notify_all();
        }
    }

    void work() {
        std::unique_lock<std::mutex> lock(mutex);
        uint64_t seen = generation;
        for (;;) {
            wake.wait(lock, [&] { return stopping || generation != seen; });
            if (stopping) return;
            seen = generation;
            take(lock);
        }
    }

    void stop() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        for (std::thread& t : workers) t.join();
        workers.clear();
    }

    std::mutex mutex;
    std::condition_variable wake;  // a new round, or the end
    std::condition_variable done;  // no task of the round is running
    std::function<void(int)> round;
    int total = 0;
    int next = 0;         // first task not yet started
    int running = 0;      // tasks started and not yet ended
    bool active = false;  // a round was started and not yet waited for
    uint64_t generation = 0;
    std::exception_ptr failure;
    bool stopping = false;
    std::vector<std::thread> workers;
};
