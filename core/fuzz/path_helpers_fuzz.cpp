// The text and path helpers against what their headers promise, on any bytes: names
// from the wire and from the file system reach them unchecked, so none of them may read
// out of range, and each result must be the one a plain reading of its rule gives.
//
// Input: two bytes of start, two of count (both signed, little-endian), then three
// texts each led by one length byte (the last one takes whatever is left).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/path_helpers.h"
#include "core/text_helpers.h"

namespace {

struct Input {
    const uint8_t* data;
    size_t size;

    int Signed16() {
        uint16_t value = 0;
        for (int i = 0; i < 2 && size > 0; ++i, ++data, --size) value = uint16_t(value | (*data << (8 * i)));
        return int(int16_t(value));
    }
    std::string Text(bool last) {
        size_t length = size;
        if (!last && size > 0) {
            length = *data;
            ++data;
            --size;
            if (length > size) length = size;
        }
        std::string text(reinterpret_cast<const char*>(data), length);
        data += length;
        size -= length;
        return text;
    }
};

void Check(bool holds) {
    if (!holds) std::abort();
}

// The rules as the headers state them, written the slow and obvious way.
std::string ExpectedSubString(const std::string& text, int start, int count) {
    if (start < 0) start = 0;  // nothing passes one; it reads from the start
    if (count < 0) return std::string();
    std::string result;
    for (size_t i = size_t(start); i < text.size() && (count == 0 || result.size() < size_t(count)); ++i)
        result += text[i];
    return result;
}

int ExpectedFind(const std::string& text, const std::string& pattern, int from) {
    if (text.empty()) return -1;
    if (from < 0) from = 0;
    if (pattern.empty()) return from;
    for (size_t i = size_t(from); i + pattern.size() <= text.size(); ++i)
        if (text.compare(i, pattern.size(), pattern) == 0) return int(i);
    return -1;
}

std::string ExpectedReplaceAll(const std::string& pattern, const std::string& replacement, const std::string& text) {
    if (pattern.empty()) return text;
    std::string result;
    size_t i = 0;
    while (i < text.size()) {
        if (text.compare(i, pattern.size(), pattern) == 0) {
            result += replacement;
            i += pattern.size();
        } else {
            result += text[i++];
        }
    }
    return result;
}

void CheckPath(const std::string& path) {
    std::string name = FileNameOf(path);
    std::string directory = DirectoryOf(path);
    Check(name.find('/') == std::string::npos);
    if (path.find('/') == std::string::npos) {
        // A bare name is both its own file name and, as the header says, its own directory.
        Check(name == path && directory == path);
    } else {
        Check(!directory.empty() && directory.back() == '/');
        Check(directory + name == path);
    }
}

void CheckTrim(const std::string& text) {
    std::string trimmed = TrimSpaces(text);
    Check(trimmed.empty() || (trimmed.front() != ' ' && trimmed.back() != ' '));
    size_t first = text.find_first_not_of(' ');
    Check(first == std::string::npos ? trimmed.empty() : text.compare(first, trimmed.size(), trimmed) == 0);
    Check(TrimSpaces(trimmed) == trimmed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input input{data, size};
    int start = input.Signed16();
    int count = input.Signed16();
    std::string first = input.Text(false);
    std::string second = input.Text(false);
    std::string third = input.Text(true);

    CheckPath(first);
    CheckPath(third);
    CheckTrim(third);
    Check(SubString(third, start, count) == ExpectedSubString(third, start, count));
    Check(FindText(third, first, start) == ExpectedFind(third, first, start));
    Check(ReplaceAll(first, second, third) == ExpectedReplaceAll(first, second, third));
    // Names on disk may hold any bytes but NUL and "/": the round trip through wide
    // texts must give every byte back.
    Check(Narrow(Widen(third)) == third);
    return 0;
}
