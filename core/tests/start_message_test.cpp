// The second start's message: a table of inputs written byte by byte here, each either
// read whole or refused, and the writer's bytes read back.
#include "core/start_message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Gives the number as four bytes, lowest byte first, by shifting, so the result does not depend on
// the machine's own byte order: 258 becomes 02 01 00 00.
std::string Count(uint32_t value) {
    std::string bytes;
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(char((value >> shift) & 0xFF));
    return bytes;
}

// A text is its length in bytes, then the bytes themselves with no terminator. Because the length
// comes first, a text may hold a 0 byte or a newline: "a", 0, "b" is written as 03 00 00 00 61 00
// 62.
std::string Text(const std::string& text) { return Count(uint32_t(text.size())) + text; }

// Version 1 with the paths, the folder and the token, as the layout reads.
std::string Message(const std::vector<std::string>& paths, const std::string& folder, const std::string& token) {
    // The version is a single byte, unlike the four-byte counts after it, so the count of paths
    // starts at offset 1 and the first text at offset 5.
    std::string bytes(1, '\x01');
    bytes += Count(uint32_t(paths.size()));
    for (const std::string& path : paths) bytes += Text(path);
    return bytes + Text(folder) + Text(token);
}

const std::string newlineName = "/tmp/two\nlines";
// The explicit length 13 is 5 bytes of "/tmp/", 3 bytes that cannot occur in this order in UTF-8,
// and 5 bytes of " name". It has to be changed together with the literal.
const std::string notUtf8 = std::string("/tmp/\xff\xfe\x80 name", 13);

TEST(StartMessage, ReadsWholeMessagesAndRefusesTheRest) {
    struct Row {
        const char* name;
        std::string bytes;
        bool read;
        StartMessage expected;
    };
    // The refused rows are mostly cut or altered from this one good message, so each differs from
    // a readable one in a single respect. Cutting it to 7 bytes leaves the version, the count and
    // two of the four bytes of the first path's length.
    const std::string two = Message({"a.txt", newlineName}, "/home/ann", "token-1");
    const std::string longest(START_MESSAGE_MAX_TEXT, 'x');
    const std::string longestToken(START_MESSAGE_MAX_TOKEN, 't');
    // In the rows with a count of 3 or 0xFFFFFFFF, the same three texts after a count of 1 would
    // be a whole message: path "a", empty folder, empty token. With 3 they are all used up as
    // paths and no folder is left. Version 0 is built with a length because a plain "\0" literal
    // would convert to an empty string.
    const Row rows[] = {
        {"two paths, folder and token", two, true, {{"a.txt", newlineName}, "/home/ann", "token-1"}},
        {"raw bytes stay as they are",
         Message({notUtf8, std::string("a\0b", 3)}, "/", ""),
         true,
         {{notUtf8, std::string("a\0b", 3)}, "/", ""}},
        {"no paths", Message({}, "", ""), true, {}},
        {"an empty path is a path", Message({""}, "/", ""), true, {{""}, "/", ""}},
        {"texts at their caps", Message({longest}, longest, longestToken), true, {{longest}, longest, longestToken}},
        {"nothing", "", false, {}},
        {"the version alone", "\x01", false, {}},
        {"another version", "\x02" + two.substr(1), false, {}},
        {"version 0", std::string(1, '\0') + two.substr(1), false, {}},
        {"cut in the token", two.substr(0, two.size() - 1), false, {}},
        {"cut in a length", two.substr(0, 7), false, {}},
        {"a byte after the token", two + "x", false, {}},
        {"more paths than the bytes hold", "\x01" + Count(3) + Text("a") + Text("") + Text(""), false, {}},
        {"a count past the cap", "\x01" + Count(uint32_t(START_MESSAGE_MAX_PATHS + 1)), false, {}},
        {"a count that wraps", "\x01" + Count(0xFFFFFFFFu) + Text("a") + Text("") + Text(""), false, {}},
        {"a path past the cap", Message({longest + "x"}, "/", ""), false, {}},
        {"a folder past the cap", Message({"a"}, longest + "x", ""), false, {}},
        {"a token past the cap", Message({"a"}, "/", longestToken + "t"), false, {}},
        {"a length past the end", "\x01" + Count(1) + Count(100) + "abc", false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        StartMessage parsed;
        // This marker serves both outcomes. A refused message must leave it in place, and an
        // accepted one must overwrite it even when its folder is empty, as in the row with no
        // paths.
        parsed.workingFolder = "untouched";
        // The size is passed beside the pointer, so 0 bytes inside the message count as data, and
        // the empty row is a call with size 0.
        bool read = ParseStartMessage(reinterpret_cast<const uint8_t*>(row.bytes.data()), row.bytes.size(), &parsed);
        EXPECT_EQ(read, row.read);
        if (row.read) {
            EXPECT_EQ(parsed.paths, row.expected.paths);
            EXPECT_EQ(parsed.workingFolder, row.expected.workingFolder);
            EXPECT_EQ(parsed.activationToken, row.expected.activationToken);
        } else {
            EXPECT_EQ(parsed.workingFolder, "untouched") << "a refused message leaves the record as it was";
        }
    }
}

TEST(StartMessage, TheWriterLaysOutWhatTheReaderReadsAndStaysInsideTheCaps) {
    StartMessage message{{notUtf8, newlineName, ""}, "/home/ann", "launcher-token"};
    std::string bytes = EncodeStartMessage(message);
    // The writer is compared with the layout built by hand above, not passed through the reader,
    // since a mistake shared by writer and reader would cancel out in a round trip.
    EXPECT_EQ(bytes, Message(message.paths, message.workingFolder, message.activationToken));

    // What the reader would refuse is not written at all.
    EXPECT_EQ(EncodeStartMessage({{std::string(START_MESSAGE_MAX_TEXT + 1, 'x')}, "/", ""}), "");
    // The paths are one byte each, so only their count is over its cap, by one.
    EXPECT_EQ(EncodeStartMessage({std::vector<std::string>(START_MESSAGE_MAX_PATHS + 1, "a"), "/", ""}), "");
    EXPECT_EQ(EncodeStartMessage({{"a"}, "/", std::string(START_MESSAGE_MAX_TOKEN + 1, 't')}), "");
    // Many long paths pass the whole message's cap before the count's.
    StartMessage big{std::vector<std::string>(START_MESSAGE_MAX_PATHS, std::string(START_MESSAGE_MAX_TEXT, 'x')), "/",
                     ""};
    // Here the count and each path's length are exactly at their caps and so allowed one by one.
    // Only the sum can make the writer give an empty result.
    EXPECT_EQ(EncodeStartMessage(big), "");
}

}  // namespace
