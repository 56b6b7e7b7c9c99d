// HANDLE values for files, listings, threads and events. Live handles are kept in a
// set, so a handle that was already closed, or a pointer that never was one, is
// refused instead of being followed.
#include <unistd.h>

#include <mutex>
#include <unordered_set>

#include "platform/internal_handles.h"
#include "platform/winbase.h"

namespace platform_internal {

namespace {

std::mutex handlesLock;
std::unordered_set<HandleRecord*> liveHandles;

}  // namespace

HANDLE NewHandle(HandleKind kind) {
    HandleRecord* record = new HandleRecord;
    record->kind = kind;
    std::lock_guard<std::mutex> guard(handlesLock);
    liveHandles.insert(record);
    return record;
}

HandleRecord* RecordOf(HANDLE handle, HandleKind kind) {
    HandleRecord* record = static_cast<HandleRecord*>(handle);
    {
        std::lock_guard<std::mutex> guard(handlesLock);
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE && liveHandles.count(record) != 0 &&
            record->tag == HANDLE_TAG && record->kind == kind)
            return record;
    }
    SetLastError(ERROR_INVALID_HANDLE_CODE);
    return nullptr;
}

BOOL ReleaseHandle(HandleRecord* record) {
    {
        std::lock_guard<std::mutex> guard(handlesLock);
        if (liveHandles.erase(record) == 0) {
            SetLastError(ERROR_INVALID_HANDLE_CODE);
            return FALSE;
        }
    }
    bool closed = true;
    // close is never retried: on Linux the descriptor is gone even when it reports EINTR.
    if (record->fd >= 0) closed = ::close(record->fd) == 0;
    if (record->directory != nullptr) closedir(record->directory);
    record->tag = 0;
    delete record;
    return closed ? TRUE : FALSE;
}

}  // namespace platform_internal

BOOL CloseHandle(HANDLE handle) {
    using namespace platform_internal;
    HandleRecord* record = static_cast<HandleRecord*>(handle);
    {
        std::lock_guard<std::mutex> guard(handlesLock);
        if (handle == nullptr || handle == INVALID_HANDLE_VALUE || liveHandles.count(record) == 0) {
            SetLastError(ERROR_INVALID_HANDLE_CODE);
            return FALSE;
        }
    }
    return ReleaseHandle(record);
}
