// The names a received file goes through (store_file.h).
#include "transfer/store_file.h"

#include "platform/winbase.h"

const char PART_SUFFIX[] = ".pelican-part";

namespace {

const char TEMP_PREFIX[] = ".pelican-";
// Room for a temporary path: any stored path (at most STORED_PATH_MAX characters, each
// a few bytes) and the temporary name.
constexpr DWORD TEMP_PATH_ROOM = 2048;

// Interrupted content beside its file; kept where it is when that fails (a name too
// long for the suffix keeps it under its temporary name), removed when it holds none.
void MoveAside(const std::string& path, const std::string& holder, bool written) {
    if (!written) {
        DeleteFileA(holder.c_str());
        return;
    }
    std::string part = path + PART_SUFFIX;
    if (MoveFileExA(holder.c_str(), part.c_str(), MOVEFILE_REPLACE_EXISTING)) return;
    // Only a file written under its own name must not stay there: it would look whole.
    if (holder == path) DeleteFileA(path.c_str());
}

}  // namespace

HANDLE OpenStoredFile(const std::string& path, bool wholeInOneWrite, std::string& tempPath) {
    tempPath.clear();
    if (wholeInOneWrite) {
        HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_ALREADY_EXISTS) return handle;
    }
    char made[TEMP_PATH_ROOM];
    HANDLE handle = CreateTempFileBesideA(path.c_str(), TEMP_PREFIX, made, TEMP_PATH_ROOM);
    if (handle != INVALID_HANDLE_VALUE) tempPath = made;
    return handle;
}

bool SettleStoredFile(const std::string& path, const std::string& tempPath, bool whole, bool written) {
    const std::string& holder = tempPath.empty() ? path : tempPath;
    if (whole) {
        if (!tempPath.empty() && !MoveFileExA(tempPath.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            DWORD error = GetLastError();
            MoveAside(path, holder, written);
            SetLastError(error);
            return false;
        }
        DeleteFileA((path + PART_SUFFIX).c_str());
        return true;
    }
    MoveAside(path, holder, written);
    return true;
}
