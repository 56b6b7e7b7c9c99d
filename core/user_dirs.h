// The download folder as the desktop's user-dirs.dirs names it: a line
//     XDG_DOWNLOAD_DIR="$HOME/Downloads"
// whose quoted value is either "$HOME" with an optional "/..." after it or an absolute
// path; "\" takes the next character as it is; "#" starts a comment line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// A file larger than this is not read at all: the desktop writes a dozen short lines.
constexpr size_t USER_DIRS_MAX_BYTES = 16 * 1024;
// Lines after this many are not looked at.
constexpr size_t USER_DIRS_MAX_LINES = 256;
// A line longer than this (without its end) names no folder.
constexpr size_t USER_DIRS_MAX_LINE_BYTES = 4096;

// The download folder named by the file's bytes, without a final "/"; home (an absolute
// path) stands for "$HOME". Empty when the file names none that can be used: no such
// line, a relative or unquoted value, a NUL byte, a line or file over its cap, or
// "$HOME" with an empty home. Of several lines, the last usable one counts, as the
// desktop's own reader does.
std::string DownloadDirFromUserDirs(std::string_view bytes, std::string_view home);
