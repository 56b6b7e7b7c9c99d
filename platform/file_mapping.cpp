// File mappings over mmap, and the faulting in of a view's pages ahead of its use.
//
// A mapping holds a descriptor of its own for the file, opened anew for reading and
// writing (a shared writable view needs both, while files are stored through
// write-only handles): the file stays mapped and open whatever happens to the handle
// it was made from. Views are remembered with their lengths, so that UnmapViewOfFile
// needs only the address, as on the handheld.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/internal_faults.h"
#include "platform/internal_handles.h"
#include "platform/winbase.h"

using platform_internal::HandleRecord;
using platform_internal::HandleRecordPtr;
using platform_internal::InjectedFault;
using platform_internal::SystemErrorOf;

namespace {

void FailWith(int error) { SetLastError(SystemErrorOf(error)); }

std::mutex viewLock;
std::map<const void*, size_t> views;  // address -> length

// The same open file for reading and writing, as a new descriptor; -1 with errno set.
int ReopenForMapping(int fd, bool writable) {
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    int flags = (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    int own;
    do {
        own = sys.open(path.c_str(), flags, 0);
    } while (own < 0 && errno == EINTR);
    return own;
}

// Cuts or extends the file to size bytes; 0, or the errno of the failure.
int TruncateTo(int fd, int64_t size) {
    int result;
    do {
        result = sys.ftruncate(fd, off_t(size));
    } while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
}

bool OpenForWriting(int fd) { return (sys.fcntl(fd, F_GETFL, 0) & O_ACCMODE) == O_RDWR; }

}  // namespace

HANDLE CreateFileMappingW(HANDLE file, void*, DWORD protect, DWORD maximumSizeHigh, DWORD maximumSizeLow, LPCWSTR) {
    HandleRecordPtr record = platform_internal::RecordOf(file, platform_internal::HANDLE_FILE);
    if (record == nullptr) return nullptr;
    if (int fault = InjectedFault(platform_testing::CALL_MAP_FILE)) {
        FailWith(fault);
        return nullptr;
    }
    bool writable = protect == PAGE_READWRITE;
    if (!writable && protect != PAGE_READONLY) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    int64_t size = int64_t((uint64_t(maximumSizeHigh) << 32) | maximumSizeLow);
    if (size < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    int own = ReopenForMapping(record->fd, writable);
    if (own < 0) {
        FailWith(errno);
        return nullptr;
    }
    if (int error = writable && size > 0 ? TruncateTo(own, size) : 0) {
        sys.close(own);
        FailWith(error);
        return nullptr;
    }
    if (size == 0) {
        off_t end = ::lseek(own, 0, SEEK_END);
        size = end > 0 ? int64_t(end) : 0;
    }
    if (size == 0) {
        // Nothing to map: the handheld refuses an empty mapping too.
        sys.close(own);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return platform_internal::NewHandle(std::make_shared<HandleRecord>(platform_internal::HANDLE_MAPPING, own, size));
}

LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, size_t bytes) {
    HandleRecordPtr record = platform_internal::RecordOf(mapping, platform_internal::HANDLE_MAPPING);
    if (record == nullptr) return nullptr;
    if (int fault = InjectedFault(platform_testing::CALL_MAP_FILE)) {
        FailWith(fault);
        return nullptr;
    }
    // A writable mapping holds its file open for reading and writing.
    bool writableMapping = OpenForWriting(record->fd);
    int64_t size = record->size;
    bool writes = (access & FILE_MAP_WRITE) != 0;
    int64_t offset = int64_t((uint64_t(offsetHigh) << 32) | offsetLow);
    if ((writes && !writableMapping) || offset < 0 || offset >= size || offset % ::sysconf(_SC_PAGESIZE) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (bytes == 0) bytes = size_t(size - offset);
    if (int64_t(bytes) > size - offset) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    void* view =
        ::mmap(nullptr, bytes, writes ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, record->fd, off_t(offset));
    if (view == MAP_FAILED) {
        FailWith(errno);
        return nullptr;
    }
    std::lock_guard<std::mutex> held(viewLock);
    views[view] = bytes;
    return view;
}

BOOL UnmapViewOfFile(const void* address) {
    size_t bytes = 0;
    {
        std::lock_guard<std::mutex> held(viewLock);
        auto found = views.find(address);
        if (found == views.end()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        bytes = found->second;
        views.erase(found);
    }
    if (::munmap(const_cast<void*>(address), bytes) != 0) {
        FailWith(errno);
        return FALSE;
    }
    return TRUE;
}

namespace {

BOOL PopulateView(const void* address, size_t bytes, bool writing) {
    if (int fault = InjectedFault(platform_testing::CALL_FAULT_IN)) {
        SetLastError(fault == EINVAL   ? ERROR_NOT_SUPPORTED
                     : fault == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY
                                       : ERROR_DISK_FULL);
        return FALSE;
    }
#if defined(MADV_POPULATE_WRITE) && defined(MADV_POPULATE_READ)
    // From the start of the page that holds address.
    uintptr_t start = reinterpret_cast<uintptr_t>(address);
    uintptr_t page = uintptr_t(::sysconf(_SC_PAGESIZE));
    uintptr_t aligned = start - start % page;
    bytes += start - aligned;
    int result;
    do {
        result = ::madvise(reinterpret_cast<void*>(aligned), bytes, writing ? MADV_POPULATE_WRITE : MADV_POPULATE_READ);
    } while (result != 0 && errno == EINTR);
    if (result == 0) return TRUE;
    switch (errno) {
        case EINVAL: SetLastError(ERROR_NOT_SUPPORTED); break;
        case ENOMEM: SetLastError(ERROR_NOT_ENOUGH_MEMORY); break;
        default: SetLastError(ERROR_DISK_FULL); break;  // EFAULT: a page could not be given storage
    }
    return FALSE;
#else
    (void)address;
    (void)bytes;
    (void)writing;
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
#endif
}

}  // namespace

BOOL CommitViewPages(LPVOID address, size_t bytes) { return PopulateView(address, bytes, true); }

BOOL PrefetchViewPages(const void* address, size_t bytes) { return PopulateView(address, bytes, false); }

BOOL ReleaseViewPages(const void* address, size_t bytes) {
    // Only pages wholly inside the range.
    uintptr_t start = reinterpret_cast<uintptr_t>(address);
    uintptr_t page = uintptr_t(::sysconf(_SC_PAGESIZE));
    uintptr_t first = (start + page - 1) / page * page;
    uintptr_t end = (start + bytes) / page * page;
    if (end <= first) return TRUE;
    if (::madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED) != 0) {
        FailWith(errno);
        return FALSE;
    }
    return TRUE;
}

BOOL SetFileSizeAt(HANDLE file, LONGLONG size) {
    HandleRecordPtr record = platform_internal::RecordOf(file, platform_internal::HANDLE_FILE);
    if (record == nullptr) return FALSE;
    if (size < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (int error = TruncateTo(record->fd, size)) {
        FailWith(error);
        return FALSE;
    }
    return TRUE;
}
