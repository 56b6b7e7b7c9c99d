// The text helpers, from tables of named cases.
#include "core/text_helpers.h"

#include <gtest/gtest.h>

namespace {

// One call of SubString and its result. Both start and count are bytes, and a count of 0 means no
// limit rather than no bytes.
struct SubStringCase {
    const char* name;
    std::string text;
    int start;
    int count;
    std::string expected;
};

TEST(TextHelpers, SubString) {
    // The rows on either side of the end matter most: with "abc", start 1 and count 10 give the
    // two bytes left, while start 3 is already past the last byte and gives an empty text.
    const SubStringCase cases[] = {
        {"count 0 runs to the end", "abcdef", 2, 0, "cdef"},
        {"count limits", "abcdef", 2, 3, "cde"},
        {"count past the end stops at the end", "abc", 1, 10, "bc"},
        {"start past the end", "abc", 5, 0, ""},
        {"start at the end", "abc", 3, 1, ""},
        {"negative count", "abc", 0, -1, ""},
        {"negative start reads from 0", "abc", -2, 2, "ab"},
        {"empty text", "", 0, 0, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(SubString(c.text, c.start, c.count), c.expected) << c.name;
}

// The expected value is a byte position in the whole text, not a distance from where the search
// began, or -1.
struct FindCase {
    const char* name;
    std::string text;
    std::string pattern;
    int from;
    int expected;
};

TEST(TextHelpers, FindText) {
    // The order of the checks in FindText shows in the empty cases. An empty text gives -1 even
    // for an empty pattern, but an empty pattern in "abc" gives the start back unchecked, so 7
    // comes back as 7.
    const FindCase cases[] = {
        {"position counts from the text's start", "a:b:c", ":", 2, 3},
        {"first occurrence", "a:b:c", ":", 0, 1},
        {"occurrence at from", "a:b:c", ":", 1, 1},
        {"from past the end", "abc", "c", 5, -1},
        {"not there", "abc", "x", 0, -1},
        {"longer pattern than the rest", "abc", "bcd", 0, -1},
        {"empty text, any pattern", "", "a", 0, -1},
        {"empty text, empty pattern", "", "", 0, -1},
        {"empty pattern is found at from", "abc", "", 1, 1},
        {"empty pattern past the end", "abc", "", 7, 7},
        {"bytes above 0x7f", "caf\xc3\xa9!", "\xc3\xa9", 0, 3},
    };
    for (const auto& c : cases) EXPECT_EQ(FindText(c.text, c.pattern, c.from), c.expected) << c.name;
}

// The fields stand in the order of ReplaceAll's arguments, where the text to change comes last,
// not first as in the other helpers.
struct ReplaceCase {
    const char* name;
    std::string pattern;
    std::string replacement;
    std::string text;
    std::string expected;
};

TEST(TextHelpers, ReplaceAll) {
    // The search goes on after the matched bytes of the source text and never looks at the result.
    // So "aaa" with "aa" to "b" gives "ba", and "aba" with "a" to "aa" ends at "aabaa" instead of
    // growing for ever.
    const ReplaceCase cases[] = {
        {"backslashes to slashes", "\\", "/", "a\\b\\", "a/b/"},
        {"leading pattern", "\\", "/", "\\a", "/a"},
        {"pattern twice in a row", "\\", "/", "a\\\\b", "a//b"},
        {"text of only the pattern", "\\", "/", "\\", "/"},
        {"empty text", "\\", "/", "", ""},
        {"two entities in a row", "&amp;", "&", "&amp;&amp;", "&&"},
        {"no overlap, left to right", "aa", "b", "aaa", "ba"},
        {"replacement holding the pattern is not rescanned", "a", "aa", "aba", "aabaa"},
        {"empty replacement", "-", "", "a-b-", "ab"},
        {"no occurrence", "x", "y", "abc", "abc"},
        {"empty pattern changes nothing", "", "y", "abc", "abc"},
    };
    for (const auto& c : cases) EXPECT_EQ(ReplaceAll(c.pattern, c.replacement, c.text), c.expected) << c.name;
}

TEST(TextHelpers, TrimSpaces) {
    const std::pair<std::string, std::string> cases[] = {
        {"  notify", "notify"},
        {" a b ", "a b"},
        {"   ", ""},
        {"", ""},
        {"\tx\t", "\tx\t"},  // only 0x20 counts
        {"x", "x"},
    };
    // The quotes in the failure message make leading and trailing spaces visible.
    for (const auto& [text, expected] : cases) EXPECT_EQ(TrimSpaces(text), expected) << "'" << text << "'";
}

TEST(TextHelpers, EncodingConversionsKeepEveryByte) {
    const std::string texts[] = {"plain", "Fotos 2010 \xc3\xa9t\xc3\xa9", "bad\xff\xfe name", "\x80", ""};
    for (const std::string& text : texts) {
        EXPECT_EQ(LocalToUtf8(text), text);
        EXPECT_EQ(Utf8ToLocal(text), text);
        // Going wide and back must give the same bytes even for invalid UTF-8, since file names on
        // Linux may hold any bytes but 0 and the slash.
        EXPECT_EQ(Narrow(Widen(text)), text);
    }
    EXPECT_EQ(Widen("\xc3\xa9"), L"\u00e9");
    // A byte that is not valid UTF-8 becomes 0xDC00 plus its value, here 0xDC00 + 0xFF = 0xDCFF.
    // Valid UTF-8 never decodes to that range, so Narrow can tell such a byte from real text.
    EXPECT_EQ(Widen("a\xff"), std::wstring(L"a") + wchar_t(0xDCFF));
}

}  // namespace
