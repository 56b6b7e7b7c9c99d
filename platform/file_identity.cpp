// Which file a path names, for walks that must not enter the same directory twice.
#include <sys/stat.h>

#include <cerrno>

#include "platform/internal_faults.h"
#include "platform/winbase.h"

BOOL GetFileIdA(LPCSTR path, FILE_ID_INFO* id) {
    if (path == nullptr || *path == '\0' || id == nullptr) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    struct stat status;
    if (::stat(path, &status) != 0) {
        SetLastError(platform_internal::SystemErrorOf(errno));
        return FALSE;
    }
    id->VolumeSerialNumber = ULONGLONG(status.st_dev);
    id->FileId = ULONGLONG(status.st_ino);
    return TRUE;
}
