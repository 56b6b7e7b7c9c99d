// The small files of a send list read ahead of the sender.
#include "transfer/read_ahead.h"

#include <algorithm>

#include "core/shared_thread.h"
#include "platform/winbase.h"
#include "transfer/tuning.h"

namespace {

// A file that cannot be opened (or is no regular file), or whose size cannot be read,
// has no size (-1) and is left out; one that turns out
// large is left to the sender, which reads it in pieces.
void Prepare(const FileEntry& entry, PreparedFile& file) {
    file.size = -1;
    HANDLE handle =
        CreateFileA(entry.localPath.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return;
    LONGLONG size = 0;
    if (!GetFileSizeEx(handle, &size) || size < 0) {
        CloseHandle(handle);
        return;
    }
    file.size = size;
    if (file.size > transferTuning.readAheadFileMax) {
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

}  // namespace

ReadAhead::ReadAhead(const std::vector<FileEntry>& files) : files_(files) {
    prepared_.resize(files.size());
    chunkReady_.assign(ChunkCount(), false);
}

size_t ReadAhead::ChunkCount() const { return (files_.size() + transferTuning.readAheadChunkFiles - 1) / transferTuning.readAheadChunkFiles; }

// Chunks are handed out under the lock and prepared outside it: each file's record is
// written by one worker only, and read by the sender only once its chunk is ready.
void ReadAhead::PrepareChunk(size_t chunk) {
    size_t end = std::min(files_.size(), (chunk + 1) * transferTuning.readAheadChunkFiles);
    for (size_t i = chunk * transferTuning.readAheadChunkFiles; i < end; ++i) Prepare(files_[i], prepared_[i]);
}

void ReadAhead::WorkOn() {
    std::unique_lock<std::mutex> held(lock_);
    if (closing_) return;
    ++running_;
    size_t chunks = ChunkCount();
    for (;;) {
        changed_.wait(held,
                      [&] { return closing_ || (nextChunk_ < chunks && nextChunk_ < releasedChunks_ + transferTuning.readAheadChunks); });
        if (closing_) break;
        size_t chunk = nextChunk_++;
        held.unlock();
        PrepareChunk(chunk);
        held.lock();
        chunkReady_[chunk] = true;
        changed_.notify_all();
    }
    --running_;
    changed_.notify_all();
}

std::shared_ptr<ReadAhead> ReadAhead::Start(const std::vector<FileEntry>& files, int count) {
    std::shared_ptr<ReadAhead> ahead(new ReadAhead(files));
    // The sender prepares the first chunk itself: workers for a list of one would only
    // be started for nothing.
    size_t chunks = ahead->ChunkCount();
    size_t wanted = std::min(size_t(std::max(count, 0)), chunks > 0 ? chunks - 1 : 0);
    for (size_t i = 0; i < wanted; ++i) {
        // Each worker holds the read-ahead until it has returned, also one that starts
        // only after End.
        if (!StartSharedThread<&ReadAhead::WorkOn>(ahead)) break;
    }
    return ahead;
}

PreparedFile& ReadAhead::Take(size_t index) {
    size_t chunk = index / transferTuning.readAheadChunkFiles;
    std::unique_lock<std::mutex> held(lock_);
    if (chunk > 0 && releasedChunks_ < chunk) {
        // The sender is past the chunks before this one: their contents can go.
        for (size_t i = releasedChunks_ * transferTuning.readAheadChunkFiles; i < chunk * transferTuning.readAheadChunkFiles; ++i)
            prepared_[i].content = std::string();
        releasedChunks_ = chunk;
        changed_.notify_all();
    }
    if (!chunkReady_[chunk] && nextChunk_ <= chunk) {
        // No worker has taken it (none runs, or none has woken up yet): prepare it here.
        nextChunk_ = chunk + 1;
        held.unlock();
        PrepareChunk(chunk);
        held.lock();
        chunkReady_[chunk] = true;
    }
    changed_.wait(held, [&] { return bool(chunkReady_[chunk]); });
    return prepared_[index];
}

void ReadAhead::End() {
    std::unique_lock<std::mutex> held(lock_);
    closing_ = true;
    changed_.notify_all();
    changed_.wait(held, [&] { return running_ == 0; });
}
