// The user-dirs.dirs reader on any bytes: the file is the desktop's, but anyone may have
// written it, so the reader must stay inside its input and its caps, and whatever it
// names must be an absolute path without a NUL or a final "/".
//
// Input: the file's bytes; the home is fixed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/user_dirs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string folder = DownloadDirFromUserDirs(bytes, "/home/u");
    if (folder.empty()) return 0;
    if (size > USER_DIRS_MAX_BYTES) std::abort();
    if (folder.front() != '/' || folder.find('\0') != std::string::npos) std::abort();
    if (folder.size() > 1 && folder.back() == '/') std::abort();
    if (folder.size() > USER_DIRS_MAX_LINE_BYTES + 7) std::abort();
    return 0;
}
