// The names a received file goes through (store_file.h).
#include "transfer/store_file.h"

#include "platform/winbase.h"

const char PART_SUFFIX[] = ".pelican-part";

namespace {

const char TEMP_PREFIX[] = ".pelican-";
// Room for a temporary path: any stored path (at most STORED_PATH_MAX characters, each
// a few bytes) and the temporary name.
constexpr DWORD TEMP_PATH_ROOM = 2048;
// A folder of more names than this is not kept in memory: its names are looked up.
constexpr DWORD KNOWN_NAMES_MAX = 65536;

void SplitPath(const std::string& path, std::string& folder, std::string& name) {
    size_t slash = path.rfind('/');
    folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

void AddName(const char* name, void* context) { static_cast<KnownFolder*>(context)->names.emplace(name, true); }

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

void NoteNewFolder(KnownFolders& known, const std::string& folder) {
    std::string key = folder;
    while (key.size() > 1 && key.back() == '/') key.pop_back();
    KnownFolder& f = known.folders[key];
    f.listed = true;
    f.names.clear();
}

StoredNames BeginStoredNames(KnownFolders& known, const std::string& path) {
    std::string folder, name;
    SplitPath(path, folder, name);
    auto [at, added] = known.folders.try_emplace(folder);
    KnownFolder& f = at->second;
    if (added) {
        f.listed = ListDirectoryNamesA(folder.empty() ? "." : folder.c_str(), KNOWN_NAMES_MAX, AddName, &f) != FALSE;
        if (!f.listed) f.names.clear();
    }
    if (!f.listed) return StoredNames{};
    StoredNames names;
    names.listed = true;
    auto [entry, isNew] = f.names.try_emplace(name, false);
    names.namePresent = !isNew;
    names.stoodBefore = entry->second;
    entry->second = false;
    names.partAbsent = f.names.count(name + PART_SUFFIX) == 0;
    return names;
}

HANDLE OpenStoredFile(const std::string& path, const StoredNames& names, bool wholeInOneWrite, std::string& tempPath,
                      bool& replacing) {
    tempPath.clear();
    replacing = false;
    if (wholeInOneWrite && !names.namePresent) {
        HANDLE handle =
            CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_ALREADY_EXISTS) return handle;
    }
    char made[TEMP_PATH_ROOM];
    BOOL regularThere = FALSE;
    HANDLE handle = CreateTempFileBesideA(path.c_str(), TEMP_PREFIX, made, TEMP_PATH_ROOM, &regularThere);
    if (handle != INVALID_HANDLE_VALUE) {
        tempPath = made;
        replacing = regularThere != FALSE;
    }
    return handle;
}

bool SettleStoredFile(const std::string& path, const std::string& tempPath, bool whole, bool written,
                      bool partMayExist) {
    const std::string& holder = tempPath.empty() ? path : tempPath;
    if (whole) {
        if (!tempPath.empty() && !MoveFileExA(tempPath.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            DWORD error = GetLastError();
            MoveAside(path, holder, written);
            SetLastError(error);
            return false;
        }
        if (partMayExist) DeleteFileA((path + PART_SUFFIX).c_str());
        return true;
    }
    MoveAside(path, holder, written);
    return true;
}
