// The one road from any thread to the user-interface thread, and the event pumps of
// tests.
//
// A worker's call is put in a queue that the user-interface thread drains when an
// event posted to it arrives, and the worker waits for it, unless it does not use the
// call's result (PostToUiThread). One queue in the order of arrival keeps each worker's
// calls in the order it made them, waiting or not. The wait is on a record
// shared by both sides, so a worker released by shutdown leaves nothing behind that the
// user-interface thread could still write into; and the user-interface thread never
// waits for a worker. The queue and the records are guarded by standard mutexes (not
// by the toolkit's event queue alone), so the thread sanitizer sees every hand-over.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/internal_handles.h"
#include "platform/testing.h"
#include "platform/ui_internal.h"

namespace ui {

namespace {

std::atomic<bool> shuttingDown{false};

enum CallState { CALL_QUEUED, CALL_RUNNING, CALL_DONE, CALL_ABANDONED };

struct PendingCall {
    std::mutex lock;
    std::condition_variable changed;
    CallState state = CALL_QUEUED;
    std::function<void()> work;
};

void RunPending(const std::shared_ptr<PendingCall>& call) {
    {
        std::lock_guard<std::mutex> guard(call->lock);
        if (call->state == CALL_ABANDONED) return;
        call->state = CALL_RUNNING;
    }
    call->work();
    std::lock_guard<std::mutex> guard(call->lock);
    call->state = CALL_DONE;
    call->changed.notify_all();
}

std::mutex queueLock;
std::deque<std::shared_ptr<PendingCall>> queue;

// Calls posted without waiting that have not run yet, and how many may be.
std::atomic<int> postedCalls{0};
constexpr int MAX_POSTED_CALLS = 4096;

// Lives on the user-interface thread; each event posted to it drains the queue. The
// event carries nothing: what to run is in the queue.
void RunQueuedCalls() {
    for (;;) {
        std::shared_ptr<PendingCall> call;
        {
            std::lock_guard<std::mutex> guard(queueLock);
            if (queue.empty()) return;
            call = queue.front();
            queue.pop_front();
        }
        RunPending(call);
    }
}

class QueueDrainer : public QObject {
protected:
    void customEvent(QEvent*) override { RunQueuedCalls(); }
};

QueueDrainer* drainer = nullptr;
std::once_flag drainerMade;

QueueDrainer* Drainer(QCoreApplication* application) {
    std::call_once(drainerMade, [application] {
        drainer = new QueueDrainer;
        if (drainer->thread() != application->thread()) drainer->moveToThread(application->thread());
    });
    return drainer;
}

}  // namespace

uintptr_t NewHandleNumber() { return platform_internal::NewHandleNumber(); }

bool IsUiThread() {
    QCoreApplication* application = QCoreApplication::instance();
    return application != nullptr && QThread::currentThread() == application->thread();
}

void BeginShutdown() { shuttingDown = true; }

namespace {

void Enqueue(QCoreApplication* application, const std::shared_ptr<PendingCall>& call) {
    {
        std::lock_guard<std::mutex> guard(queueLock);
        queue.push_back(call);
    }
    QCoreApplication::postEvent(Drainer(application), new QEvent(QEvent::User));
}

}  // namespace

bool PostToUiThread(std::function<void()> work) {
    if (IsUiThread()) {
        work();
        return true;
    }
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr || shuttingDown) return false;
    if (!TakePlace(postedCalls, MAX_POSTED_CALLS)) return RunOnUiThread(work);
    auto call = std::make_shared<PendingCall>();
    call->work = [body = std::move(work)] {
        postedCalls.fetch_sub(1);
        body();
    };
    Enqueue(application, call);
    return true;
}

bool TakePlace(std::atomic<int>& taken, int limit) {
    int now = taken.load();
    while (now < limit)
        if (taken.compare_exchange_weak(now, now + 1)) return true;
    return false;
}

bool RunOnUiThread(const std::function<void()>& work) {
    if (IsUiThread()) {
        work();
        return true;
    }
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr || shuttingDown) return false;

    auto call = std::make_shared<PendingCall>();
    call->work = work;
    Enqueue(application, call);

    std::unique_lock<std::mutex> guard(call->lock);
    for (;;) {
        if (call->state == CALL_DONE) return true;
        if (call->state == CALL_QUEUED && shuttingDown) {
            // Not started yet: it never will, and the caller's locals are not touched.
            call->state = CALL_ABANDONED;
            return false;
        }
        call->changed.wait_for(guard, std::chrono::milliseconds(50));
    }
}

}  // namespace ui

namespace platform_testing {

namespace {

void PumpOnce() {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QThread::msleep(1);
}

}  // namespace

bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    bool reached = done();
    while (!reached && clock.elapsed() < timeoutMs) {
        PumpOnce();
        reached = done();
    }
    // A worker's posted calls are in the queue before whatever it did next, which
    // done() has seen.
    if (reached) ui::RunQueuedCalls();
    return reached;
}

void PumpFor(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    do PumpOnce();
    while (clock.elapsed() < milliseconds);
}

}  // namespace platform_testing
