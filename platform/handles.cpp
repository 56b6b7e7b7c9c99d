// HANDLE values for files, listings, threads and events (see internal_handles.h).
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/internal_faults.h"
#include "platform/internal_handles.h"
#include "platform/winbase.h"

namespace platform_internal {

namespace {

// Small numbers are left out, so that no TRUE, index or count passes for a handle.
std::atomic<uintptr_t> handleCounter{0x1000};

HandleTable<HandleRecord> handles;

uintptr_t NumberOf(HANDLE handle) { return reinterpret_cast<uintptr_t>(handle); }

}  // namespace

thread_local int releaseError = 0;

// fetch_add returns the old value, so the first number is 0x1001. Relaxed order is enough: only
// uniqueness matters here, and the shard's lock publishes the record.
uintptr_t NewHandleNumber() { return handleCounter.fetch_add(1, std::memory_order_relaxed) + 1; }

void CloseDescriptor(int fd) {
    // Success leaves releaseError untouched, so DropRecord must zero it first.
    if (sys.close(fd) != 0 && errno != EINTR) releaseError = errno;
}

HandleRecord::~HandleRecord() {
    if (fd >= 0) CloseDescriptor(fd);
    if (directory != nullptr) ::closedir(directory);
}

HANDLE NewHandle(std::shared_ptr<HandleRecord> record) {
    return reinterpret_cast<HANDLE>(handles.Add(std::move(record)));
}

HANDLE NewHandle(HandleKind kind) { return NewHandle(std::make_shared<HandleRecord>(kind)); }

std::shared_ptr<HandleRecord> RecordOf(HANDLE handle, HandleKind kind) {
    std::shared_ptr<HandleRecord> record = handles.Find(NumberOf(handle));
    // The kind is const, so it can be read after the shard's lock is released.
    if (record != nullptr && record->kind == kind) return record;
    SetLastError(ERROR_INVALID_HANDLE_CODE);
    return nullptr;
}

BOOL ReleaseHandle(HANDLE handle) {
    // When two threads close the same handle, only one gets the record.
    std::shared_ptr<HandleRecord> record = handles.Remove(NumberOf(handle));
    if (record == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE_CODE);
        return FALSE;
    }
    // The move matters: a reference kept here would delay the destructor until after releaseError
    // was read. Even when this fails, the handle is already gone.
    if (int error = DropRecord(std::move(record))) {
        SetLastError(SystemErrorOf(error));
        return FALSE;
    }
    return TRUE;
}

}  // namespace platform_internal

BOOL CloseHandle(HANDLE handle) { return platform_internal::ReleaseHandle(handle); }
