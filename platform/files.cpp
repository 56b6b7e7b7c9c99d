// Files, attributes and directory listing over POSIX. Wide paths become UTF-8 through
// the lossless conversion, so any name that a listing gave can be opened again.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include "platform/internal_faults.h"
#include "platform/internal_handles.h"
#include "platform/internal_text.h"
#include "platform/winbase.h"

using platform_internal::HandleRecord;
using platform_internal::HandleRecordPtr;
using platform_internal::InjectedFault;
using platform_internal::SystemErrorOf;

namespace {

std::string PathBytes(LPCWSTR path) { return platform_internal::Utf8Of(path); }

void FailWith(int error) { SetLastError(SystemErrorOf(error)); }

// open, continued when a signal interrupts it; -1 with errno set otherwise.
int OpenPath(const char* path, int flags) {
    int fd;
    do {
        fd = sys.open(path, flags, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The descriptor's status flags become those it was opened with, less O_NONBLOCK: one
// call, as F_SETFL takes only the status flags (the access mode and the open-only flags
// among openFlags are ignored).
bool ClearNonBlocking(int fd, int openFlags) { return sys.fcntl(fd, F_SETFL, openFlags & ~O_NONBLOCK) == 0; }

// Seconds and nanoseconds since 1970 as 100-nanosecond ticks since 1601.
FILETIME FileTimeOf(const timespec& time) {
    constexpr int64_t TICKS_TO_1970 = 116444736000000000LL;
    uint64_t ticks = static_cast<uint64_t>(TICKS_TO_1970 + int64_t(time.tv_sec) * 10000000 + time.tv_nsec / 100);
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

DWORD AttributesOf(const struct stat& status) {
    return S_ISDIR(status.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
}

}  // namespace

BOOL GetFileAttributesExW(LPCWSTR path, GET_FILEEX_INFO_LEVELS level, void* info) {
    if (level != GetFileExInfoStandard || info == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    struct stat status;
    std::string bytes = PathBytes(path);
    if (bytes.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    if (::stat(bytes.c_str(), &status) != 0) {
        FailWith(errno);
        return FALSE;
    }
    WIN32_FILE_ATTRIBUTE_DATA data;
    data.dwFileAttributes = AttributesOf(status);
    data.ftCreationTime = FileTimeOf(status.st_ctim);
    data.ftLastAccessTime = FileTimeOf(status.st_atim);
    data.ftLastWriteTime = FileTimeOf(status.st_mtim);
    uint64_t size = S_ISDIR(status.st_mode) ? 0 : static_cast<uint64_t>(status.st_size);
    data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data.nFileSizeLow = static_cast<DWORD>(size);
    std::memcpy(info, &data, sizeof data);
    return TRUE;
}

DWORD GetFileAttributesW(LPCWSTR path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data)) return INVALID_FILE_ATTRIBUTES;
    return data.dwFileAttributes;
}

BOOL CreateDirectoryA(LPCSTR path, void*) {
    if (int fault = InjectedFault(platform_testing::CALL_CREATE_DIRECTORY)) {
        FailWith(fault);
        return FALSE;
    }
    if (path == nullptr || *path == '\0') {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    if (sys.mkdir(path, 0777) != 0) {
        FailWith(errno);  // EEXIST gives ERROR_ALREADY_EXISTS
        return FALSE;
    }
    return TRUE;
}

BOOL CreateDirectoryW(LPCWSTR path, void* security) { return CreateDirectoryA(PathBytes(path).c_str(), security); }

// Listing: the pattern is a directory path followed by "*" (or "*.*"). A pattern
// without a wildcard names one entry, which is found when it exists.
namespace {

bool FillFindData(int directoryFd, const char* name, unsigned char type, WIN32_FIND_DATAW* data) {
    int length = MultiByteToWideChar(CP_UTF8, 0, name, -1, nullptr, 0);
    if (length <= 0 || length > MAX_PATH) return false;  // too long to be used as a path
    struct stat status;
    bool known = ::fstatat(directoryFd, name, &status, 0) == 0;
    uint64_t size = known && !S_ISDIR(status.st_mode) ? static_cast<uint64_t>(status.st_size) : 0;
    data->dwFileAttributes =
        known ? AttributesOf(status) : (type == DT_DIR ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL);
    data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(size);
    MultiByteToWideChar(CP_UTF8, 0, name, -1, data->cFileName, MAX_PATH);
    return true;
}

bool NextEntry(const HandleRecord* record, WIN32_FIND_DATAW* data) {
    errno = 0;
    while (dirent* entry = ::readdir(record->directory)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        if (FillFindData(::dirfd(record->directory), entry->d_name, entry->d_type, data)) return true;
    }
    SetLastError(errno == 0 ? ERROR_NO_MORE_FILES : SystemErrorOf(errno));
    return false;
}

}  // namespace

HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data) {
    std::string bytes = PathBytes(pattern);
    size_t slash = bytes.rfind('/');
    std::string directory = slash == std::string::npos ? "." : bytes.substr(0, slash + 1);
    std::string last = slash == std::string::npos ? bytes : bytes.substr(slash + 1);
    if (last.empty() || data == nullptr) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    DIR* listing = ::opendir(directory.c_str());
    if (listing == nullptr) {
        SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : SystemErrorOf(errno));
        return INVALID_HANDLE_VALUE;
    }
    if (last == "*" || last == "*.*") {
        // The record owns the listing from here on: dropping it closes the listing.
        auto record = std::make_shared<HandleRecord>(platform_internal::HANDLE_FIND, -1, 0, listing);
        if (NextEntry(record.get(), data)) return platform_internal::NewHandle(std::move(record));
        DWORD error = GetLastError();
        record.reset();
        SetLastError(error == ERROR_NO_MORE_FILES ? ERROR_FILE_NOT_FOUND : error);
        return INVALID_HANDLE_VALUE;
    }
    // One named entry: the listing then holds just that one.
    bool found = FillFindData(::dirfd(listing), last.c_str(), DT_UNKNOWN, data) &&
                 ::faccessat(::dirfd(listing), last.c_str(), F_OK, 0) == 0;
    ::closedir(listing);
    if (found) return platform_internal::NewHandle(platform_internal::HANDLE_FIND);
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
}

BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data) {
    HandleRecordPtr record = platform_internal::RecordOf(find, platform_internal::HANDLE_FIND);
    if (record == nullptr || data == nullptr) return FALSE;
    if (record->directory == nullptr) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    return NextEntry(record.get(), data) ? TRUE : FALSE;
}

BOOL FindClose(HANDLE find) {
    if (platform_internal::RecordOf(find, platform_internal::HANDLE_FIND) == nullptr) return FALSE;
    return platform_internal::ReleaseHandle(find);
}

// Files: GENERIC_READ with OPEN_EXISTING, GENERIC_WRITE with CREATE_ALWAYS (truncating
// or creating) or CREATE_NEW (creating only), or both. A directory is not a file and
// cannot be opened as one; for reading alone, nothing but a regular file can.
HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD, void*, DWORD creation, DWORD, HANDLE) {
    if (int fault = InjectedFault(platform_testing::CALL_CREATE_FILE)) {
        FailWith(fault);
        return INVALID_HANDLE_VALUE;
    }
    int flags = O_CLOEXEC;
    bool reads = (access & GENERIC_READ) != 0;
    bool writes = (access & GENERIC_WRITE) != 0;
    if (reads && writes)
        flags |= O_RDWR;
    else if (writes)
        flags |= O_WRONLY;
    else
        flags |= O_RDONLY;
    if (creation == CREATE_ALWAYS)
        flags |= O_CREAT | O_TRUNC;
    else if (creation == CREATE_NEW)
        flags |= O_CREAT | O_EXCL;
    else if (creation != OPEN_EXISTING) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if (path == nullptr || *path == '\0') {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // Reading opens only regular files. What else a chosen folder may hold (a FIFO, a
    // device, a socket, a directory) is refused like a file that cannot be read: a FIFO
    // opened the usual way waits until some other process opens it for writing, and a
    // read from a device may never end. So the open does not wait (O_NONBLOCK; and no
    // terminal becomes the program's own), the kind is read from the open descriptor,
    // and only then does the descriptor become an ordinary blocking one.
    if (!writes) flags |= O_NONBLOCK | O_NOCTTY;
    int fd = OpenPath(path, flags);
    if (fd < 0) {
        // Opening a directory for writing fails here already.
        FailWith(errno == EISDIR ? EACCES : errno);
        return INVALID_HANDLE_VALUE;
    }
    // The size is kept, which the sender needs before it sends the file's record
    // (GetFileSizeEx), so that reading a file takes no system call beyond open, fstat,
    // fcntl, read and close.
    int64_t size = 0;
    if (!writes) {
        struct stat status;
        if (sys.fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || !ClearNonBlocking(fd, flags)) {
            sys.close(fd);
            SetLastError(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
        size = int64_t(status.st_size);
    }
    HANDLE handle =
        platform_internal::NewHandle(std::make_shared<HandleRecord>(platform_internal::HANDLE_FILE, fd, size));
    SetLastError(ERROR_SUCCESS);
    return handle;
}

HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD share, void* security, DWORD creation, DWORD flags,
                   HANDLE templateFile) {
    HANDLE device;
    if (platform_internal::OpenNamedDevice(path, &device)) return device;
    return CreateFileA(PathBytes(path).c_str(), access, share, security, creation, flags, templateFile);
}

BOOL GetFileSizeEx(HANDLE file, LONGLONG* size) {
    HandleRecordPtr record = platform_internal::RecordOf(file, platform_internal::HANDLE_FILE);
    if (record == nullptr || size == nullptr) return FALSE;
    *size = record->size;
    return TRUE;
}

// The one place where file reads and writes continue short counts and interrupted calls.
BOOL ReadFile(HANDLE file, void* buffer, DWORD toRead, DWORD* read, void*) {
    if (read != nullptr) *read = 0;
    HandleRecordPtr record = platform_internal::RecordOf(file, platform_internal::HANDLE_FILE);
    if (record == nullptr) return FALSE;
    if (int fault = InjectedFault(platform_testing::CALL_READ_FILE)) {
        FailWith(fault);
        return FALSE;
    }
    char* out = static_cast<char*>(buffer);
    DWORD done = 0;
    while (done < toRead) {
        ssize_t got = sys.read(record->fd, out + done, toRead - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            if (read != nullptr) *read = done;
            FailWith(errno);
            return FALSE;
        }
        if (got == 0) break;  // the end of the file
        done += static_cast<DWORD>(got);
    }
    if (read != nullptr) *read = done;
    return TRUE;
}

namespace {

// The one place that writes a file: the whole buffer, short counts and interrupted calls
// continued; at the file position (offset < 0) or at offset, leaving the position alone.
BOOL WriteWhole(HANDLE file, const void* buffer, DWORD toWrite, LONGLONG offset, DWORD* written) {
    if (written != nullptr) *written = 0;
    HandleRecordPtr record = platform_internal::RecordOf(file, platform_internal::HANDLE_FILE);
    if (record == nullptr) return FALSE;
    if (int fault = InjectedFault(platform_testing::CALL_WRITE_FILE)) {
        FailWith(fault);
        return FALSE;
    }
    const char* in = static_cast<const char*>(buffer);
    DWORD done = 0;
    while (done < toWrite) {
        ssize_t put = offset < 0 ? sys.write(record->fd, in + done, toWrite - done)
                                 : sys.pwrite(record->fd, in + done, toWrite - done, off_t(offset) + off_t(done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            if (written != nullptr) *written = done;
            FailWith(put < 0 ? errno : ENOSPC);
            return FALSE;
        }
        done += static_cast<DWORD>(put);
    }
    if (written != nullptr) *written = done;
    return TRUE;
}

}  // namespace

BOOL WriteFile(HANDLE file, const void* buffer, DWORD toWrite, DWORD* written, void*) {
    return WriteWhole(file, buffer, toWrite, -1, written);
}

BOOL GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* information) {
    HandleRecordPtr record = platform_internal::RecordOf(file, platform_internal::HANDLE_FILE);
    if (record == nullptr || information == nullptr) return FALSE;
    struct stat status;
    if (sys.fstat(record->fd, &status) != 0) {
        FailWith(errno);
        return FALSE;
    }
    BY_HANDLE_FILE_INFORMATION data{};
    data.dwFileAttributes = AttributesOf(status);
    data.ftCreationTime = FileTimeOf(status.st_ctim);
    data.ftLastAccessTime = FileTimeOf(status.st_atim);
    data.ftLastWriteTime = FileTimeOf(status.st_mtim);
    data.dwVolumeSerialNumber = static_cast<DWORD>(status.st_dev);
    uint64_t size = static_cast<uint64_t>(status.st_size);
    data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data.nFileSizeLow = static_cast<DWORD>(size);
    data.nNumberOfLinks = static_cast<DWORD>(status.st_nlink);
    data.nFileIndexHigh = static_cast<DWORD>(uint64_t(status.st_ino) >> 32);
    data.nFileIndexLow = static_cast<DWORD>(status.st_ino);
    *information = data;
    return TRUE;
}

BOOL WriteFileAt(HANDLE file, const void* buffer, DWORD toWrite, LONGLONG offset, DWORD* written) {
    if (offset < 0) {
        if (written != nullptr) *written = 0;
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return WriteWhole(file, buffer, toWrite, offset, written);
}

std::string CurrentFolder() {
    char buffer[PATH_MAX];
    return ::getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}
