// The dropped uri-list reader on any bytes: they come from whatever program the user
// drags from. It may not read out of range; every path it gives is absolute, within the
// path cap and free of 0 bytes; and each path, escaped whole into a list again, reads
// back as itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/uri_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    UriListPaths read = LocalPathsOfUriList(bytes);
    if (read.tooLarge != (size > URI_LIST_MAX_BYTES)) std::abort();
    if (read.paths.size() > URI_LIST_MAX_ENTRIES) std::abort();
    std::string again;
    for (const std::string& path : read.paths) {
        if (path.empty() || path[0] != '/' || path.size() > URI_LIST_MAX_PATH) std::abort();
        if (path.find('\0') != std::string::npos) std::abort();
        again += "file://";
        for (unsigned char c : path) {
            const char* hex = "0123456789ABCDEF";
            again += c == '/' ? std::string("/") : std::string{'%', hex[c >> 4], hex[c & 15]};
        }
        again += "\r\n";
    }
    if (again.size() > URI_LIST_MAX_BYTES) return 0;  // escaping triples a path's bytes
    UriListPaths back = LocalPathsOfUriList(again);
    if (back.paths != read.paths || back.refused != 0) std::abort();
    return 0;
}
