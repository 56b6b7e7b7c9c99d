// The first start's store path, from the environment and the desktop's user-dirs.dirs,
// both read through the platform layer.
#include "core/download_folder.h"

#include "core/text_helpers.h"
#include "core/user_dirs.h"
#include "core/user_files.h"
#include "platform/winbase.h"

namespace {

// Builds the store path from HOME: a folder named in user-dirs.dirs wins, ~/Downloads stands in,
// and an unusable HOME passes up as an empty text. The path functions create nothing;
// MakeFolderWithParents does that separately.
bool IsFolder(const std::string& path) {
    DWORD attributes = GetFileAttributesW(Widen(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

std::string DownloadFolder() {
    std::string home = EnvironmentValue("HOME");
    if (home.empty() || home.front() != '/') return std::string();
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    std::string userDirs;
    ReadSmallFile(XdgFolder("XDG_CONFIG_HOME", "/.config") + "/user-dirs.dirs", USER_DIRS_MAX_BYTES, userDirs);
    std::string named = DownloadDirFromUserDirs(userDirs, home);
    if (!named.empty()) return named;
    // A home of "/" is dropped here, giving "/Downloads" and not "//Downloads".
    return (home == "/" ? std::string() : home) + "/Downloads";
}

std::string FirstStartStorePath() {
    std::string downloads = DownloadFolder();
    if (downloads.empty()) return std::string();
    return (downloads == "/" ? std::string() : downloads) + "/Pelican Courier";
}

bool MakeFolderWithParents(const std::string& path) {
    if (path.empty() || path.front() != '/') return false;
    // Starting at 1 skips the root: "/a/b" makes "/a" here and "/a/b" after the loop. Results are
    // ignored because making an existing folder fails too; the final IsFolder decides.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        CreateDirectoryA(path.substr(0, slash).c_str(), nullptr);
    CreateDirectoryA(path.c_str(), nullptr);
    return IsFolder(path);
}
