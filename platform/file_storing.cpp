// The file calls that storing received content needs: a new file of a temporary name
// beside the file's place, the rename that gives it the place's name, removing a file,
// the names a folder holds, and the free space of a file system.
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/internal_faults.h"
#include "platform/internal_handles.h"
#include "platform/winbase.h"

using platform_internal::HandleRecord;
using platform_internal::InjectedFault;
using platform_internal::SystemErrorOf;

namespace {

void FailWith(int error) { SetLastError(SystemErrorOf(error)); }

// Eight hex digits: a random start for the process, then a step for each name, so that
// two names of one process never meet and another process is unlikely to choose the
// same; a name taken all the same is found by O_EXCL and the next one tried. One
// system call for the process, none for each file.
unsigned NameNumber() {
    static const unsigned start = [] {
        unsigned number = 0;
        if (::getrandom(&number, sizeof number, GRND_NONBLOCK) != ssize_t(sizeof number))
            number = unsigned(::getpid()) * 2654435761u;
        return number;
    }();
    static std::atomic<unsigned> counter{0};
    return start + counter.fetch_add(1) * 2654435761u;  // odd: every value once in 2^32
}

// The bits a new file gets (0666 without the process's umask), read once from the
// process's status, which leaves the umask alone; 0 (unknown) where it cannot be read.
mode_t NewFileMode() {
    static const mode_t mode = [] {
        std::FILE* status = std::fopen("/proc/self/status", "re");
        if (status == nullptr) return mode_t(0);
        char line[256];
        mode_t found = 0;
        while (std::fgets(line, sizeof line, status) != nullptr) {
            unsigned mask = 0;
            if (std::sscanf(line, "Umask: %o", &mask) == 1) {
                found = mode_t(0666 & ~mask);
                break;
            }
        }
        std::fclose(status);
        return found;
    }();
    return mode;
}

constexpr int NAME_TRIES = 16;

}  // namespace

HANDLE CreateTempFileBesideA(LPCSTR path, LPCSTR prefix, LPSTR tempPath, DWORD tempPathSize, BOOL* replacing) {
    if (tempPath != nullptr && tempPathSize > 0) tempPath[0] = '\0';
    if (replacing != nullptr) *replacing = FALSE;
    if (int fault = InjectedFault(platform_testing::CALL_CREATE_FILE)) {
        FailWith(fault);
        return INVALID_HANDLE_VALUE;
    }
    if (path == nullptr || *path == '\0' || prefix == nullptr || tempPath == nullptr) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // What stands under the name now: only a regular file may be replaced, and the new
    // one keeps its permission bits (never a set-user or set-group bit: the content is
    // someone else's).
    struct stat status;
    mode_t keptMode = 0;
    bool keepMode = false;
    if (::stat(path, &status) == 0) {
        if (!S_ISREG(status.st_mode)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
        keptMode = status.st_mode & 0777;
        keepMode = true;
    } else if (errno != ENOENT) {
        FailWith(errno);
        return INVALID_HANDLE_VALUE;
    }
    std::string folder = path;
    size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? std::string("./") : folder.substr(0, slash + 1);
    for (int attempt = 0; attempt < NAME_TRIES; ++attempt) {
        char name[16];
        std::snprintf(name, sizeof name, "%08x", NameNumber());
        std::string candidate = folder + prefix + name + ".tmp";
        if (candidate.size() + 1 > tempPathSize) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return INVALID_HANDLE_VALUE;
        }
        int fd;
        do {
            fd = sys.open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) {
            FailWith(errno);
            return INVALID_HANDLE_VALUE;
        }
        // A failure leaves the usual bits, nothing worse.
        if (keepMode && keptMode != NewFileMode()) sys.fchmod(fd, keptMode);
        std::memcpy(tempPath, candidate.c_str(), candidate.size() + 1);
        if (replacing != nullptr) *replacing = keepMode ? TRUE : FALSE;
        HANDLE handle =
            platform_internal::NewHandle(std::make_shared<HandleRecord>(platform_internal::HANDLE_FILE, fd));
        SetLastError(ERROR_SUCCESS);
        return handle;
    }
    SetLastError(ERROR_ALREADY_EXISTS);
    return INVALID_HANDLE_VALUE;
}

BOOL MoveFileExA(LPCSTR existing, LPCSTR newName, DWORD flags) {
    if (existing == nullptr || newName == nullptr || *existing == '\0' || *newName == '\0' ||
        (flags & MOVEFILE_REPLACE_EXISTING) == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (sys.rename(existing, newName) != 0) {
        FailWith(errno);
        return FALSE;
    }
    return TRUE;
}

BOOL DeleteFileA(LPCSTR path) {
    if (path == nullptr || *path == '\0') {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    if (sys.unlink(path) != 0) {
        FailWith(errno);
        return FALSE;
    }
    return TRUE;
}

BOOL ListDirectoryNamesA(LPCSTR directory, DWORD maxNames, void (*found)(const char* name, void* context),
                         void* context) {
    if (directory == nullptr || *directory == '\0' || found == nullptr) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    DIR* listing = ::opendir(directory);
    if (listing == nullptr) {
        FailWith(errno);
        return FALSE;
    }
    DWORD given = 0;
    BOOL result = TRUE;
    errno = 0;
    while (dirent* entry = ::readdir(listing)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        if (given == maxNames) {
            SetLastError(ERROR_MORE_DATA);
            result = FALSE;
            break;
        }
        found(entry->d_name, context);
        ++given;
        errno = 0;
    }
    if (result && errno != 0) {
        FailWith(errno);
        result = FALSE;
    }
    ::closedir(listing);
    if (result) SetLastError(ERROR_SUCCESS);
    return result;
}

BOOL GetDiskFreeSpaceExA(LPCSTR directory, ULONGLONG* freeBytesAvailable, ULONGLONG* totalBytes,
                         ULONGLONG* totalFreeBytes) {
    struct statvfs status;
    if (directory == nullptr || *directory == '\0') {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    int result;
    do {
        result = sys.statvfs(directory, &status);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        FailWith(errno);
        return FALSE;
    }
    ULONGLONG unit = status.f_frsize != 0 ? status.f_frsize : status.f_bsize;
    if (freeBytesAvailable != nullptr) *freeBytesAvailable = ULONGLONG(status.f_bavail) * unit;
    if (totalBytes != nullptr) *totalBytes = ULONGLONG(status.f_blocks) * unit;
    if (totalFreeBytes != nullptr) *totalFreeBytes = ULONGLONG(status.f_bfree) * unit;
    return TRUE;
}
