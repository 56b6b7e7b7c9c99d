/*
 * Turns the remembered peers from text into a list and back, with both directions passing through
 * the same two filters: the address check and a search of what is kept so far. The count limit is
 * measured on the kept list, so a refused or repeated address uses up no place. Neither direction
 * reports an error: what fails a filter is left out and the work goes on.
 */
#include "core/remembered_peers.h"

#include <algorithm>

namespace {

bool Kept(const std::vector<std::string>& kept, const char* text, size_t length) {
    return std::any_of(kept.begin(), kept.end(), [&](const std::string& k) {
        return k.size() == length && k.compare(0, length, text, length) == 0;
    });
}

}  // namespace

bool IsPeerAddress(const char* text, size_t length) {
    if (length < 7 || length > 15) return false;
    int parts[4] = {0, 0, 0, 0};
    int part = 0;
    size_t digits = 0;
    for (size_t i = 0; i < length; ++i) {
        char c = text[i];
        if (c == '.') {
            if (digits == 0 || part == 3) return false;
            ++part;
            digits = 0;
            continue;
        }
        if (c < '0' || c > '9') return false;
        // A leading zero only as the whole part.
        if (digits == 1 && parts[part] == 0) return false;
        // Counted before the multiplication, so a part reaches 999 at most and the int cannot
        // overflow.
        if (++digits > 3) return false;
        parts[part] = parts[part] * 10 + (c - '0');
        if (parts[part] > 255) return false;
    }
    // "1.2.3" ends with part at 2, "1.2.3." with part at 3 and no digits.
    if (part != 3 || digits == 0) return false;
    if (parts[0] == 0 && parts[1] == 0 && parts[2] == 0 && parts[3] == 0) return false;
    return parts[0] < 224;
}

std::vector<std::string> ParseRememberedPeers(const char* bytes, size_t length) {
    std::vector<std::string> kept;
    const size_t end = std::min(length, REMEMBERED_PEERS_TEXT_MAX);
    size_t start = 0;
    while (start < end && kept.size() < REMEMBERED_PEERS_MAX) {
        size_t stop = start;
        while (stop < end && bytes[stop] != ' ') ++stop;
        // A run that reaches the limit with bytes still beyond it was cut there.
        if (stop == end && end < length && bytes[end] != ' ') break;
        const size_t runLength = stop - start;
        if (IsPeerAddress(bytes + start, runLength) && !Kept(kept, bytes + start, runLength))
            kept.emplace_back(bytes + start, runLength);
        // Steps over the space. Two spaces in a row give an empty run, which the address check
        // refuses by its length.
        start = stop + 1;
    }
    return kept;
}

std::string FormatRememberedPeers(const std::vector<std::string>& addresses) {
    std::vector<std::string> kept;
    for (const std::string& address : addresses) {
        if (kept.size() == REMEMBERED_PEERS_MAX) break;
        if (IsPeerAddress(address) && !Kept(kept, address.data(), address.size())) kept.push_back(address);
    }
    std::string text;
    for (const std::string& address : kept) {
        if (!text.empty()) text += ' ';
        text += address;
    }
    return text;
}
