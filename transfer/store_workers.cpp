// The one owner of storing a stream.
//
// The reader cuts content into pieces: the part of one file that lies in one chunk.
// Every piece of a file goes to the worker of its path, so files are written side by
// side and each by one thread: several writers of one file only take turns for it,
// since the file systems let one write into a file at a time (on tmpfs, spreading the
// pieces of 200 files of 5 MiB over four workers cost 1.3 times the wall time and 1.7
// times the CPU, a third of it spent waiting for the file's lock). Pieces are gathered
// in outboxes that are handed over in batches (a few pieces, or when the chunk is
// full), so a small file costs no lock of its own. A chunk goes back to the pool when
// the reader has left it and the last piece in it is written.
//
// Of a file received into its mapped storage, the letting go of the pages behind the
// reader goes to each worker in turn. Every wait of a worker (for a file to be opened,
// for an earlier file of the same name to be closed) is for a piece earlier in the
// stream, and every worker takes its pieces in stream order: the earliest piece not
// yet stored can always be stored, so the workers never wait for each other in a
// circle.
#include "transfer/store_workers.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/shared_thread.h"
#include "platform/winbase.h"
#include "transfer/store_file.h"
#include "transfer/tuning.h"

namespace {

struct Chunk {
    std::unique_ptr<char[]> bytes = std::make_unique_for_overwrite<char[]>(transferTuning.chunkBytes);
    std::atomic<int> users{0};  // the reader while it fills it, and each piece in it
};

// One file on its way to the disk, written by the worker of its path. A file of more
// than one piece (spread) may also have pieces on other workers, those that let go of
// a mapped file's pages; each waits for the file to be open, and whoever stores its
// last outstanding piece closes it.
struct StoredFile {
    explicit StoredFile(const std::string& name) : path(name) {}
    std::string path;
    std::string tempPath;                  // where its content goes until whole (empty: under its own name)
    StoredNames names;                     // set by the reader when the file begins
    int64_t order = 0;                     // its place among the stream's files
    bool replacing = false;                // a regular file stood under its name as it was opened
    HANDLE handle = INVALID_HANDLE_VALUE;  // set by the opening piece, before opened
    bool spread = false;                   // written by the reader before the file's pieces are handed over
    std::atomic<bool> opened{false};
    std::atomic<bool> failed{false};
    std::atomic<DWORD> error{0};  // why it failed first, as GetLastError said
    // Every byte announced arrived: set by the reader before it cuts the last piece.
    std::atomic<bool> whole{false};
    std::atomic<bool> closed{false};
    std::atomic<int> holds{1};  // pieces in flight besides the last one, plus the last one
    // An earlier file of the same name that was spread and is maybe still being
    // written: this one is opened (emptied) only once that one is closed.
    std::shared_ptr<StoredFile> before;
    // A file received into its mapped storage: the mapping and its view, made by the
    // worker that opens the file, which then sets mapped; read by the reader once it
    // sees mapped, and by whoever closes the file. mappedSize: what the file was made
    // (0 while it was not), so that it is cut back to length, the content that arrived.
    int64_t mapWanted = 0;  // the announced size, when the file is to be mapped
    HANDLE mapping = nullptr;
    char* view = nullptr;
    int64_t mappedSize = 0;
    std::atomic<bool> mapped{false};
    int64_t length = 0;
};

struct Piece {
    std::shared_ptr<StoredFile> file;
    Chunk* chunk;  // null for a piece without bytes
    size_t offset;
    size_t length;
    int64_t at;            // where in the file
    bool first;            // opens the file
    bool last;             // the file's last piece
    int64_t released = 0;  // of a mapped file: the bytes from at on whose pages are let go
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
    // Set once the system has said that it cannot fault pages in ahead: the store's
    // later files go through the chunks. A new store asks again.
    std::atomic<bool> faultAheadUnsupported{false};
    // The names of the folders this store writes into (store_file.h); the reader's alone.
    KnownFolders knownFolders;

    // The files not stored whole since the last TakeFailures, the first few of them.
    std::mutex failureLock;
    std::vector<StoreFailure> failures;
    int failureCount = 0;
    std::atomic<int64_t> storedFiles{0};
    // The files stored whole over one that stood there: how many, and the first few in
    // stream order (by the order the reader gave them).
    mutable std::mutex replacedLock;
    int64_t replacedCount = 0;
    std::vector<std::pair<int64_t, std::string>> replaced;
    int64_t filesBegun = 0;  // the reader's

