// Path and file helpers. "/" is the separator; a path has at most 260 characters.
#pragma once

#include <cstdint>
#include <string>

#define MAX_PATH_CHARS 260

// Everything after the last "/" (empty when the path ends with one).
std::string FileNameOf(const std::string& path);
// The path up to and including its last "/"; a path without one, whole. A backslash is an
// ordinary character of a name here.
std::string DirectoryOf(const std::string& path);
// A path given on a command line as the selection holds paths: absolute (a relative one
// taken from workingFolder, itself absolute), with "." and ".." components and repeated
// or trailing "/" taken out, so that its last component is the name the receiver gets.
// ".." is taken lexically, as the shell's cd does. The root stays "/". Empty given:
// empty.
std::string ChosenPathFrom(const std::string& given, const std::string& workingFolder);
bool IsDirectory(const std::wstring& path);
bool IsDirectory(const std::string& path);
// Size in bytes; -1 for a directory or a path whose attributes cannot be read.
int64_t FileSizeOf(const std::wstring& path);
int64_t FileSizeOf(const std::string& path);
