// Text helpers over narrow texts. They keep no state and may run on any thread.
#include "core/text_helpers.h"

#include <cwctype>

#include "platform/winbase.h"

std::string SubString(const std::string& text, int start, int count) {
    // A negative start is read as 0: nothing passes one, and this keeps the bytes in range.
    if (start < 0) start = 0;
    if (count < 0 || static_cast<size_t>(start) >= text.size()) return std::string();
    return count == 0 ? text.substr(start) : text.substr(start, static_cast<size_t>(count));
}

int FindText(const std::string& text, const std::string& pattern, int from) {
    if (text.empty()) return -1;
    if (from < 0) from = 0;
    if (pattern.empty()) return from;
    if (static_cast<size_t>(from) >= text.size()) return -1;
    size_t found = text.find(pattern, static_cast<size_t>(from));
    return found == std::string::npos ? -1 : static_cast<int>(found);
}

std::string ReplaceAll(const std::string& pattern, const std::string& replacement, const std::string& text) {
    // An empty pattern would be found at every position without moving on: nothing to do.
    if (pattern.empty()) return text;
    std::string result;
    int p = 0;
    int length = static_cast<int>(text.size());
    while (p < length) {
        int q = FindText(text, pattern, p);
        if (q == -1) {
            result.append(text, p, std::string::npos);
            break;
        }
        result.append(text, p, q - p);
        result += replacement;
        p = q + static_cast<int>(pattern.size());
    }
    return result;
}

std::string TrimSpaces(const std::string& text) {
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

// The local code page is UTF-8, so nothing changes, and bytes that are not valid UTF-8
// pass through as they are rather than being replaced.
std::string LocalToUtf8(const std::string& text) { return text; }
std::string Utf8ToLocal(const std::string& text) { return text; }

std::wstring Widen(const std::string& text) {
    if (text.empty()) return std::wstring();
    int length = static_cast<int>(text.size());
    int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), size);
    return wide;
}

std::string Narrow(const std::wstring& text) {
    if (text.empty()) return std::string();
    int length = static_cast<int>(text.size());
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), length, narrow.data(), size, nullptr, nullptr);
    return narrow;
}

bool SameIgnoringCase(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towupper(wint_t(a[i])) != std::towupper(wint_t(b[i]))) return false;
    return true;
}
