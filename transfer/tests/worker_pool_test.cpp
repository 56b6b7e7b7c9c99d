// The threads kept between batches.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "transfer/worker_pool.h"

namespace {

// Jobs that hold their threads until released, recording which threads ran them.
struct HeldJobs {
    std::mutex lock;
    std::condition_variable changed;
    // One entry per started job: a multiset, so a thread that ran two jobs would count twice and
    // AwaitStarted still sees the number of jobs.
    std::multiset<std::thread::id> threads;
    int finished = 0;
    bool released = false;

    // The job keeps a pointer to this object, which must outlive it. Every test therefore calls
    // ReleaseAndAwait before its HeldJobs goes out of scope.
    std::function<void()> Job() {
        return [this] {
            std::unique_lock<std::mutex> held(lock);
            threads.insert(std::this_thread::get_id());
            changed.notify_all();
            changed.wait(held, [&] { return released; });
            ++finished;
            // Notified with the lock still held, so the awaiting thread cannot return and destroy
            // the condition variable while this call is using it.
            changed.notify_all();
        };
    }
    void AwaitStarted(size_t count) {
        std::unique_lock<std::mutex> held(lock);
        changed.wait(held, [&] { return threads.size() == count; });
    }
    void ReleaseAndAwait(int count) {
        std::unique_lock<std::mutex> held(lock);
        released = true;
        changed.notify_all();
        changed.wait(held, [&] { return finished == count; });
    }
};

TEST(WorkerPool, KeepsItsThreadsForTheNextBatch) {
    std::set<std::thread::id> first, second;
    for (std::set<std::thread::id>* batch : {&first, &second}) {
        HeldJobs jobs;
        ASSERT_EQ(LendWorkers(3, jobs.Job()), 3);
        // No job can finish before the release, so three started jobs mean three different
        // threads.
        jobs.AwaitStarted(3);  // all at once: three threads of their own
        jobs.ReleaseAndAwait(3);
        batch->insert(jobs.threads.begin(), jobs.threads.end());
    }
    EXPECT_EQ(first.size(), 3u);
    EXPECT_EQ(second, first) << "the second batch runs on the first one's threads";
    EXPECT_EQ(first.count(std::this_thread::get_id()), 0u);
}

TEST(WorkerPool, LendsNoMoreThreadsThanItHolds) {
    HeldJobs jobs;
    // Asking for too many is no error: the return value says how many threads took the job, and
    // only that many may be awaited.
    EXPECT_EQ(LendWorkers(WORKER_POOL_MAX + 3, jobs.Job()), WORKER_POOL_MAX);
    jobs.AwaitStarted(WORKER_POOL_MAX);
    jobs.ReleaseAndAwait(WORKER_POOL_MAX);
    // Given back, they take the next jobs.
    HeldJobs next;
    EXPECT_EQ(LendWorkers(2, next.Job()), 2);
    next.AwaitStarted(2);
    next.ReleaseAndAwait(2);
}

}  // namespace
