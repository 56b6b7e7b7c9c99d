// Threads kept between batches.
#include "transfer/worker_pool.h"

#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/winbase.h"

namespace {

struct WorkerPool {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::function<void()>> jobs;  // handed over, not yet taken
    int threads = 0;
    int free = 0;  // threads that take the next job without one more being started
};

// Never destroyed: its threads wait on it until the process ends.
WorkerPool& Pool() {
    static WorkerPool* pool = new WorkerPool;
    return *pool;
}

DWORD PoolThread(LPVOID) {
    WorkerPool& pool = Pool();
    std::unique_lock<std::mutex> held(pool.lock);
    for (;;) {
        pool.changed.wait(held, [&] { return !pool.jobs.empty(); });
        --pool.free;
        std::function<void()> job = std::move(pool.jobs.front());
        pool.jobs.pop_front();
        held.unlock();
        job();
        job = nullptr;  // what the job holds goes before the thread waits again
        held.lock();
        ++pool.free;
    }
}

}  // namespace

int LendWorkers(int count, const std::function<void()>& job) {
    WorkerPool& pool = Pool();
    std::lock_guard<std::mutex> held(pool.lock);
    int lent = 0;
    for (; lent < count; ++lent) {
        // Every job waiting has a free thread of its own to come.
        if (pool.free < int(pool.jobs.size()) + 1) {
            if (pool.threads >= WORKER_POOL_MAX) break;
            HANDLE thread = CreateThread(nullptr, 0, PoolThread, nullptr, 0, nullptr);
            if (thread == nullptr) break;
            CloseHandle(thread);
            ++pool.threads;
            ++pool.free;
        }
        pool.jobs.push_back(job);
    }
    pool.changed.notify_all();
    return lent;
}
