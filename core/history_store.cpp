// The history's file, read and replaced through the platform layer.
#include "core/history_store.h"

#include <mutex>
#include <vector>

#include "core/download_folder.h"
#include "core/user_files.h"
#include "platform/winbase.h"

namespace {

// Additions read, change and write the file: one at a time.
std::mutex additions;

// The bytes and whether the file could be read: a missing file reads as empty.
bool ReadHistoryBytes(const std::string& path, std::string& bytes) {
    if (ReadSmallFile(path, HISTORY_MAX_BYTES, bytes)) return true;
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Writes bytes to a new file beside path and renames it over path; path is untouched
// when anything fails.
bool ReplaceWhole(const std::string& path, const std::string& bytes) {
    std::vector<char> tempPath(path.size() + 32, '\0');  // the folder, the prefix, eight digits, ".tmp"
    HANDLE file = CreateTempFileBesideA(path.c_str(), ".history-", tempPath.data(), DWORD(tempPath.size()));
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool whole = WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size();
    whole = CloseHandle(file) && whole;
    if (whole && MoveFileExA(tempPath.data(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    DeleteFileA(tempPath.data());
    return false;
}

int64_t Now() {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return int64_t((uint64_t(now.dwHighDateTime) << 32) | now.dwLowDateTime);
}

}  // namespace

std::string HistoryFolder() {
    std::string data = XdgFolder("XDG_DATA_HOME", "/.local/share");
    if (data.empty()) return std::string();
    return (data == "/" ? std::string() : data) + "/Larkspur/PelicanCourier";
}

std::string HistoryFilePath() {
    std::string folder = HistoryFolder();
    return folder.empty() ? std::string() : folder + "/history";
}

std::string DamagedHistoryFilePath() {
    std::string folder = HistoryFolder();
    return folder.empty() ? std::string() : folder + "/history.damaged";
}

HistoryContent ReadHistory() {
    std::string bytes;
    if (!ReadHistoryBytes(HistoryFilePath(), bytes)) return HistoryContent{{}, true};
    return ParseHistory(bytes);
}

bool AddToHistory(const BatchReport& report) {
    std::lock_guard<std::mutex> held(additions);
    std::string path = HistoryFilePath();
    if (path.empty() || !MakeFolderWithParents(HistoryFolder())) return false;
    std::string bytes;
    if (!ReadHistoryBytes(path, bytes)) return false;
    HistoryContent content = ParseHistory(bytes);
    if (content.damaged && !MoveFileExA(path.c_str(), DamagedHistoryFilePath().c_str(), MOVEFILE_REPLACE_EXISTING))
        return false;
    content.records.push_back(HistoryRecordOf(report, Now()));
    return ReplaceWhole(path, FormatHistory(content.records));
}
