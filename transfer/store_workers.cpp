// Small received files written by a few threads of their own.
#include "transfer/store_workers.h"

#include <functional>

#include "platform/winbase.h"

namespace {

constexpr size_t BATCH_FILES = 64;
constexpr size_t BATCH_BYTES = 256 * 1024;

struct WorkerStart {
    std::shared_ptr<StoreWorker> worker;
    std::shared_ptr<std::atomic<bool>> failed;
};

}  // namespace

bool WriteSmallFile(const SmallFile& file) {
    HANDLE handle =
        CreateFileA(file.path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool whole = file.content.empty() ||
                 (WriteFile(handle, file.content.data(), DWORD(file.content.size()), &written, nullptr) &&
                  written == DWORD(file.content.size()));
    CloseHandle(handle);
    return whole;
}

namespace {

DWORD WriteBatches(LPVOID parameter) {
    std::unique_ptr<WorkerStart> start(static_cast<WorkerStart*>(parameter));
    StoreWorker& w = *start->worker;
    std::vector<SmallFile> batch;
    std::unique_lock<std::mutex> held(w.lock);
    for (;;) {
        w.changed.wait(held, [&] { return !w.inbox.empty() || w.closing; });
        if (w.inbox.empty()) break;
        batch.swap(w.inbox);
        w.writing = true;
        w.changed.notify_all();  // the inbox is free for the next batch
        held.unlock();
        for (const SmallFile& file : batch) {
            if (!WriteSmallFile(file)) start->failed->store(true);
        }
        batch.clear();
        held.lock();
        w.writing = false;
        w.changed.notify_all();
    }
    w.ended = true;
    w.changed.notify_all();
    return 0;
}

void HandOverOutbox(StoreWorker& w) {
    if (w.outbox.empty()) return;
    std::unique_lock<std::mutex> held(w.lock);
    w.changed.wait(held, [&] { return w.inbox.empty(); });
    w.inbox.swap(w.outbox);
    w.changed.notify_all();
    held.unlock();
    w.outbox.clear();
    w.outboxBytes = 0;
}

size_t FolderHash(const std::string& path) { return std::hash<std::string>()(path.substr(0, path.rfind('/') + 1)); }

}  // namespace

void StartStoreWorkers(StoreWorkers& pool, int count) {
    for (int i = 0; i < count; ++i) {
        auto worker = std::make_shared<StoreWorker>();
        auto* start = new WorkerStart{worker, pool.failed};
        HANDLE thread = CreateThread(nullptr, 0, WriteBatches, start, 0, nullptr);
        if (thread == nullptr) {
            delete start;
            break;
        }
        CloseHandle(thread);
        pool.workers.push_back(std::move(worker));
    }
}

void StoreSmallFile(StoreWorkers& pool, std::string path, std::string content) {
    StoreWorker& w = *pool.workers[FolderHash(path) % pool.workers.size()];
    w.outboxBytes += content.size();
    w.outbox.push_back(SmallFile{std::move(path), std::move(content)});
    if (w.outbox.size() >= BATCH_FILES || w.outboxBytes >= BATCH_BYTES) HandOverOutbox(w);
}

bool FinishStoring(StoreWorkers& pool) {
    for (auto& worker : pool.workers) HandOverOutbox(*worker);
    for (auto& worker : pool.workers) {
        std::unique_lock<std::mutex> held(worker->lock);
        worker->changed.wait(held, [&] { return worker->inbox.empty() && !worker->writing; });
    }
    return !pool.failed->exchange(false);
}

bool EndStoreWorkers(StoreWorkers& pool) {
    bool stored = FinishStoring(pool);
    for (auto& worker : pool.workers) {
        std::unique_lock<std::mutex> held(worker->lock);
        worker->closing = true;
        worker->changed.notify_all();
        worker->changed.wait(held, [&] { return worker->ended; });
    }
    pool.workers.clear();
    return stored;
}
