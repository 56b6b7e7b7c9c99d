// The environment and small per-user files, read through the platform layer.
#include "core/user_files.h"

#include "platform/winbase.h"

std::string EnvironmentValue(const char* name) {
    char small[256];
    DWORD length = GetEnvironmentVariableA(name, small, sizeof small);
    // A value that fits gives its length without the terminator, and an unset variable gives 0, so
    // both end here. Otherwise length is the size needed, terminator included.
    if (length < sizeof small) return std::string(small, length);
    std::string value(length, '\0');
    DWORD read = GetEnvironmentVariableA(name, value.data(), length);
    // For a value of 300 bytes length is 301 and the second call gives 300, which drops the
    // terminator. If the value grew between the calls, the result is empty rather than cut.
    value.resize(read < length ? read : 0);
    return value;
}

std::string XdgFolder(const char* variable, const char* homeRelative) {
    std::string folder = EnvironmentValue(variable);
    if (folder.empty() || folder.front() != '/') {
        std::string home = EnvironmentValue("HOME");
        if (home.empty() || home.front() != '/') return std::string();
        while (home.size() > 1 && home.back() == '/') home.pop_back();
        // A home of "/" is left out of the join, since "/" and "/.config" would make "//.config".
        folder = (home == "/" ? std::string() : home) + homeRelative;
    }
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

bool ReadSmallFile(const std::string& path, size_t limit, std::string& bytes) {
    bytes.clear();
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bytes.assign(limit + 1, '\0');
    DWORD read = 0;
    BOOL whole = ReadFile(file, bytes.data(), DWORD(bytes.size()), &read, nullptr);
    CloseHandle(file);
    // A failed read also leaves bytes empty, not filled with the zeros put there as room.
    bytes.resize(whole ? read : 0);
    return whole != FALSE;
}
