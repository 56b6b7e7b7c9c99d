// The records behind the HANDLE and SOCKET values that the layer hands out.
//
// A value is a number from one counter that never hands a number out twice (the
// user-interface handles draw from it too). A closed number therefore names nothing
// for ever: a thread that still holds it after another closed it gets errors, never the
// next file's or connection's descriptor. Records are held by shared_ptr: a call looks
// its record up, keeps it for the length of the call and drops it; closing takes the
// record out of its table at once, and what it holds (a descriptor, a listing) is
// released when the last call inside it has left, so a call never works on a descriptor
// that was closed under it. The tables are split into shards with a lock each, so
// threads that work on different handles (the sender's read workers open, size, read
// and close a file each) do not queue on one lock.
#pragma once

#include <dirent.h>

#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/windef.h"

namespace platform_internal {

// The next number of the layer's one counter.
uintptr_t NewHandleNumber();

// The errno of the last release (close) that failed on this thread; a release that runs
// when another thread drops its record last is reported there, and lost.
extern thread_local int releaseError;

// Closes the descriptor of a file or socket record, once: close is never retried, as on
// Linux the descriptor is released even when close reports EINTR (a retry could close
// another's). Any other failure goes to releaseError.
void CloseDescriptor(int fd);

// Drops the caller's reference to a record taken out of its table; the errno of the
// release when it ran here and failed, else 0 (also when another thread still holds
// the record and releases it later).
template <typename Record>
int DropRecord(std::shared_ptr<Record> record) {
    releaseError = 0;
    record.reset();
    return releaseError;
}

template <typename Record>
class HandleTable {
public:
    uintptr_t Add(std::shared_ptr<Record> record) {
        uintptr_t number = NewHandleNumber();
        Shard& shard = ShardOf(number);
        std::lock_guard<std::mutex> guard(shard.lock);
        shard.records.emplace(number, std::move(record));
        return number;
    }
    // Null for a number that is closed or never was one.
    std::shared_ptr<Record> Find(uintptr_t number) {
        Shard& shard = ShardOf(number);
        std::lock_guard<std::mutex> guard(shard.lock);
        auto found = shard.records.find(number);
        return found == shard.records.end() ? nullptr : found->second;
    }
    // Takes the record out: from now on the number names nothing. Null when it did not.
    std::shared_ptr<Record> Remove(uintptr_t number) {
        Shard& shard = ShardOf(number);
        std::lock_guard<std::mutex> guard(shard.lock);
        auto found = shard.records.find(number);
        if (found == shard.records.end()) return nullptr;
        std::shared_ptr<Record> record = std::move(found->second);
        shard.records.erase(found);
        return record;
    }

private:
    static constexpr size_t SHARDS = 64;
    struct alignas(64) Shard {
        std::mutex lock;
        std::unordered_map<uintptr_t, std::shared_ptr<Record>> records;
    };
    Shard& ShardOf(uintptr_t number) { return shards_[number % SHARDS]; }
    Shard shards_[SHARDS];
};

enum HandleKind {
    HANDLE_FILE,
    HANDLE_FIND,
    HANDLE_THREAD,
    HANDLE_EVENT,
    HANDLE_DEVICE,
    HANDLE_MAPPING,
    HANDLE_ADAPTER_WATCH
};

struct HandleRecord {
    explicit HandleRecord(HandleKind kind, int fd = -1, int64_t size = 0, DIR* directory = nullptr, int device = 0)
        : kind(kind), fd(fd), size(size), directory(directory), device(device) {}
    // Closes what it holds (close never retried); a failure goes to releaseError.
    ~HandleRecord();
    HandleRecord(const HandleRecord&) = delete;
    HandleRecord& operator=(const HandleRecord&) = delete;

    const HandleKind kind;
    // HANDLE_FILE; HANDLE_MAPPING: a descriptor of its own for the file; HANDLE_ADAPTER_WATCH:
    // the rtnetlink socket
    const int fd;
    const int64_t size;  // HANDLE_FILE opened for reading: its size when opened; HANDLE_MAPPING: its size
    // HANDLE_FIND: read by the one thread that lists with it; null for a one-entry
    // listing, whose entry was given by FindFirstFileW.
    DIR* const directory;
    const int device;  // HANDLE_DEVICE: which of the NDIS devices
};

using HandleRecordPtr = std::shared_ptr<HandleRecord>;

// The record of a live handle of that kind, held for the caller; null (last error
// ERROR_INVALID_HANDLE) otherwise.
std::shared_ptr<HandleRecord> RecordOf(HANDLE handle, HandleKind kind);
HANDLE NewHandle(std::shared_ptr<HandleRecord> record);
HANDLE NewHandle(HandleKind kind);
// Closes the handle: FALSE (ERROR_INVALID_HANDLE) for one that is not live, FALSE with
// the system's error when releasing what it holds failed here.
BOOL ReleaseHandle(HANDLE handle);

constexpr DWORD ERROR_INVALID_HANDLE_CODE = 6;

}  // namespace platform_internal

namespace platform_internal {

// The NDIS devices that CreateFileW opens by name (ndis.cpp): true when path names one,
// and then *handle is the opened device or INVALID_HANDLE_VALUE.
bool OpenNamedDevice(LPCWSTR path, HANDLE* handle);

}  // namespace platform_internal
