// Small received files written by a few threads of their own while the stream is read
// on: creating, writing and closing a small file costs far more than reading its
// bytes off the connection, and files in different folders can be made side by side.
//
// Files are grouped by their folder: the files of one folder go to the same worker in
// stream order, so a name received twice ends with its last content, as it would when
// written one after another. The reader hands files over in batches, so the hand-over
// costs little per file, and waits when a worker has a batch still untouched, so at
// most two batches per worker are held in memory.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct SmallFile {
    std::string path;
    std::string content;
};

struct StoreWorker {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<SmallFile> inbox;  // handed over, not yet taken
    bool writing = false;          // a taken batch is being written
    bool closing = false;
    bool ended = false;
    std::vector<SmallFile> outbox;  // being gathered by the reader (reader only)
    size_t outboxBytes = 0;         // reader only
};

struct StoreWorkers {
    std::vector<std::shared_ptr<StoreWorker>> workers;
    std::shared_ptr<std::atomic<bool>> failed = std::make_shared<std::atomic<bool>>(false);
};

constexpr size_t SMALL_FILE_MAX = 64 * 1024;

// Creates (replaces) the file and writes its content, here and now; false when it could
// not be created or written whole.
bool WriteSmallFile(const SmallFile& file);

// Starts count workers; fewer (none) when threads cannot be started.
void StartStoreWorkers(StoreWorkers& pool, int count);
// Queues a file to be created (replaced) at path with content. Needs a worker.
void StoreSmallFile(StoreWorkers& pool, std::string path, std::string content);
// Hands over what is gathered and waits until every queued file is written; false when
// any could not be created or written whole since the last call.
bool FinishStoring(StoreWorkers& pool);
// FinishStoring, then ends the workers.
bool EndStoreWorkers(StoreWorkers& pool);
