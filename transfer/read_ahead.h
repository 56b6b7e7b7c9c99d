// The small files of a send list read by a few threads of their own ahead of the
// sender, so that opening and reading many small files overlaps with sending them.
//
// The sender still takes every file in list order and decides everything itself; the
// workers only size, open and read. They run at most a few chunks of the list ahead
// of the sender, so the contents held in memory stay bounded whatever the batch holds.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/send_list.h"

constexpr int64_t READ_AHEAD_FILE_MAX = 64 * 1024;  // larger files are left to the sender

// What a worker found of one file.
struct PreparedFile {
    int64_t size = -1;   // as the file was opened; -1: it could not be, and is left out
    bool large = false;  // more than READ_AHEAD_FILE_MAX bytes: not read ahead
    bool opened = false;
    std::string content;  // what was read; shorter than size when the file ended early
};

struct ReadAhead {
    const std::vector<FileEntry>* files = nullptr;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<PreparedFile> prepared;  // one per file
    std::vector<bool> chunkReady;
    size_t nextChunk = 0;       // the next chunk a worker takes
    size_t releasedChunks = 0;  // chunks the sender is done with
    int running = 0;            // workers that have not ended
    bool closing = false;
};

// Starts count workers over files (which must stay unchanged until EndReadAhead).
// Without workers (none could start) Take prepares each file itself.
std::shared_ptr<ReadAhead> StartReadAhead(const std::vector<FileEntry>& files, int count);
// The file at index, in list order; waits until it is prepared. Once taken, the
// entries before index may be released.
PreparedFile& Take(ReadAhead& ahead, size_t index);
// Stops the workers and waits until they have ended.
void EndReadAhead(ReadAhead& ahead);
