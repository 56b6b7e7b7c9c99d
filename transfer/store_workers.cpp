// The one owner of storing a stream.
//
// The reader cuts content into pieces: the part of one file that lies in one chunk.
// Each piece goes to the worker of its file's path, gathered in an outbox that is
// handed over in batches (a few pieces, or when the chunk is full), so a small file
// costs no lock of its own. A chunk goes back to the pool when the reader has left it
// and the last piece in it is written.
#include "transfer/store_workers.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/winbase.h"

namespace {

constexpr size_t CHUNK_BYTES = 1024 * 1024;
// Chunks beyond one per worker and the reader's: each worker may have one being
// written and one waiting.
constexpr int CHUNKS_PER_WORKER = 2;
constexpr size_t BATCH_PIECES = 64;

struct Chunk {
    std::unique_ptr<char[]> bytes = std::make_unique<char[]>(CHUNK_BYTES);
    std::atomic<int> users{0};  // the reader while it fills it, and each piece in it
};

// One file on its way to the disk; owned by the pieces until the last is written.
struct StoredFile {
    std::string path;
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool failed = false;
};

struct Piece {
    StoredFile* file;
    Chunk* chunk;  // null for a piece without bytes
    size_t offset;
    size_t length;
    bool first;  // opens the file
    bool last;   // closes it
};

struct Worker {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Piece> inbox;  // handed over, not yet taken
    bool busy = false;         // a taken batch is being stored
    bool closing = false;
    bool ended = false;
    std::vector<Piece> outbox;  // being gathered (reader only)
};

}  // namespace

struct StoreWorkers::State {
    std::vector<std::unique_ptr<Worker>> workers;
    std::atomic<bool> failed{false};

    std::mutex poolLock;
    std::condition_variable poolChanged;
    std::vector<std::unique_ptr<Chunk>> chunks;
    std::vector<Chunk*> freeChunks;
    size_t chunkLimit = 1;

    // The reader's side.
    Chunk* current = nullptr;
    size_t used = 0;
    StoredFile* file = nullptr;
    Worker* fileWorker = nullptr;
    size_t fileStart = 0;       // where the file's bytes not yet cut into a piece begin
    bool firstPending = false;  // the file's opening piece is still to be cut
    bool filesSinceIdle = false;

    void ReleaseChunk(Chunk* chunk) {
        if (chunk == nullptr || chunk->users.fetch_sub(1) != 1) return;
        std::lock_guard<std::mutex> held(poolLock);
        freeChunks.push_back(chunk);
        poolChanged.notify_all();
    }

    void Store(const Piece& piece) {
        StoredFile& f = *piece.file;
        if (piece.first) {
            f.handle = CreateFileForStoringA(f.path.c_str());
            if (f.handle == INVALID_HANDLE_VALUE) f.failed = true;
        }
        if (piece.length > 0 && f.handle != INVALID_HANDLE_VALUE && !f.failed) {
            DWORD written = 0;
            if (!WriteFile(f.handle, piece.chunk->bytes.get() + piece.offset, DWORD(piece.length), &written, nullptr) ||
                written != DWORD(piece.length)) {
                f.failed = true;
            }
        }
        ReleaseChunk(piece.chunk);
        if (!piece.last) return;
        if (f.handle != INVALID_HANDLE_VALUE) {
            // A file whose name went while it was written (its folder removed) is not
            // stored, though every write succeeded.
            BY_HANDLE_FILE_INFORMATION information;
            if (!GetFileInformationByHandle(f.handle, &information) || information.nNumberOfLinks == 0) f.failed = true;
            if (!CloseHandle(f.handle)) f.failed = true;
        }
        if (f.failed) failed.store(true);
        delete piece.file;
    }

    void HandOver(Worker& w) {
        if (w.outbox.empty()) return;
        {
            std::lock_guard<std::mutex> held(w.lock);
            if (w.inbox.empty()) {
                w.inbox.swap(w.outbox);
            } else {
                w.inbox.insert(w.inbox.end(), w.outbox.begin(), w.outbox.end());
            }
            w.changed.notify_all();
        }
        w.outbox.clear();
    }

    void HandOverAll() {
        for (auto& w : workers) HandOver(*w);
    }

    // Queues the piece for its worker (or stores it here when there is none).
    void Cut(size_t length, bool last) {
        Piece piece{file, length > 0 ? current : nullptr, fileStart, length, firstPending, last};
        if (piece.chunk != nullptr) piece.chunk->users.fetch_add(1);
        firstPending = false;
        fileStart = used;
        if (fileWorker == nullptr) {
            Store(piece);
            return;
        }
        fileWorker->outbox.push_back(piece);
        if (fileWorker->outbox.size() >= BATCH_PIECES) HandOver(*fileWorker);
    }

