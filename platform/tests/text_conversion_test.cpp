// The narrow/wide conversions: UTF-8 both ways, any byte surviving the round trip, and
// the size conventions of the calls.
#include <gtest/gtest.h>

#include <string>

#include "platform/winbase.h"

namespace {

// Runs MultiByteToWideChar and WideCharToMultiByte against fixed tables and against each other.
// ToWide and ToBytes make the usual pair of calls, one without a buffer to learn the size and one
// to fill it, and pass the length explicitly so that no terminator is counted. A byte that is no
// part of valid UTF-8 is expected as the unit 0xDC00 plus the byte, which the way back turns into
// that byte again. The later tests cover what has no such way back, and the sizes and error codes
// the calls report.
std::wstring ToWide(const std::string& bytes) {
    int size = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(size), L'\0');
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), size), size);
    return wide;
}

std::string ToBytes(const std::wstring& wide) {
    int size =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size), '\0');
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), bytes.data(), size, nullptr,
                                  nullptr),
              size);
    return bytes;
}

// Spells wide text by number, because a literal cannot name a lone surrogate such as 0xDC80. Each
// number becomes one wchar_t, so 0x1F600 has to fit in a single unit.
std::wstring Units(std::initializer_list<unsigned> units) {
    std::wstring text;
    for (unsigned u : units) text.push_back(static_cast<wchar_t>(u));
    return text;
}

TEST(TextConversion, DecodesUtf8AndEscapesEveryOtherByte) {
    struct Case {
        const char* name;
        std::string bytes;
        std::wstring wide;
    };
    // Every row is checked in both directions. In a broken sequence each byte is escaped on its
    // own: \xe2\x82 lacks its third byte and gives 0xDC00 + 0xE2 = 0xDCE2, then 0xDC82.
    const Case cases[] = {
        {"ASCII", "abc", L"abc"},
        {"two-byte", "\xc3\xa9", Units({0xE9})},
        {"three-byte", "\xe2\x82\xac", Units({0x20AC})},
        {"four-byte", "\xf0\x9f\x98\x80", Units({0x1F600})},
        {"stray continuation byte", "a\x80z", Units({'a', 0xDC80, 'z'})},
        {"invalid lead bytes", "\xff\xfe", Units({0xDCFF, 0xDCFE})},
        {"truncated sequence", "\xe2\x82", Units({0xDCE2, 0xDC82})},
        {"truncated before ASCII", "\xc3z", Units({0xDCC3, 'z'})},
        {"overlong form", "\xc0\x80", Units({0xDCC0, 0xDC80})},
        {"overlong three-byte form", "\xe0\x80\xaf", Units({0xDCE0, 0xDC80, 0xDCAF})},
        {"encoded surrogate", "\xed\xa0\x80", Units({0xDCED, 0xDCA0, 0xDC80})},
        {"above U+10FFFF", "\xf4\x90\x80\x80", Units({0xDCF4, 0xDC90, 0xDC80, 0xDC80})},
        {"Latin-1 name", "caf\xe9.txt", Units({'c', 'a', 'f', 0xDCE9, '.', 't', 'x', 't'})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToWide(c.bytes), c.wide) << c.name;
        EXPECT_EQ(ToBytes(c.wide), c.bytes) << c.name;
    }
}

TEST(TextConversion, EveryByteValueSurvivesTheRoundTrip) {
    std::string all;
    // Zero is left out. From 0x80 up the bytes rise, so no lead byte is followed by a continuation
    // byte and all of them take the escaped form.
    for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
    EXPECT_EQ(ToBytes(ToWide(all)), all);
    std::string pairs;
    // Steps of 17 give eight second bytes, 0x80 to 0xF7, of which the first four are continuation
    // bytes. Some pairs are therefore real characters (0xC3 0x91) and others are escaped, and the
    // x keeps each pair apart from the next.
    for (int a = 0x80; a < 256; ++a)
        for (int b = 0x80; b < 256; b += 17) pairs += {static_cast<char>(a), static_cast<char>(b), 'x'};
    EXPECT_EQ(ToBytes(ToWide(pairs)), pairs);
}

TEST(TextConversion, WideWithoutUtf8FormBecomesTheDefaultCharacter) {
    BOOL usedDefault = FALSE;
    // Neither a surrogate outside the escaped bytes nor a value past 0x10FFFF has a UTF-8 form.
    // Each becomes one question mark, so four characters and the terminator make 5.
    const std::wstring lone = Units({'a', 0xD800, 0x110000, 'b'});
    char out[16] = {};
    int written = WideCharToMultiByte(CP_ACP, 0, lone.c_str(), -1, out, sizeof out, nullptr, &usedDefault);
    EXPECT_EQ(written, 5);
    EXPECT_STREQ(out, "a??b");
    EXPECT_TRUE(usedDefault);
    // The flag is still TRUE from the call before, so this also shows that a clean conversion
    // writes FALSE to it.
    written = WideCharToMultiByte(CP_UTF8, 0, L"ok", -1, out, sizeof out, nullptr, &usedDefault);
    EXPECT_EQ(written, 3);
    EXPECT_FALSE(usedDefault);
}

TEST(TextConversion, SizeConventions) {
    // -1 counts the terminator; a size of 0 asks for the room needed.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "h\xc3\xa9", -1, nullptr, 0), 3);
    // With an explicit length of 3 the terminator is not counted: one byte for h and two for the
    // accented letter give 2 units.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "h\xc3\xa9", 3, nullptr, 0), 2);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"h\u00e9", -1, nullptr, 0, nullptr, nullptr), 4);
    // Filled with x so that the terminator the last comparison relies on must come from the call.
    WCHAR wide[3] = {L'x', L'x', L'x'};
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "h\xc3\xa9", -1, wide, 3), 3);
    EXPECT_EQ(std::wstring(wide), L"h\u00e9");

    // Too little room: nothing, and the reason.
    WCHAR small[2];
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, small, 2), 0);
    EXPECT_EQ(GetLastError(), 122u);  // ERROR_INSUFFICIENT_BUFFER
    char narrow[3];
    // Two characters of two bytes each need 4 bytes, one more than there is.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"\u00e9\u00e9", 2, narrow, 3, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), 122u);

    // Nothing to convert, or a code page that is not spoken here.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 0, wide, 3), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", -1, wide, 3), 0);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, nullptr, -1, narrow, 3, nullptr, nullptr), 0);
}

}  // namespace