    std::mutex poolLock;
    std::condition_variable poolChanged;
    std::vector<std::unique_ptr<Chunk>> chunks;
    std::vector<Chunk*> freeChunks;
    size_t chunkLimit = 1;

    // Opening and closing of spread files, for the pieces that wait for them.
    std::mutex fileLock;
    std::condition_variable fileChanged;

    // The reader's side.
    Chunk* current = nullptr;
    size_t used = 0;
    std::shared_ptr<StoredFile> file;
    size_t fileWorker = 0;      // the worker of the file's path: it opens the file
    size_t nextWorker = 0;      // the worker of the next letting go of a mapped file's pages
    size_t fileStart = 0;       // where the file's bytes not yet cut into a piece begin
    int64_t fileAt = 0;         // the file offset of those bytes
    bool firstPending = false;  // the file's opening piece is still to be cut
    bool filesSinceIdle = false;
    // Spread files that may still be open, for a later file of the same name.
    std::vector<std::shared_ptr<StoredFile>> spreadFiles;

    // The fault-ahead of the mapped file being received, under faultLock: its threads
    // give storage to the pages from next on, step by step, up to end and never more
    // than transferTuning.faultAhead beyond received. The reader leaves a file only once no thread is
    // inside its view any more.
    std::mutex faultLock;
    std::condition_variable faultChanged;
    std::shared_ptr<StoredFile> faulted;  // null while no mapped file is received
    int64_t faultNext = 0;
    int64_t faultEnd = 0;
    int64_t received = 0;  // the file offset up to which content has arrived
    int faultInside = 0;   // threads inside the view
    int faultThreads = 0;  // threads alive
    bool faultWaiting = false;
    bool faultClosing = false;
    // The reader's: the file begun last is received into its view, from mappedAt on.
    bool intoView = false;
    int64_t mappedAt = 0;
    int64_t releasedTo = 0;  // pages before it are let go, or on their way to a worker

    // Hands the letting go of the pages of the view that the reader has passed to the
    // next worker, a step at a time.
    void ReleasePassed() {
        if (mappedAt - releasedTo < transferTuning.receiveReleaseStep) return;
        file->holds.fetch_add(1);
        Piece piece{file, nullptr, 0, 0, releasedTo, false, false, mappedAt - releasedTo};
        releasedTo = mappedAt;
        Worker& w = *workers[nextWorker];
        nextWorker = (nextWorker + 1) % workers.size();
        w.outbox.push_back(std::move(piece));
        HandOver(w);
    }

    void ReleaseChunk(Chunk* chunk) {
        if (chunk == nullptr || chunk->users.fetch_sub(1) != 1) return;
        std::lock_guard<std::mutex> held(poolLock);
        freeChunks.push_back(chunk);
        poolChanged.notify_all();
    }

    // Marks the file failed, with the reason that the call which just failed gave.
    static void Fail(StoredFile& f) {
        DWORD expected = 0;
        f.error.compare_exchange_strong(expected, GetLastError() != 0 ? GetLastError() : DWORD(ERROR_ACCESS_DENIED));
        f.failed.store(true);
    }

    void RecordFailure(const StoredFile& f) {
        StoreFailure failure{f.path, STORE_CUT_OFF};
        if (f.failed.load()) failure.kind = f.error.load() == ERROR_DISK_FULL ? STORE_NO_SPACE : STORE_CANNOT_WRITE;
        std::lock_guard<std::mutex> held(failureLock);
        if (failures.size() < STORE_FAILURES_KEPT) failures.push_back(std::move(failure));
        ++failureCount;
    }

    // A file stored whole: counted as replaced when it took the place of a file that
    // stood there before the stream (as the folder's listing says; where the folder was
    // not listed, as its opening found).
    void NoteReplaced(const StoredFile& f) {
        if (!f.replacing || (f.names.listed && !f.names.stoodBefore)) return;
        std::lock_guard<std::mutex> held(replacedLock);
        ++replacedCount;
        if (replaced.size() == STORE_REPLACED_KEPT && replaced.back().first < f.order) return;
        auto at = std::upper_bound(replaced.begin(), replaced.end(), f.order,
                                   [](int64_t order, const auto& kept) { return order < kept.first; });
        replaced.insert(at, {f.order, f.path});
        if (replaced.size() > STORE_REPLACED_KEPT) replaced.pop_back();
    }

    void Announce(std::atomic<bool>& flag) {
        std::lock_guard<std::mutex> held(fileLock);
        flag.store(true);
        fileChanged.notify_all();
    }

    void AwaitFlag(std::atomic<bool>& flag) {
        if (flag.load()) return;
        std::unique_lock<std::mutex> held(fileLock);
        fileChanged.wait(held, [&] { return flag.load(); });
    }

