// The dropped uri-list reader: a table of lists, each with the paths it gives byte for
// byte and the count of entries it refuses, and the caps at their edges.
#include "core/uri_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(UriList, GivesTheLocalPathsDecodedAndCountsTheRest) {
    struct Row {
        const char* name;
        std::string list;
        std::vector<std::string> paths;
        size_t refused;
    };
    // Lines are split before escapes are decoded, so %0A ends up as a newline inside a path and
    // does not start a new entry. The row with a raw 0 byte gives its length, 11, because the
    // literal would otherwise end at that byte. Rows that mix good and bad entries show that a
    // refused entry does not stop those after it.
    const std::vector<Row> rows = {
        {"empty", "", {}, 0},
        {"one file, no line end", "file:///tmp/a.txt", {"/tmp/a.txt"}, 0},
        {"CRLF between and after", "file:///a\r\nfile:///b\r\n", {"/a", "/b"}, 0},
        {"bare LF", "file:///a\nfile:///b", {"/a", "/b"}, 0},
        {"comments and empty lines", "# from a file manager\r\n\r\nfile:///a\r\n#file:///b\r\n", {"/a"}, 0},
        {"a name that is not UTF-8", "file:///tmp/x/caf%E9", {std::string("/tmp/x/caf\xe9")}, 0},
        {"escapes in both cases", "file:///%c3%a9%2F%0A%25", {"/\xc3\xa9/\n%"}, 0},
        {"a bare UTF-8 name", "file:///tmp/caf\xc3\xa9", {"/tmp/caf\xc3\xa9"}, 0},
        {"localhost, any case", "file://localhost/a\r\nfile://LocalHost/b", {"/a", "/b"}, 0},
        {"the scheme in any case", "FILE:///a\r\nFile:///b", {"/a", "/b"}, 0},
        {"the root", "file:///", {"/"}, 0},
        {"a folder's trailing slash stays for the caller", "file:///tmp/x/", {"/tmp/x/"}, 0},
        {"the same folder twice stays twice here", "file:///d\r\nfile:///d", {"/d", "/d"}, 0},
        {"other schemes", "http://example.org/a\r\nsmb://server/share/a\r\nfile:///ok", {"/ok"}, 2},
        {"another host", "file://otherhost/a", {}, 1},
        {"a host that starts like localhost", "file://localhostx/a\r\nfile://localhos/a", {}, 2},
        {"no slash after the host", "file://localhost", {}, 1},
        {"the short file form", "file:/a\r\nfile:a", {}, 2},
        {"a plain path", "/tmp/a.txt", {}, 1},
        {"an escape cut short", "file:///a%4\r\nfile:///a%\r\nfile:///ok", {"/ok"}, 2},
        {"an escape that is not hex", "file:///a%G1\r\nfile:///a%1G", {}, 2},
        {"a 0 byte, escaped or not", "file:///a%00b\r\n" + std::string("file:///a\0b", 11), {}, 2},
        {"a query or a fragment", "file:///a?x=1\r\nfile:///a#top", {}, 2},
        {"a lone CR stays in the line", "file:///a\rb", {"/a\rb"}, 0},
    };
    for (const Row& row : rows) {
        // Each row is far below the size cap, so tooLarge must stay false even when every entry is
        // refused: the two results are separate.
        UriListPaths read = LocalPathsOfUriList(row.list);
        EXPECT_FALSE(read.tooLarge) << row.name;
        EXPECT_EQ(read.paths, row.paths) << row.name;
        EXPECT_EQ(read.refused, row.refused) << row.name;
    }
}

TEST(UriList, RefusesPastItsCaps) {
    std::string longest = "file:///" + std::string(URI_LIST_MAX_PATH - 1, 'p');
    // The third entry ends in %41, three bytes in the list but one, "A", in the path. It is
    // refused because the decoded length is one over the cap, the same as for the second entry.
    UriListPaths read = LocalPathsOfUriList(longest + "\r\n" + longest + "p\r\n" + "file:///" +
                                            std::string(URI_LIST_MAX_PATH - 1, 'p') + "%41");
    ASSERT_EQ(read.paths.size(), 1u) << "the longest path, then one byte more, then one escaped byte more";
    EXPECT_EQ(read.paths[0].size(), URI_LIST_MAX_PATH);
    EXPECT_EQ(read.refused, 2u);

    std::string many;
    // Each round adds a comment and an entry. If comments counted as entries, only half as many
    // paths would come back and far more would be refused.
    for (size_t i = 0; i < URI_LIST_MAX_ENTRIES + 2; ++i) many += "# a comment is no entry\r\nfile:///f\r\n";
    read = LocalPathsOfUriList(many);
    EXPECT_EQ(read.paths.size(), URI_LIST_MAX_ENTRIES);
    EXPECT_EQ(read.refused, 2u);

    std::string largest = "file:///" + std::string(URI_LIST_MAX_BYTES - 8, 'b');
    read = LocalPathsOfUriList(largest);
    EXPECT_FALSE(read.tooLarge);
    EXPECT_EQ(read.refused, 1u) << "its path is past the path cap";
    // The 11 bytes put in front take the list over its cap. The first entry alone would give "/a",
    // so an empty result proves that nothing was read, and refused stays 0 because no entry was
    // looked at.
    read = LocalPathsOfUriList("file:///a\r\n" + largest);
    EXPECT_TRUE(read.tooLarge);
    EXPECT_TRUE(read.paths.empty()) << "a list past the cap is refused whole, never cut";
    EXPECT_EQ(read.refused, 0u);
}

}  // namespace
