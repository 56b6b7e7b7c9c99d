// The small files of a send list read ahead of the sender.
#include "transfer/read_ahead.h"

#include "platform/winbase.h"

namespace {

constexpr size_t CHUNK_FILES = 64;
constexpr size_t CHUNKS_AHEAD = 8;  // at most 8 x 64 files of 64 KiB: 32 MiB

// A file that cannot be opened has no size (-1) and is left out; one that turns out
// large is left to the sender, which reads it in pieces.
void Prepare(const FileEntry& entry, PreparedFile& file) {
    file.size = -1;
    HANDLE handle =
        CreateFileA(entry.localPath.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return;
    LONGLONG size = 0;
    GetFileSizeEx(handle, &size);
    file.size = size;
    if (file.size > READ_AHEAD_FILE_MAX) {
        file.large = true;
        CloseHandle(handle);
        return;
    }
    file.opened = true;
    file.content.resize(size_t(file.size));
    DWORD read = 0;
    if (file.size > 0 && !ReadFile(handle, file.content.data(), DWORD(file.size), &read, nullptr)) read = 0;
    file.content.resize(read);
    CloseHandle(handle);
}

size_t ChunkCount(const ReadAhead& ahead) { return (ahead.files->size() + CHUNK_FILES - 1) / CHUNK_FILES; }

void PrepareChunk(ReadAhead& ahead, size_t chunk) {
    size_t end = std::min(ahead.files->size(), (chunk + 1) * CHUNK_FILES);
    for (size_t i = chunk * CHUNK_FILES; i < end; ++i) Prepare((*ahead.files)[i], ahead.prepared[i]);
}

DWORD ReadChunks(LPVOID parameter) {
    std::unique_ptr<std::shared_ptr<ReadAhead>> owner(static_cast<std::shared_ptr<ReadAhead>*>(parameter));
    ReadAhead& ahead = **owner;
    size_t chunks = ChunkCount(ahead);
    std::unique_lock<std::mutex> held(ahead.lock);
    for (;;) {
        ahead.changed.wait(held, [&] {
            return ahead.closing || (ahead.nextChunk < chunks && ahead.nextChunk < ahead.releasedChunks + CHUNKS_AHEAD);
        });
        if (ahead.closing) break;
        size_t chunk = ahead.nextChunk++;
        held.unlock();
        PrepareChunk(ahead, chunk);
        held.lock();
        ahead.chunkReady[chunk] = true;
        ahead.changed.notify_all();
    }
    --ahead.running;
    ahead.changed.notify_all();
    return 0;
}

}  // namespace

std::shared_ptr<ReadAhead> StartReadAhead(const std::vector<FileEntry>& files, int count) {
    auto ahead = std::make_shared<ReadAhead>();
    ahead->files = &files;
    ahead->prepared.resize(files.size());
    ahead->chunkReady.assign(ChunkCount(*ahead), false);
    for (int i = 0; i < count; ++i) {
        auto* owner = new std::shared_ptr<ReadAhead>(ahead);
        {
            std::lock_guard<std::mutex> held(ahead->lock);
            ++ahead->running;
        }
        HANDLE thread = CreateThread(nullptr, 0, ReadChunks, owner, 0, nullptr);
        if (thread == nullptr) {
            delete owner;
            std::lock_guard<std::mutex> held(ahead->lock);
            --ahead->running;
            break;
        }
        CloseHandle(thread);
    }
    return ahead;
}

PreparedFile& Take(ReadAhead& ahead, size_t index) {
    size_t chunk = index / CHUNK_FILES;
    std::unique_lock<std::mutex> held(ahead.lock);
    if (chunk > 0 && ahead.releasedChunks < chunk) {
        // The sender is past the chunks before this one: their contents can go.
        for (size_t i = ahead.releasedChunks * CHUNK_FILES; i < chunk * CHUNK_FILES; ++i) {
            ahead.prepared[i].content = std::string();
        }
        ahead.releasedChunks = chunk;
        ahead.changed.notify_all();
    }
    if (ahead.running == 0 && !ahead.chunkReady[chunk] && ahead.nextChunk <= chunk) {
        // No worker: prepare it here.
        ahead.nextChunk = chunk + 1;
        held.unlock();
        PrepareChunk(ahead, chunk);
        held.lock();
        ahead.chunkReady[chunk] = true;
    }
    ahead.changed.wait(held, [&] { return bool(ahead.chunkReady[chunk]); });
    return ahead.prepared[index];
}

void EndReadAhead(ReadAhead& ahead) {
    std::unique_lock<std::mutex> held(ahead.lock);
    ahead.closing = true;
    ahead.changed.notify_all();
    ahead.changed.wait(held, [&] { return ahead.running == 0; });
}