    // Maps the file just opened at its announced size and tries the fault-in on its
    // first page; a file that cannot be mapped goes on through the chunks.
    void Map(StoredFile& f) {
        f.mapping = CreateFileMappingW(f.handle, nullptr, PAGE_READWRITE, DWORD(uint64_t(f.mapWanted) >> 32),
                                       DWORD(f.mapWanted), nullptr);
        if (f.mapping == nullptr) return;
        f.mappedSize = f.mapWanted;
        f.view = static_cast<char*>(MapViewOfFile(f.mapping, FILE_MAP_WRITE, 0, 0, 0));
        if (f.view != nullptr && CommitViewPages(f.view, 1)) {
            f.mapped.store(true, std::memory_order_release);
            return;
        }
        if (f.view != nullptr) {
            if (GetLastError() == ERROR_NOT_SUPPORTED) {
                faultAheadUnsupported.store(true);
            } else {
                Fail(f);  // its storage ran out
            }
            UnmapViewOfFile(f.view);
            f.view = nullptr;
        }
        CloseHandle(f.mapping);
        f.mapping = nullptr;
    }

    // Closes the file and gives it its name: its own when whole, else the name of
    // interrupted content (store_file.h).
    void Close(StoredFile& f) {
        if (f.view != nullptr) {
            if (!UnmapViewOfFile(f.view)) Fail(f);
            CloseHandle(f.mapping);
        }
        // A mapped (temporary) file was made its announced size at once: cut back to
        // what arrived.
        if (f.length < f.mappedSize && !SetFileSizeAt(f.handle, f.length)) Fail(f);
        if (f.handle != INVALID_HANDLE_VALUE) {
            // A file whose name went while it was written (its folder removed) is not
            // stored, though every write succeeded. A whole temporary file needs no
            // look: its rename fails then. Otherwise the look also tells whether the
            // file holds any byte to keep.
            bool written = true;
            if (f.tempPath.empty() || !f.whole.load() || f.failed.load()) {
                BY_HANDLE_FILE_INFORMATION information{};
                if (!GetFileInformationByHandle(f.handle, &information) || information.nNumberOfLinks == 0) Fail(f);
                written = information.nFileSizeLow != 0 || information.nFileSizeHigh != 0;
            }
            if (!CloseHandle(f.handle)) Fail(f);
            bool whole = f.whole.load() && !f.failed.load();
            if (!SettleStoredFile(f.path, f.tempPath, whole, written, !f.names.partAbsent || failed.load())) Fail(f);
        }
        if (f.failed.load() || !f.whole.load()) {
            failed.store(true);
            RecordFailure(f);
        } else {
            storedFiles.fetch_add(1);
            NoteReplaced(f);
        }
        if (f.spread) Announce(f.closed);
    }

