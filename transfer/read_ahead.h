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
#include "platform/windef.h"

// What a worker found of one file.
struct PreparedFile {
    int64_t size = -1;   // as the file was opened; -1: it could not be, and is left out
    bool large = false;  // more than transferTuning.readAheadFileMax bytes: not read ahead
    bool opened = false;
    std::string content;  // what was read; shorter than size when the file ended early
};

// One batch's read-ahead. Only the sender's thread calls Take and End; the workers and
// the sender meet under the object's own lock.
class ReadAhead {
public:
    // Starts up to count workers over files (which must stay unchanged until End); a
    // list of one chunk gets none. Take prepares itself every chunk that no worker has
    // taken yet, so it never waits for a worker to start.
    static std::shared_ptr<ReadAhead> Start(const std::vector<FileEntry>& files, int count);

    // The file at index, in list order; waits until it is prepared. Indexes are taken
    // in ascending order: once one is taken, the contents of the chunks before its
    // chunk are released, and the reference stays good until the next Take.
    PreparedFile& Take(size_t index);
    // Stops the workers and waits until they have ended.
    void End();

    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

private:
    explicit ReadAhead(const std::vector<FileEntry>& files);
    size_t ChunkCount() const;
    void PrepareChunk(size_t chunk);
    void WorkOn();  // a worker's life

    const std::vector<FileEntry>& files_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<PreparedFile> prepared_;  // one per file
    std::vector<bool> chunkReady_;
    size_t nextChunk_ = 0;       // the next chunk a worker takes
    size_t releasedChunks_ = 0;  // chunks the sender is done with
    int running_ = 0;            // workers at work on the list: End waits for them
    bool closing_ = false;       // a worker that comes later leaves without touching files_
};
