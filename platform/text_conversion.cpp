// Conversion between narrow and wide texts. Both code pages are UTF-8. A Linux file
// name may hold any bytes but "/" and NUL, so the conversion must not lose any: a byte
// that does not belong to a valid UTF-8 sequence becomes the wide character
// U+DC00 + byte (U+DC80..U+DCFF, code points that valid UTF-8 never yields), and that
// character turns back into the byte. Every narrow text thus survives the round trip.
#include <cstring>
#include <string>

#include "platform/internal_text.h"
#include "platform/winbase.h"

namespace {

constexpr DWORD ERROR_INSUFFICIENT_BUFFER_CODE = 122;

bool KnownCodePage(UINT codePage) { return codePage == CP_ACP || codePage == CP_UTF8; }

// Length of the valid UTF-8 sequence at text[0..length), or 0 when it is not one
// (overlong forms, encoded surrogates and values above U+10FFFF are not).
int ValidSequenceLength(const unsigned char* text, int length, char32_t& value) {
    unsigned char lead = text[0];
    int count;
    char32_t minimum;
    if (lead < 0x80) {
        value = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        count = 2, minimum = 0x80, value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        count = 3, minimum = 0x800, value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        count = 4, minimum = 0x10000, value = lead & 0x07;
    } else {
        return 0;
    }
    if (count > length) return 0;
    for (int i = 1; i < count; ++i) {
        if ((text[i] & 0xC0) != 0x80) return 0;
        value = (value << 6) | (text[i] & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    return count;
}

template <typename Unit>
int Deliver(const std::basic_string<Unit>& converted, Unit* output, int outputSize) {
    int needed = static_cast<int>(converted.size());
    if (outputSize == 0) return needed;
    if (needed > outputSize) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER_CODE);
        return 0;
    }
    std::memcpy(output, converted.data(), converted.size() * sizeof(Unit));
    return needed;
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD, LPCSTR input, int inputLength, LPWSTR output, int outputSize) {
    if (!KnownCodePage(codePage) || input == nullptr || inputLength == 0 || inputLength < -1 || outputSize < 0 ||
        (outputSize > 0 && output == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int length = inputLength == -1 ? static_cast<int>(std::strlen(input)) + 1 : inputLength;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(input);
    std::wstring converted;
    converted.reserve(length);
    for (int i = 0; i < length;) {
        char32_t value;
        int count = ValidSequenceLength(bytes + i, length - i, value);
        if (count == 0) {
            converted.push_back(static_cast<wchar_t>(0xDC00 + bytes[i]));
            ++i;
        } else {
            converted.push_back(static_cast<wchar_t>(value));
            i += count;
        }
    }
    return Deliver(converted, output, outputSize);
}

int WideCharToMultiByte(UINT codePage, DWORD, LPCWSTR input, int inputLength, LPSTR output, int outputSize,
                        LPCSTR defaultChar, BOOL* usedDefault) {
    if (!KnownCodePage(codePage) || input == nullptr || inputLength == 0 || inputLength < -1 || outputSize < 0 ||
        (outputSize > 0 && output == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int length = inputLength == -1 ? static_cast<int>(std::wcslen(input)) + 1 : inputLength;
    std::string replacement = defaultChar != nullptr ? defaultChar : "?";
    bool replaced = false;
    std::string converted;
    converted.reserve(length);
    for (int i = 0; i < length; ++i) {
        char32_t value = static_cast<char32_t>(input[i]);
        if (value >= 0xDC80 && value <= 0xDCFF) {
            converted.push_back(static_cast<char>(value - 0xDC00));  // an escaped byte
        } else if (value < 0x80) {
            converted.push_back(static_cast<char>(value));
        } else if (value < 0x800) {
            converted.push_back(static_cast<char>(0xC0 | (value >> 6)));
            converted.push_back(static_cast<char>(0x80 | (value & 0x3F)));
        } else if (value >= 0xD800 && value <= 0xDFFF) {
            // Other lone surrogates have no UTF-8 form and never come from a narrow text.
            converted += replacement;
            replaced = true;
        } else if (value < 0x10000) {
            converted.push_back(static_cast<char>(0xE0 | (value >> 12)));
            converted.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
            converted.push_back(static_cast<char>(0x80 | (value & 0x3F)));
        } else if (value <= 0x10FFFF) {
            converted.push_back(static_cast<char>(0xF0 | (value >> 18)));
            converted.push_back(static_cast<char>(0x80 | ((value >> 12) & 0x3F)));
            converted.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
            converted.push_back(static_cast<char>(0x80 | (value & 0x3F)));
        } else {
            converted += replacement;
            replaced = true;
        }
    }
    if (usedDefault != nullptr) *usedDefault = replaced ? TRUE : FALSE;
    return Deliver(converted, output, outputSize);
}

namespace platform_internal {

std::string Utf8Of(const WCHAR* text) {
    std::string bytes;
    if (text == nullptr || *text == L'\0') return bytes;
    int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return bytes;
    bytes.resize(size_t(size));
    WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), size, nullptr, nullptr);
    bytes.resize(size_t(size) - 1);
    return bytes;
}

std::wstring WideOf(const std::string& text) {
    int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    if (size <= 0) return std::wstring();
    std::wstring wide(size_t(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), size);
    wide.resize(size_t(size) - 1);
    return wide;
}

}  // namespace platform_internal