    void Store(const Piece& piece) {
        StoredFile& f = *piece.file;
        if (piece.first) {
            if (f.before) {
                AwaitFlag(f.before->closed);
                f.before.reset();
            }
            // All of a file's content in this one piece goes in with one write.
            bool wholeInOneWrite = piece.last && f.whole.load() && f.mapWanted == 0;
            f.handle = OpenStoredFile(f.path, f.names, wholeInOneWrite, f.tempPath, f.replacing);
            if (f.handle == INVALID_HANDLE_VALUE) {
                Fail(f);
            } else if (f.mapWanted > 0) {
                Map(f);
            }
            if (f.spread) {
                Announce(f.opened);
            } else {
                f.opened.store(true);
            }
        } else {
            AwaitFlag(f.opened);
        }
        if (piece.length > 0 && f.handle != INVALID_HANDLE_VALUE && !f.failed.load()) {
            DWORD written = 0;
            if (!WriteFileAt(f.handle, piece.chunk->bytes.get() + piece.offset, DWORD(piece.length), piece.at,
                             &written) ||
                written != DWORD(piece.length)) {
                Fail(f);
            }
        }
        if (piece.released > 0 && f.view != nullptr) ReleaseViewPages(f.view + piece.at, size_t(piece.released));
        ReleaseChunk(piece.chunk);
        if (f.holds.fetch_sub(1) == 1) Close(f);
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

    // Queues the piece for the worker of the file's path (or stores it here when there
    // is none).
    void Cut(size_t length, bool last) {
        if (firstPending && !last) {
            file->spread = true;
            spreadFiles.push_back(file);
        }
        if (!last) file->holds.fetch_add(1);
        Piece piece{file, length > 0 ? current : nullptr, fileStart, length, fileAt, firstPending, last};
        if (piece.chunk != nullptr) piece.chunk->users.fetch_add(1);
        firstPending = false;
        fileStart = used;
        fileAt += int64_t(length);
        if (workers.empty()) {
            Store(piece);
            return;
        }
        Worker& w = *workers[fileWorker];
        bool spreadEnds = last && file->spread;
        w.outbox.push_back(std::move(piece));
        // A spread file's last piece goes at once: a later file of the same name waits
        // for it to be closed.
        if (w.outbox.size() >= transferTuning.batchPieces || spreadEnds) HandOver(w);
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

// A fault-ahead thread's life: the next step of the mapped file being received, while
// there is one and it is not too far ahead; a step that fails leaves the file not
// stored (the receives into its pages then fail as well, or find them given).
DWORD FaultAhead(LPVOID parameter) {
    StoreWorkers::State& s = *static_cast<StoreWorkers::State*>(parameter);
    std::unique_lock<std::mutex> held(s.faultLock);
    for (;;) {
        auto ready = [&] {
            return s.faultClosing ||
                   (s.faulted && s.faultNext < s.faultEnd && s.faultNext < s.received + transferTuning.faultAhead);
        };
        while (!ready()) {
            s.faultWaiting = true;
            s.faultChanged.wait(held);
        }
        if (s.faultClosing) break;
        // Pages the reader has passed already were given storage by its receive.
        s.faultNext = std::max(s.faultNext, s.received - s.received % transferTuning.faultStep);
        std::shared_ptr<StoredFile> file = s.faulted;
        int64_t at = s.faultNext;
        int64_t step = std::min(transferTuning.faultStep, s.faultEnd - at);
        s.faultNext += step;
        ++s.faultInside;
        held.unlock();
        bool given = CommitViewPages(file->view + at, size_t(step));
        held.lock();
        --s.faultInside;
        if (!given) {
            StoreWorkers::State::Fail(*file);
            if (s.faulted == file) s.faultNext = s.faultEnd;
        }
        s.faultChanged.notify_all();
    }
    --s.faultThreads;
    s.faultChanged.notify_all();
    return 0;
}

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
    state_->chunkLimit = 1 + transferTuning.chunksPerWorker * state_->workers.size();
}

StoreWorkers::~StoreWorkers() {
    State& s = *state_;
    if (s.file != nullptr) EndFile(false);
    s.WaitIdle();
    for (auto& w : s.workers) {
        std::unique_lock<std::mutex> held(w->lock);
        w->closing = true;
        w->changed.notify_all();
        w->changed.wait(held, [&] { return w->ended; });
    }
    {
        std::unique_lock<std::mutex> held(s.faultLock);
        s.faultClosing = true;
        s.faultChanged.notify_all();
        s.faultChanged.wait(held, [&] { return s.faultThreads == 0; });
    }
    s.ReleaseChunk(s.current);
}

bool StoreWorkers::MakeDirectory(const std::string& path) {
    State& s = *state_;
    if (s.filesSinceIdle) s.WaitIdle();
    if (CreateDirectoryA(path.c_str(), nullptr) == FALSE) return false;
    NoteNewFolder(s.knownFolders, path);
    return true;
}

void StoreWorkers::BeginFile(const std::string& path, int64_t size) {
    State& s = *state_;
    if (s.file != nullptr) EndFile(false);
    s.file = std::make_shared<StoredFile>(path);
    s.file->names = BeginStoredNames(s.knownFolders, path);
    s.file->order = s.filesBegun++;
    if (!s.spreadFiles.empty()) {
        auto gone = [](const std::shared_ptr<StoredFile>& f) { return f->closed.load(); };
        s.spreadFiles.erase(std::remove_if(s.spreadFiles.begin(), s.spreadFiles.end(), gone), s.spreadFiles.end());
        for (const auto& earlier : s.spreadFiles) {
            if (earlier->path == path) s.file->before = earlier;
        }
    }
    s.fileWorker = s.workers.empty() ? 0 : std::hash<std::string>()(path) % s.workers.size();
    s.fileStart = s.used;
    s.fileAt = 0;
    s.firstPending = true;
    s.filesSinceIdle = true;
    s.intoView = false;
    if (size >= transferTuning.mappedFileMin && !s.faultAheadUnsupported.load() && !s.workers.empty() &&
        ProcessorCount() >= transferTuning.mappedCoresMin) {
        // Opened (and mapped) by its worker at once, while the reader receives its first
        // bytes into the chunks.
        s.file->mapWanted = size;
        s.Cut(0, false);
        s.HandOver(*s.workers[s.fileWorker]);
    }
}

char* StoreWorkers::ContentSpace(int64_t wanted, int& room) {
    State& s = *state_;
    if (s.current != nullptr && s.used == transferTuning.chunkBytes) s.LeaveChunk();
    if (s.current == nullptr) {
        s.current = s.TakeChunk();
        s.used = 0;
        s.fileStart = 0;
    }
    room = int(std::min<int64_t>(wanted, int64_t(transferTuning.chunkBytes - s.used)));
    return s.current->bytes.get() + s.used;
}

void StoreWorkers::ContentFilled(int bytes) { state_->used += size_t(bytes); }

char* StoreWorkers::MappedSpace(int64_t wanted, int& room) {
    State& s = *state_;
    if (s.file == nullptr) return nullptr;
    StoredFile& f = *s.file;
    if (!s.intoView) {
        if (!f.mapped.load(std::memory_order_acquire) || f.failed.load()) return nullptr;
        {
            // Fault-ahead threads that fit the machine, started with the stream's first
            // mapped file, so a stream of small files starts none.
            std::lock_guard<std::mutex> held(s.faultLock);
            int threads = std::clamp(ProcessorCount() - 3, 1, transferTuning.faultThreadsMax);
            while (s.faultThreads < threads) {
                HANDLE thread = CreateThread(nullptr, 0, FaultAhead, &s, 0, nullptr);
                if (thread == nullptr) break;
                CloseHandle(thread);
                ++s.faultThreads;
            }
            if (s.faultThreads == 0) return nullptr;
        }
        // What arrived so far goes as a piece of its own; the rest into the view.
        if (s.used > s.fileStart) s.Cut(s.used - s.fileStart, false);
        s.HandOverAll();
        s.intoView = true;
        s.mappedAt = s.fileAt;
        s.releasedTo = s.fileAt;
        std::lock_guard<std::mutex> held(s.faultLock);
        s.faulted = s.file;
        s.faultNext = s.fileAt + transferTuning.faultLead;
        s.faultEnd = f.mappedSize;
        s.received = s.fileAt;
        s.faultChanged.notify_all();
    }
    if (f.failed.load() || s.mappedAt >= f.mappedSize) return nullptr;
    room = int(std::min<int64_t>({wanted, f.mappedSize - s.mappedAt, int64_t(1) << 30}));
    return f.view + s.mappedAt;
}

void StoreWorkers::MappedFilled(int bytes) {
    State& s = *state_;
    s.mappedAt += bytes;
    s.ReleasePassed();
    std::lock_guard<std::mutex> held(s.faultLock);
    s.received = s.mappedAt;
    if (s.faultWaiting) {
        s.faultWaiting = false;
        s.faultChanged.notify_all();
    }
}

void StoreWorkers::MappedFailed() {
    State& s = *state_;
    if (s.file != nullptr) s.file->failed.store(true);
}

void StoreWorkers::EndFile(bool whole) {
    State& s = *state_;
    if (s.file == nullptr) return;
    s.file->whole.store(whole);
    if (s.intoView) {
        // No fault-ahead thread stays inside the view, which the file's close unmaps.
        {
            std::unique_lock<std::mutex> held(s.faultLock);
            s.faulted.reset();
            s.faultChanged.wait(held, [&] { return s.faultInside == 0; });
        }
        s.fileAt = s.mappedAt;
        s.intoView = false;
    }
    s.file->length = s.fileAt + int64_t(s.used - s.fileStart);
    s.Cut(s.used - s.fileStart, true);
    s.file.reset();
}

bool StoreWorkers::Finish() {
    State& s = *state_;
    if (s.file != nullptr) EndFile(false);
    s.WaitIdle();
    return !s.failed.exchange(false);
}

int64_t StoreWorkers::StoredFiles() const { return state_->storedFiles.load(); }

std::vector<std::string> StoreWorkers::Replaced(int64_t& count) const {
    const State& s = *state_;
    std::lock_guard<std::mutex> held(s.replacedLock);
    count = s.replacedCount;
    std::vector<std::string> names;
    for (const auto& kept : s.replaced) names.push_back(kept.second);
    return names;
}

std::vector<StoreFailure> StoreWorkers::TakeFailures(int& count) {
    State& s = *state_;
    std::lock_guard<std::mutex> held(s.failureLock);
    count = s.failureCount;
    s.failureCount = 0;
    std::vector<StoreFailure> taken;
    taken.swap(s.failures);
    return taken;
}
