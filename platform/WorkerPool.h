#pragma once
// A few threads kept for the life of their owner, which hands them one round
// of tasks at a time: run(count, task) calls task(0) .. task(count - 1) spread
// over those threads and the caller's own, and returns once every call ended.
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
    // Threads besides the caller's; with none, every task runs on the caller's.
    explicit WorkerPool(int threads) {
        try {
            for (int i = 0; i < threads; ++i) workers.emplace_back([this] { work(); });
        } catch (...) {
            stop();
            throw;
        }
    }
    ~WorkerPool() { stop(); }
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    int threads() const { return static_cast<int>(workers.size()); }

    // Every task of the round has ended when this returns, also when one threw;
    // the first exception thrown is then thrown here.
    void run(int count, const std::function<void(int)>& task) {
        std::unique_lock<std::mutex> lock(mutex);
        round = &task;
        total = count;
        next = 0;
        failure = nullptr;
        ++generation;
        if (count > 1) wake.notify_all();
        take(lock);
        done.wait(lock, [this] { return running == 0; });
        round = nullptr;
        if (failure) std::rethrow_exception(std::exchange(failure, nullptr));
    }

private:
    // Runs tasks of the round until none is left to start; the lock is held
    // on entry and on return, never while a task runs.
    void take(std::unique_lock<std::mutex>& lock) {
        while (next < total) {
            const int i = next++;
            ++running;
            lock.unlock();
            std::exception_ptr thrown;
            try {
                (*round)(i);
            } catch (...) {
                thrown = std::current_exception();
            }
            lock.lock();
            if (thrown && !failure) failure = thrown;
            if (--running == 0 && next >= total) done.notify_all();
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
    std::condition_variable done;  // the round's last task ended
    const std::function<void(int)>* round = nullptr;
    int total = 0;
    int next = 0;     // first task not yet started
    int running = 0;  // tasks started and not yet ended
    uint64_t generation = 0;
    std::exception_ptr failure;
    bool stopping = false;
    std::vector<std::thread> workers;
};
