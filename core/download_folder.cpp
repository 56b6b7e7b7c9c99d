// The first start's store path, from the environment and the desktop's user-dirs.dirs,
// both read through the platform layer.
#include "core/download_folder.h"

#include "core/text_helpers.h"
#include "core/user_dirs.h"
#include "platform/winbase.h"

namespace {

// The variable's value; empty when unset.
std::string Environment(const char* name) {
    char small[256];
    DWORD length = GetEnvironmentVariableA(name, small, sizeof small);
    if (length < sizeof small) return std::string(small, length);
    std::string value(length, '\0');
    DWORD read = GetEnvironmentVariableA(name, value.data(), length);
    value.resize(read < length ? read : 0);
    return value;
}

// The file's bytes, at most limit + 1 of them (so that a larger file shows as one);
// empty when it cannot be opened.
std::string ReadCapped(const std::string& path, size_t limit) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::string();
    std::string bytes(limit + 1, '\0');
    DWORD read = 0;
    if (!ReadFile(file, bytes.data(), DWORD(bytes.size()), &read, nullptr)) read = 0;
    CloseHandle(file);
    bytes.resize(read);
    return bytes;
}

bool IsFolder(const std::string& path) {
    DWORD attributes = GetFileAttributesW(Widen(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

std::string DownloadFolder() {
    std::string home = Environment("HOME");
    if (home.empty() || home.front() != '/') return std::string();
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    std::string config = Environment("XDG_CONFIG_HOME");
    if (config.empty() || config.front() != '/') config = home + "/.config";
    std::string named = DownloadDirFromUserDirs(ReadCapped(config + "/user-dirs.dirs", USER_DIRS_MAX_BYTES), home);
    if (!named.empty()) return named;
    return (home == "/" ? std::string() : home) + "/Downloads";
}

std::string FirstStartStorePath() {
    std::string downloads = DownloadFolder();
    if (downloads.empty()) return std::string();
    return (downloads == "/" ? std::string() : downloads) + "/Pelican Courier";
}

bool MakeFolderWithParents(const std::string& path) {
    if (path.empty() || path.front() != '/') return false;
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        CreateDirectoryA(path.substr(0, slash).c_str(), nullptr);
    CreateDirectoryA(path.c_str(), nullptr);
    return IsFolder(path);
}