    Chunk* TakeChunk() {
        std::unique_lock<std::mutex> held(poolLock);
        if (freeChunks.empty() && chunks.size() < chunkLimit) {
            chunks.push_back(std::make_unique<Chunk>());
            freeChunks.push_back(chunks.back().get());
        }
        poolChanged.wait(held, [&] { return !freeChunks.empty(); });
        Chunk* chunk = freeChunks.back();
        freeChunks.pop_back();
        chunk->users.store(1);
        return chunk;
    }

    // Leaves the full chunk: the file's bytes in it become a piece, and everything
    // gathered goes to the workers, which may now need this chunk's bytes.
    void LeaveChunk() {
        if (file != nullptr && used > fileStart) Cut(used - fileStart, false);
        HandOverAll();
        Chunk* left = current;
        current = nullptr;
        used = 0;
        fileStart = 0;
        ReleaseChunk(left);
    }

    // Waits until every piece handed over is stored.
    void WaitIdle() {
        HandOverAll();
        for (auto& w : workers) {
            std::unique_lock<std::mutex> held(w->lock);
            w->changed.wait(held, [&] { return w->inbox.empty() && !w->busy; });
        }
        filesSinceIdle = false;
    }
};

namespace {

struct WorkerStart {
    StoreWorkers::State* state;
    Worker* worker;
};

DWORD StorePieces(LPVOID parameter) {
    std::unique_ptr<WorkerStart> start(static_cast<WorkerStart*>(parameter));
    StoreWorkers::State& s = *start->state;
    Worker& w = *start->worker;
    std::vector<Piece> batch;
    std::unique_lock<std::mutex> held(w.lock);
    for (;;) {
        w.changed.wait(held, [&] { return !w.inbox.empty() || w.closing; });
        if (w.inbox.empty()) break;
        batch.swap(w.inbox);
        w.busy = true;
        held.unlock();
        for (const Piece& piece : batch) s.Store(piece);
        batch.clear();
        held.lock();
        w.busy = false;
        w.changed.notify_all();
    }
    w.ended = true;
    w.changed.notify_all();
    return 0;
}

}  // namespace

StoreWorkers::StoreWorkers(int workerCount) : state_(std::make_unique<State>()) {
    for (int i = 0; i < workerCount; ++i) {
        auto worker = std::make_unique<Worker>();
        auto* start = new WorkerStart{state_.get(), worker.get()};
        HANDLE thread = CreateThread(nullptr, 0, StorePieces, start, 0, nullptr);
        if (thread == nullptr) {
            delete start;
            break;
        }
        CloseHandle(thread);
        state_->workers.push_back(std::move(worker));
    }
    state_->chunkLimit = 1 + CHUNKS_PER_WORKER * state_->workers.size();
}

StoreWorkers::~StoreWorkers() {
    State& s = *state_;
    if (s.file != nullptr) EndFile();
    s.WaitIdle();
    for (auto& w : s.workers) {
        std::unique_lock<std::mutex> held(w->lock);
        w->closing = true;
        w->changed.notify_all();
        w->changed.wait(held, [&] { return w->ended; });
    }
    s.ReleaseChunk(s.current);
}

bool StoreWorkers::MakeDirectory(const std::string& path) {
    State& s = *state_;
    if (s.filesSinceIdle) s.WaitIdle();
    return CreateDirectoryA(path.c_str(), nullptr) != FALSE;
}

void StoreWorkers::BeginFile(const std::string& path) {
    State& s = *state_;
    if (s.file != nullptr) EndFile();
    s.file = new StoredFile{path};
    s.fileWorker = s.workers.empty() ? nullptr : s.workers[std::hash<std::string>()(path) % s.workers.size()].get();
    s.fileStart = s.used;
    s.firstPending = true;
    s.filesSinceIdle = true;
}

char* StoreWorkers::ContentSpace(int64_t wanted, int& room) {
    State& s = *state_;
    if (s.current != nullptr && s.used == CHUNK_BYTES) s.LeaveChunk();
    if (s.current == nullptr) {
        s.current = s.TakeChunk();
        s.used = 0;
        s.fileStart = 0;
    }
    room = int(std::min<int64_t>(wanted, int64_t(CHUNK_BYTES - s.used)));
    return s.current->bytes.get() + s.used;
}

void StoreWorkers::ContentFilled(int bytes) { state_->used += size_t(bytes); }

void StoreWorkers::EndFile() {
    State& s = *state_;
    if (s.file == nullptr) return;
    s.Cut(s.used - s.fileStart, true);
    s.file = nullptr;
    s.fileWorker = nullptr;
}

bool StoreWorkers::Finish() {
    State& s = *state_;
    if (s.file != nullptr) EndFile();
    s.WaitIdle();
    return !s.failed.exchange(false);
}
