// The ad reply reader's pure pieces: tagged values, numbers, the cut of the two texts,
// the picture address and the end of the picture reply's headers.
#include <gtest/gtest.h>

#include <string>

#include "banner/ad_reply.h"

namespace {

// An empty `value` covers both a missing or misplaced tag and an element with nothing in it, so
// these rows cannot tell the two apart. `name` becomes the end of the test's name, so it must be
// unique among the rows and hold only letters, digits and underscores.
struct TagCase {
    const char* name;
    std::string text;
    std::string tag;
    std::string value;
};

class TagValueTest : public ::testing::TestWithParam<TagCase> {};

TEST_P(TagValueTest, GivesTheDecodedValueOrNothing) {
    EXPECT_EQ(getTagValue(GetParam().text, GetParam().tag), GetParam().value);
}

// The rows fix the limits of a value: 253 bytes come back whole, while 254 give an empty string
// and not a shortened one. They also fix the order of decoding: `&amp;lt;` turns into `&lt;` in
// the first pass and into `<` in a later one, but `&amp;amp;` stops at `&amp;` because its pass is
// not repeated. The tag name has to match up to its closing bracket, so `pictureUrl` is not found
// inside `pictureUrlPng`.
INSTANTIATE_TEST_SUITE_P(
    Rows, TagValueTest,
    ::testing::Values(
        TagCase{"plain", "<title>Hello</title>", "title", "Hello"},
        TagCase{"no_opening_tag", "Hello</title>", "title", ""}, TagCase{"no_closing_tag", "<title>Hello", "title", ""},
        TagCase{"closing_before_opening", "</title>Hello<title>", "title", ""},
        // The first closing tag counts, even when a good pair follows it.
        TagCase{"first_closing_before_a_pair", "</title><title>Hello</title>", "title", ""},
        TagCase{"empty_element", "<title></title>", "title", ""},
        TagCase{"value_of_253_bytes", "<link>" + std::string(253, 'a') + "</link>", "link", std::string(253, 'a')},
        TagCase{"value_of_254_bytes", "<link>" + std::string(254, 'a') + "</link>", "link", ""},
        // One pass per entity, "&amp;" first.
        TagCase{"amp_of_amp_decodes_once", "<title>Fish &amp;amp; Chips</title>", "title", "Fish &amp; Chips"},
        TagCase{"amp", "<title>Fish &amp; Chips</title>", "title", "Fish & Chips"},
        TagCase{"amp_then_lt", "<title>&amp;lt;</title>", "title", "<"},
        TagCase{"all_four", "<title>&lt;b&gt; &quot;x&quot;</title>", "title", "<b> \"x\""},
        TagCase{"first_of_two", "<title>One</title><title>Two</title>", "title", "One"},
        TagCase{"url_beside_url_png", "<pictureUrlPng>p.png</pictureUrlPng><pictureUrl>p.gif</pictureUrl>",
                "pictureUrl", "p.gif"},
        TagCase{"url_png_beside_url", "<pictureUrl>p.gif</pictureUrl><pictureUrlPng>p.png</pictureUrlPng>",
                "pictureUrlPng", "p.png"},
        TagCase{"in_the_header_block", "HTTP/1.1 200 OK\r\nX: <id>7</id>\r\n\r\nbody", "id", "7"}),
    [](const ::testing::TestParamInfo<TagCase>& info) { return std::string(info.param.name); });

// Leading spaces and one sign are accepted, and reading stops at the first byte that is no digit,
// so "  -7x" gives -7. Text without digits gives 0, and a number beyond 32 bits gives the nearest
// limit instead of wrapping round.
TEST(AdReply, NumbersReadAsAtoiWithoutOverflow) {
    struct {
        const char* text;
        int32_t value;
    } rows[] = {{"42", 42},
                {"  -7x", -7},
                {"+3", 3},
                {"abc", 0},
                {"", 0},
                {"2147483647", 2147483647},
                {"99999999999999999999", 2147483647},
                {"-99999999999999999999", INT32_MIN}};
    for (const auto& row : rows) EXPECT_EQ(ReadDecimal(row.text), row.value) << row.text;
}

// The limit counts bytes, and the rows expect it to be 35. With 34 letters before a two-byte
// character, that character takes bytes 35 and 36, so the cut moves back to 34. With 33 letters it
// ends exactly at 35 and stays. A four-byte character after 33 letters would end at 37, so all of
// it goes.
TEST(AdReply, LongTextsAreCutOnWholeCharacters) {
    const std::string a34(34, 'a');
    struct {
        const char* name;
        // In the rows the `b` after an escaped character stands in a literal of its own: a hex
        // escape takes in every hex digit that follows, so `\xA9b` would be read as one escape.
        std::string text;
        std::string cut;
    } rows[] = {
        {"fits", std::string(35, 'a'), std::string(35, 'a')},
        {"ascii", std::string(36, 'a'), std::string(35, 'a')},
        {"two_byte_across_the_cut",
         a34 + "\xC3\xA9"
               "b",
         a34},
        {"two_byte_ending_at_the_cut",
         std::string(33, 'a') + "\xC3\xA9"
                                "b",
         std::string(33, 'a') + "\xC3\xA9"},
        {"four_byte_across_the_cut",
         std::string(33, 'a') + "\xF0\x9F\x90\xA6"
                                "b",
         std::string(33, 'a')},
        // Not UTF-8 at all: cut where the limit is.
        {"stray_continuation_bytes", std::string(40, '\x80'), std::string(35, '\x80')},
    };
    for (const auto& row : rows) EXPECT_EQ(CutToWholeCharacters(row.text, AD_TEXT_MAX_BYTES), row.cut) << row.name;
}

// The host may have up to 31 bytes and the path, with its leading slash, up to 199. An address
// over either limit is refused whole, not shortened. A space or line break in the path is refused
// too, since it would end the path or start a new header line in an HTTP request.
TEST(AdReply, PictureAddressesSplitIntoHostAndPathWithinTheirLimits) {
    const std::string host31(31, 'h');
    // The slash counts towards the limit: 1 + 198 = 199.
    const std::string path199 = "/" + std::string(198, 'p');
    struct {
        const char* name;
        std::string address;
        bool split;
        std::string host;
        std::string path;
    } rows[] = {
        {"plain", "http://ads.example/b/1.png", true, "ads.example", "/b/1.png"},
        // The first 7 characters are dropped unread.
        {"scheme_unread", "xxxxxxxads.example/1.png", true, "ads.example", "/1.png"},
        {"no_slash_after_7", "http://ads.example", false, "", ""},
        {"shorter_than_7", "http:/", false, "", ""},
        {"empty_host", "http:///1.png", false, "", ""},
        {"host_of_31", "http://" + host31 + "/x", true, host31, "/x"},
        {"host_of_32", "http://" + host31 + "h/x", false, "", ""},
        {"path_of_199", "http://h" + path199, true, "h", path199},
        {"path_of_200", "http://h" + path199 + "p", false, "", ""},
        {"line_break_in_path", "http://h/a\r\nX-Evil: 1", false, "", ""},
        {"space_in_path", "http://h/a b", false, "", ""},
    };
    for (const auto& row : rows) {
        // Both outputs start with old text, so the rows that expect a refusal also prove that the
        // function empties them and does not leave them as they were.
        std::string host = "stale", path = "stale";
        EXPECT_EQ(SplitPictureAddress(row.address, host, path), row.split) << row.name;
        EXPECT_EQ(host, row.host) << row.name;
        EXPECT_EQ(path, row.path) << row.name;
    }
}

// Any four CR or LF bytes in a row end the headers, whatever their order. In the first row the
// status line takes 15 bytes, its line end 2 and `A: b` 4, so the run covers 21 to 24 and the body
// starts at 25. Another byte inside the run starts the count again, and -1 means that no full run
// was found.
TEST(AdReply, BodyStartsAfterTheFirstRunOfFourLineEndBytes) {
    struct {
        const char* name;
        std::string chunk;
        int start;
    } rows[] = {
        {"crlf_crlf", "HTTP/1.0 200 OK\r\nA: b\r\n\r\nBODY", 25},
        {"four_lf", "HTTP/1.0 200 OK\n\n\n\nBODY", 19},
        {"mixed_order", "H\n\r\r\nBODY", 5},
        {"run_broken_by_a_byte", "H\r\n\r \r\nBODY", -1},
        {"run_at_the_end", "H\r\n\r\n", 5},
        {"none", "HTTP/1.0 200 OK\r\nA: b\r\n", -1},
        {"empty", "", -1},
    };
    // The start can equal the chunk's size, as in `run_at_the_end`: the headers are complete but
    // no byte of the body is in this chunk.
    for (const auto& row : rows)
        EXPECT_EQ(FindBodyStart(row.chunk.data(), int(row.chunk.size())), row.start) << row.name;
}

}  // namespace
