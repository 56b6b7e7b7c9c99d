// What the program reads of the user's environment and of small per-user files: an
// environment variable, an absolute folder named by one (XDG_CONFIG_HOME,
// XDG_DATA_HOME...), and a file read whole up to a cap.
#pragma once

#include <cstddef>
#include <string>

// The variable's value; empty when unset.
std::string EnvironmentValue(const char* name);

// The folder named by the variable when its value is absolute, else homeRelative under
// HOME ("/.config", "/.local/share"); no final "/". Empty when neither is absolute.
std::string XdgFolder(const char* variable, const char* homeRelative);

// Reads the file's bytes, at most limit + 1 of them (so that a larger file shows as
// one). false when it cannot be opened (bytes then empty); GetLastError tells why
// (ERROR_FILE_NOT_FOUND when nothing of that name is there).
bool ReadSmallFile(const std::string& path, size_t limit, std::string& bytes);
