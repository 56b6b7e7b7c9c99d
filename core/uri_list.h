// The local paths of a dropped "text/uri-list", read from its bytes.
//
// The list is lines of URLs (CRLF between them; a bare LF is taken too), '#' lines being
// comments. An entry becomes a path only when it is a file URL of this computer:
// "file://" (the scheme in any case), then an empty host or "localhost", then an
// absolute path. Its percent-escapes become the bytes they stand for, so a name that is
// not UTF-8 arrives with its bytes unchanged. Everything else is refused and counted:
// other schemes and hosts, a malformed escape, the byte 0 (escaped or not), a query or a
// fragment ('?' or '#': a file manager escapes those in names, so a bare one is not a
// name), a path past URI_LIST_MAX_PATH bytes, and entries past URI_LIST_MAX_ENTRIES. A
// list past URI_LIST_MAX_BYTES is refused whole, never cut, since a cut line could still
// read as another file's path.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

constexpr size_t URI_LIST_MAX_BYTES = 1024 * 1024;
constexpr size_t URI_LIST_MAX_ENTRIES = 4096;
constexpr size_t URI_LIST_MAX_PATH = 4096;  // decoded bytes of one path

struct UriListPaths {
    bool tooLarge = false;           // the list passed URI_LIST_MAX_BYTES: nothing was read
    std::vector<std::string> paths;  // the local paths, decoded, in the list's order
    size_t refused = 0;              // entries that gave no path
};

UriListPaths LocalPathsOfUriList(const std::string& bytes);
