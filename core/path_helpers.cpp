// Path and file helpers. "/" separates a path's components; a backslash is an ordinary
// character of a file name. (The receiver takes both as separators in a Directory value
// from the wire; that is its own rule, not these helpers'.)
#include "core/path_helpers.h"

#include <vector>

#include "core/text_helpers.h"
#include "platform/winbase.h"

std::string FileNameOf(const std::string& path) {
    size_t slash = path.rfind('/');
    // A bare name is its own file name.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string DirectoryOf(const std::string& path) {
    size_t separator = path.rfind('/');
    return separator == std::string::npos ? path : path.substr(0, separator + 1);
}

namespace {

bool AttributesOf(const std::wstring& path, WIN32_FILE_ATTRIBUTE_DATA& data) {
    // A path with a NUL in it names no file (the system would see only its first part).
    return !path.empty() && path.find(L'\0') == std::wstring::npos &&
           GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
}

}  // namespace

bool IsDirectory(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    return AttributesOf(path, data) && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The narrow forms convert losslessly and in full: cutting a longer path at 260
// characters would ask about another path.
bool IsDirectory(const std::string& path) { return IsDirectory(Widen(path)); }

int64_t FileSizeOf(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!AttributesOf(path, data) || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return -1;
    return static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

int64_t FileSizeOf(const std::string& path) { return FileSizeOf(Widen(path)); }

std::string ChosenPathFrom(const std::string& given, const std::string& workingFolder) {
    if (given.empty()) return std::string();
    std::string whole = given[0] == '/' ? given : workingFolder + "/" + given;
    std::vector<std::string> components;
    for (size_t at = 0; at <= whole.size();) {
        size_t slash = whole.find('/', at);
        if (slash == std::string::npos) slash = whole.size();
        std::string component = whole.substr(at, slash - at);
        if (component == "..") {
            if (!components.empty()) components.pop_back();
        } else if (!component.empty() && component != ".") {
            components.push_back(std::move(component));
        }
        at = slash + 1;
    }
    std::string path;
    for (const std::string& component : components) path += "/" + component;
    return path.empty() ? "/" : path;
}
