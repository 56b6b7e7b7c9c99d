/*
 * Turns the bytes of a dropped uri-list into local paths. The list is cut into lines, and each
 * line that is neither empty nor a comment is an entry, checked first for its scheme and host and
 * then decoded byte by byte. An entry that fails at any step gives no path and is only counted, so
 * the entries after it are still read. The views used on the way point into the caller's string,
 * and only decoded paths are copied out.
 */
#include "core/uri_list.h"

#include <optional>
#include <string_view>
#include <utility>

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Only text is lowered, so prefix must be given in lower case; a capital in it would never match.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (Lower(text[i]) != prefix[i]) return false;
    return true;
}

// The path's bytes with every escape decoded; none for a malformed escape, a 0 byte
// (escaped or not), a query or fragment, or a path past the cap.
std::optional<std::string> DecodedPath(std::string_view encoded) {
    std::string path;
    for (size_t i = 0; i < encoded.size(); ++i) {
        char c = encoded[i];
        if (c == '?' || c == '#' || c == '\0') return std::nullopt;
        if (c == '%') {
            // Both digits must lie inside the text before either is read. In "a%4" the "%" is at 1
            // and 1 + 2 is not below the size 3, so the escape is malformed.
            int high = i + 2 < encoded.size() ? HexValue(encoded[i + 1]) : -1;
            int low = high >= 0 ? HexValue(encoded[i + 2]) : -1;
            if (low < 0 || (high == 0 && low == 0)) return std::nullopt;
            c = char(high * 16 + low);
            i += 2;
        }
        // Checked before the byte is added and after decoding, so the cap counts path bytes: an
        // escape counts as one, and a path of exactly the cap passes.
        if (path.size() == URI_LIST_MAX_PATH) return std::nullopt;
        path.push_back(c);
    }
    return path;
}

// The local path of one entry, or none.
std::optional<std::string> LocalPathOf(std::string_view entry) {
    constexpr std::string_view scheme = "file://";
    if (!StartsWithNoCase(entry, scheme)) return std::nullopt;
    std::string_view rest = entry.substr(scheme.size());
    size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    std::string_view host = rest.substr(0, slash);
    // The size check makes the prefix test a test for equality, otherwise "localhostx" would pass
    // as this computer.
    if (!host.empty() && !(host.size() == 9 && StartsWithNoCase(host, "localhost"))) return std::nullopt;
    return DecodedPath(rest.substr(slash));
}

}  // namespace

UriListPaths LocalPathsOfUriList(const std::string& bytes) {
    UriListPaths result;
    if (bytes.size() > URI_LIST_MAX_BYTES) {
        result.tooLarge = true;
        return result;
    }
    std::string_view rest = bytes;
    size_t entries = 0;
    while (!rest.empty()) {
        size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        // The count goes up for every entry, refused ones too, and past the cap LocalPathOf is no
        // longer called, so the rest are only counted as refused.
        std::optional<std::string> path = ++entries <= URI_LIST_MAX_ENTRIES ? LocalPathOf(line) : std::nullopt;
        if (path)
            result.paths.push_back(std::move(*path));
        else
            ++result.refused;
    }
    return result;
}
