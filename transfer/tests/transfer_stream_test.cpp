// The transfer stream: the writers' bytes, the parsing of header blocks, and the
// reader's cutting of a real loopback connection into blocks and content. The peer
// writes the test's own bytes; the blocks are checked against a byte-at-a-time
// cutter written here from the stream's reading rule.
#include "transfer/transfer_stream.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace {

TEST(TransferStreamWriters, ProduceTheStreamBytes) {
    EXPECT_EQ(BatchOpeningHeader(5), "Version:3.0\nTotal:5");
    EXPECT_EQ(BatchOpeningHeader(0), "Version:3.0\nTotal:0");
    EXPECT_EQ(BatchOpeningHeader(6000000000LL), "Version:3.0\nTotal:6000000000");
    EXPECT_EQ(AddressOpeningHeader(), "Version:3.0");
    EXPECT_EQ(DirectoryRecord("Photos/2010/"), "\n\nType:directory\nDirectory:Photos/2010/");
    EXPECT_EQ(FileRecordHeader(5, "a.txt", "/"), "\n\nType:file\nSize:5\nName:a.txt\nDirectory:/\n\n");
    EXPECT_EQ(FileRecordHeader(0, "e", "Photos\\"), "\n\nType:file\nSize:0\nName:e\nDirectory:Photos\\\n\n");
    EXPECT_EQ(AddressRecord("192.168.1.1", false), "\n\nType:ip\nSize:11\nFlags:0\n\n192.168.1.1\n\n");
    EXPECT_EQ(AddressRecord("10.0.0.2", true), "\n\nType:ip\nSize:8\nFlags:1\n\n10.0.0.2\n\n");
}

// White space is skipped, one sign is taken, and reading stops at the first character that is not
// a digit. "- 5" is therefore 0, since a space follows the sign. Values out of range stop at the
// nearest limit instead of wrapping.
TEST(TransferStreamParsing, Decimal64ReadsLikeStrtoll) {
    const std::pair<const char*, int64_t> cases[] = {
        {"", 0},
        {"abc", 0},
        {"5", 5},
        {"-5", -5},
        {"+5", 5},
        {" \t\n42x", 42},
        {"00012", 12},
        {"- 5", 0},
        {"12 34", 12},
        {"9223372036854775807", std::numeric_limits<int64_t>::max()},
        {"9223372036854775808", std::numeric_limits<int64_t>::max()},
        {"123456789012345678901234567890", std::numeric_limits<int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
        {"-99999999999999999999", std::numeric_limits<int64_t>::min()},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(ParseDecimal64(text), expected) << "'" << text << "'";
}

struct RecordCase {
    const char* name;
    std::string block;
    // Whether the connection closed after this block. Only then does a last line without its
    // newline count as a field.
    bool closedEnd;
    StreamRecord expected;
};

// Takes all five fields, so that a row also checks those its block does not mention.
StreamRecord Record(std::string type, int64_t size, std::string name, std::string directory, int32_t flags) {
    StreamRecord record;
    record.type = std::move(type);
    record.size = size;
    record.name = std::move(name);
    record.directory = std::move(directory);
    record.flags = flags;
    return record;
}

// The search for a colon does not stop at the end of the line. In "junk\nType:file\nName:x\n" it
// finds the colon at offset 9, so the first line yields the key "junk\nType", which matches
// nothing, and parsing goes on after the first newline. With no colon anywhere further on, the
// search fails and parsing ends there.
TEST(TransferStreamParsing, Records) {
    const std::string longName(5000, 'n');
    const RecordCase cases[] = {
        {"file record", "Type:file\nSize:5\nName:a.txt\nDirectory:/\n", false, Record("file", 5, "a.txt", "/", 0)},
        {"address record", "Type:ip\nSize:11\nFlags:1\n", false, Record("ip", 11, "", "", 1)},
        {"empty values", "Type:\nSize:\nName:\n", false, Record("", 0, "", "", 0)},
        {"lower-case key is another key", "type:file\nsize:5\n", false, Record("", 0, "", "", 0)},
        {"key with a space is another key", "Type :file\n", false, Record("", 0, "", "", 0)},
        {"last value wins", "Type:a\nType:file\nSize:1\nSize:2\n", false, Record("file", 2, "", "", 0)},
        {"unknown keys are skipped", "Colour:red\nType:file\n", false, Record("file", 0, "", "", 0)},
        {"value holds colons", "Name:a:b\n", false, Record("", 0, "a:b", "", 0)},
        {"carriage return stays in the value", "Type:file\r\n", false, Record("file\r", 0, "", "", 0)},
        {"line without colon matches nothing, parsing goes on", "junk\nType:file\nName:x\n", false,
         Record("file", 0, "x", "", 0)},
        {"line without colon ends parsing when no colon follows", "Type:file\njunk\nSize 5\n", false,
         Record("file", 0, "", "", 0)},
        {"block of only a newline", "\n", false, Record("", 0, "", "", 0)},
        {"empty line ends parsing", "\nType:file\n", false, Record("", 0, "", "", 0)},
        {"empty line in the middle ends parsing", "Type:file\n\nSize:5\n", false, Record("file", 0, "", "", 0)},
        {"line starting with a colon ends parsing", "Type:file\n:x\nSize:5\n", false, Record("file", 0, "", "", 0)},
        {"unterminated last line is not parsed", "Type:directory\nDirectory:Photos/", false,
         Record("directory", 0, "", "", 0)},
        {"unterminated last line at the end of the connection", "Type:directory\nDirectory:Photos/", true,
         Record("directory", 0, "", "Photos/", 0)},
        {"unterminated line without colon at the end", "Type:file\nabc", true, Record("file", 0, "", "", 0)},
        {"unterminated empty value at the end", "Type:directory\nDirectory:", true, Record("directory", 0, "", "", 0)},
        {"numbers read like strtoll", "Size: -12abc\nFlags:+3x\n", false, Record("", -12, "", "", 3)},
        {"flags saturate high", "Flags:99999999999\n", false,
         Record("", 0, "", "", std::numeric_limits<int32_t>::max())},
        {"flags saturate low", "Flags:-99999999999\n", false,
         Record("", 0, "", "", std::numeric_limits<int32_t>::min())},
        {"long values are kept whole", "Name:" + longName + "\n", false, Record("", 0, longName, "", 0)},
        {"UTF-8 and backslashes pass as they are", "Directory:Fotos\\\xc3\xa9t\xc3\xa9\\\n", false,
         Record("", 0, "", "Fotos\\\xc3\xa9t\xc3\xa9\\", 0)},
    };
    for (const auto& c : cases) {
        StreamRecord record = ParseRecord(c.block, c.closedEnd);
        EXPECT_EQ(record.type, c.expected.type) << c.name;
        EXPECT_EQ(record.size, c.expected.size) << c.name;
        EXPECT_EQ(record.name, c.expected.name) << c.name;
        EXPECT_EQ(record.directory, c.expected.directory) << c.name;
        EXPECT_EQ(record.flags, c.expected.flags) << c.name;
    }
}

// "Version:3.0" without a newline appears with both values of closedEnd: it is a version when the
// connection closed after it, and nothing otherwise. A missing or empty Total gives 0.
TEST(TransferStreamParsing, OpeningHeaders) {
    struct Case {
        const char* name;
        std::string block;
        bool closedEnd;
        std::string version;
        int64_t total;
    };
    const Case cases[] = {
        {"batch", "Version:3.0\nTotal:5\n", false, "3.0", 5},
        {"address stream", "Version:3.0\n", false, "3.0", 0},
        {"empty total", "Version:3.0\nTotal:\n", false, "3.0", 0},
        {"over-long version is kept whole", "Version:3.0.1\n", false, "3.0.1", 0},
        {"very long version is kept whole", "Version:3.000000000000000000000000000000000000\n", false,
         "3.000000000000000000000000000000000000", 0},
        {"record keys mean nothing here", "Type:file\nVersion:3.0\nSize:9\n", false, "3.0", 0},
        {"lower-case version", "version:3.0\n", false, "", 0},
        {"version alone, connection closed after it", "Version:3.0", true, "3.0", 0},
        {"version alone, not at the end", "Version:3.0", false, "", 0},
        {"empty block", "", true, "", 0},
        {"large total", "Total:6000000000\nVersion:3.0\n", false, "3.0", 6000000000LL},
    };
    for (const auto& c : cases) {
        OpeningHeader header = ParseOpeningHeader(c.block, c.closedEnd);
        EXPECT_EQ(header.version, c.version) << c.name;
        EXPECT_EQ(header.total, c.total) << c.name;
    }
}

// --- The reader over a loopback connection ---

struct Cut {
    std::string block;
    // True for the last cut only: the stream ended before a second newline, or a byte beyond the
    // cap, could end the block.
    bool closed;
    bool operator==(const Cut&) const = default;
};

// The reading rule, one byte at a time over the whole stream.
std::vector<Cut> CutByteAtATime(const std::string& stream) {
    std::vector<Cut> cuts;
    size_t i = 0;
    for (;;) {
        Cut cut{"", false};
        // Counted afresh for each block, so the newline that ended the previous block does not
        // pair with the next one. "\n\n\n\n\nA\n\n\n" is cut into "\n", "\n", "\nA\n" and a closed
        // "\n".
        int newlines = 0;
        for (;;) {
            // Tested before a byte is taken, so a stream that ends right after a newline pair
            // still gives one more cut, empty and closed. The empty stream gives just that one.
            if (i == stream.size()) {
                cut.closed = true;
                break;
            }
            char c = stream[i++];
            newlines = c == '\n' ? newlines + 1 : 0;
            // The second newline of a pair is consumed but not stored, while the first stays at
            // the end of the block.
            if (newlines == 2) break;
            cut.block.push_back(c);
            // Tested after storing, so a newline can be the byte that fills the block. With one
            // 'a' fewer than the cap followed by "\n\nrest", the first newline fills the block,
            // the second is the dropped byte, and the next block starts at "rest".
            if (cut.block.size() == static_cast<size_t>(HEADER_BLOCK_MAX)) {
                // The reader learns that a block is full only when a further byte arrives. If the
                // stream ends exactly at the cap, the full block is therefore itself the closed
                // one, and no empty cut follows it.
                if (i == stream.size())
                    cut.closed = true;
                else
                    ++i;  // dropped
                break;
            }
        }
        cuts.push_back(cut);
        if (cut.closed) return cuts;
    }
}

// Both ends belong to the test that asked for the pair. The reader stays INVALID_SOCKET when any
// step of connecting fails, so testing that one member is enough.
struct Connection {
    SOCKET writer = INVALID_SOCKET;
    SOCKET reader = INVALID_SOCKET;
};

// A connected pair on 127.0.0.1 and a port the system chooses.
Connection Connect() {
    Connection pair;
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = inet_addr("127.0.0.1");
    address.sin_port = 0;
    int length = sizeof address;
    // The order matters: only after bind has the system picked a port, and getsockname writes it
    // back into address, which the connect below then uses.
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        closesocket(listener);
        return pair;
    }
    pair.writer = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // The system completes the connection in the listener's queue, so connect returns before
    // accept is called and one thread can do both.
    if (connect(pair.writer, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        pair.reader = accept(listener, nullptr, nullptr);
    closesocket(listener);
    return pair;
}

// Writes the stream in pieces of pieceSize bytes (all at once for 0), then closes.
std::thread WriteStream(SOCKET writer, std::string stream, size_t pieceSize) {
    // The thread outlives this call, so it owns its copy of the stream. It also closes the socket:
    // the caller must join it and leave the writer's end alone.
    return std::thread([writer, stream = std::move(stream), pieceSize] {
        // An empty stream sent at once makes step 0, which does no harm because the loop below
        // then never runs.
        size_t step = pieceSize == 0 ? stream.size() : pieceSize;
        for (size_t at = 0; at < stream.size(); at += step) {
            if (send(writer, stream.data() + at, static_cast<int>(std::min(step, stream.size() - at)), 0) ==
                SOCKET_ERROR)
                break;
            // at / step is the number of the piece, so after every 64th piece the reader gets a
            // chance to run and finds varying amounts waiting.
            if (pieceSize != 0 && (at / step) % 64 == 0) std::this_thread::yield();
        }
        // The close is what the reader sees as the end of the stream. Without it, ReadAllBlocks
        // would wait for more bytes for ever.
        closesocket(writer);
    });
}

std::vector<Cut> ReadAllBlocks(StreamReader& reader) {
    std::vector<Cut> cuts;
    std::string block;
    for (;;) {
        BlockEnd end = ReadHeaderBlock(reader, block);
        // The closing block is kept too, even when it is empty, because CutByteAtATime also
        // records it and the two lists are compared one to one.
        cuts.push_back({block, end == BLOCK_CLOSED});
        EXPECT_LE(block.size(), static_cast<size_t>(HEADER_BLOCK_MAX));
        if (end == BLOCK_CLOSED) return cuts;
    }
}

std::string Repeat(char c, size_t count) { return std::string(count, c); }

TEST(TransferStreamReader, CutsBlocksAsReadingByteByByteWould) {
    const int max = HEADER_BLOCK_MAX;
    struct Case {
        const char* name;
        std::string stream;
    };
    const Case cases[] = {
        {"batch of one file", "Version:3.0\nTotal:5\n\nType:file\nSize:5\nName:a.txt\nDirectory:/\n\n12345"},
        {"directories then a file",
         "Version:3.0\nTotal:2\n\nType:directory\nDirectory:P/\n\nType:directory\nDirectory:P/2010/"
         "\n\nType:file\nSize:2\nName:x\nDirectory:P\\2010\\\n\nab\n\nType:file\nSize:0\nName:e\nDirectory:/\n\n"},
        {"address stream", "Version:3.0\n\nType:ip\nSize:11\nFlags:0\n\n192.168.1.1\n\n"},
        {"only an opening header", "Version:3.0"},
        {"closes mid-block", "Version:3.0\nTotal:5\n\nType:fi"},
        {"empty stream", ""},
        {"runs of newlines", "\n\n\n\n\nA\n\n\n"},
        {"block of exactly the cap", Repeat('a', max) + "\n\nnext\n\n"},
        {"block one over the cap", Repeat('a', max + 1) + "\n\nnext"},
        {"cap reached on a newline, the second dropped", Repeat('a', max - 1) + "\n\nrest\n\n"},
        {"cap reached, a newline pair across the cut", Repeat('a', max - 1) + "b\n\nrest"},
        {"three caps and a remainder", Repeat('x', 3 * max + 100) + "\n\nType:file\n\n"},
        {"long block with lines",
         [] {
             // Each line carries the offset at which it starts, so bytes lost or repeated inside
             // the long block change its text.
             std::string s;
             while (s.size() < 45000) s += "Key:" + std::to_string(s.size()) + "\n";
             return s + "\n";
         }()},
        {"closes right at the cap", Repeat('c', max)},
    };
    // The same stream must give the same cuts however it arrives. Small pieces can part a newline
    // pair, or the cap and its dropped byte, between two receives, where the reader has to carry
    // its state over; 0 sends everything in one call.
    const size_t pieceSizes[] = {0, 1, 7, 1000};
    for (const auto& c : cases) {
        const std::vector<Cut> expected = CutByteAtATime(c.stream);
        for (size_t pieceSize : pieceSizes) {
            // Streams over 5000 bytes would need as many sends of a single byte, so they are left
            // to the other piece sizes.
            if (pieceSize == 1 && c.stream.size() > 5000) continue;
            Connection pair = Connect();
            ASSERT_NE(pair.reader, INVALID_SOCKET);
            std::thread writer = WriteStream(pair.writer, c.stream, pieceSize);
            // The receive buffer is an array inside StreamReader, so the object is put on the heap
            // rather than on the test's stack.
            auto reader = std::make_unique<StreamReader>();
            reader->socket = pair.reader;
            std::vector<Cut> cuts = ReadAllBlocks(*reader);
            // Joined only after reading: a long stream may not fit in the socket buffers, and the
            // writer would then wait for a reader that has not started.
            writer.join();
            closesocket(pair.reader);
            // BLOCK_CLOSED is returned for an orderly close and for a failed receive alike. The 0
            // here shows that it was the orderly close.
            EXPECT_EQ(reader->lastResult, 0) << c.name;
            // Must stop the test on a mismatch, since the loop below indexes both lists with the
            // same i.
            ASSERT_EQ(cuts.size(), expected.size()) << c.name << ", pieces of " << pieceSize;
            for (size_t i = 0; i < cuts.size(); ++i)
                EXPECT_TRUE(cuts[i] == expected[i]) << c.name << ", pieces of " << pieceSize << ", block " << i
                                                    << ": got " << cuts[i].block.size() << " bytes";
        }
    }
}

TEST(TransferStreamReader, ContentFollowsTheHeaderInTheSameSegment) {
    Connection pair = Connect();
    ASSERT_NE(pair.reader, INVALID_SOCKET);
    // This stream is short enough for the socket buffers to hold, so the writer can finish with
    // nobody reading yet. The first receive can then bring headers and content together, and
    // ReadContent has to begin with what ReadHeaderBlock read ahead.
    std::thread writer = WriteStream(
        pair.writer, "Version:3.0\nTotal:5\n\nType:file\nSize:5\nName:a.txt\nDirectory:/\n\n12345\n\nType:x\n\n", 0);
    writer.join();  // everything has arrived before the reader starts
    auto reader = std::make_unique<StreamReader>();
    reader->socket = pair.reader;
    std::string block;
    ASSERT_EQ(ReadHeaderBlock(*reader, block), BLOCK_COMPLETE);
    EXPECT_EQ(ParseOpeningHeader(block, false).total, 5);
    ASSERT_EQ(ReadHeaderBlock(*reader, block), BLOCK_COMPLETE);
    StreamRecord record = ParseRecord(block, false);
    EXPECT_EQ(record.name, "a.txt");
    char content[3];
    ASSERT_EQ(ReadContent(*reader, content, 3), 3);  // never more than asked
    EXPECT_EQ(std::string(content, 3), "123");
    ASSERT_EQ(ReadContent(*reader, content, 2), 2);
    EXPECT_EQ(std::string(content, 2), "45");
    // After the five content bytes the stream goes on with "\n\nType:x\n\n". The leading pair
    // forms a block of its own, holding one newline, so a record that follows content is reached
    // only with the second call.
    ASSERT_EQ(ReadHeaderBlock(*reader, block), BLOCK_COMPLETE);
    EXPECT_EQ(block, "\n");
    ASSERT_EQ(ReadHeaderBlock(*reader, block), BLOCK_COMPLETE);
    EXPECT_EQ(ParseRecord(block, false).type, "x");
    EXPECT_EQ(ReadContent(*reader, content, 3), 0);  // closed
    EXPECT_EQ(reader->lastResult, 0);
    closesocket(pair.reader);
}

TEST(TransferStreamReader, LargeContentArrivesWholeAndInOrder) {
    std::string content(3 * 1024 * 1024 + 17, '\0');
    // The values change with the position and run through 2048 places before they repeat, and
    // newlines occur among them. A misplaced piece, or content treated as header text, therefore
    // shows in the comparison.
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 7919) >> 3);
    Connection pair = Connect();
    ASSERT_NE(pair.reader, INVALID_SOCKET);
    std::thread writer =
        WriteStream(pair.writer, "Type:file\nSize:" + std::to_string(content.size()) + "\n\n" + content, 100000);
    auto reader = std::make_unique<StreamReader>();
    reader->socket = pair.reader;
    std::string block;
    ASSERT_EQ(ReadHeaderBlock(*reader, block), BLOCK_COMPLETE);
    int64_t size = ParseRecord(block, false).size;
    ASSERT_EQ(size, static_cast<int64_t>(content.size()));
    std::string received;
    std::vector<char> piece(HEADER_BLOCK_MAX);
    while (static_cast<int64_t>(received.size()) < size) {
        // Never asks for more than what is left of this file, because ReadContent would hand out
        // the bytes of a following record just as readily. The minimum is taken in 64 bits, before
        // the narrowing to int.
        int want = static_cast<int>(std::min<int64_t>(HEADER_BLOCK_MAX, size - static_cast<int64_t>(received.size())));
        // One call may give less than was wanted: the first can return just the bytes read ahead
        // with the header, later ones what a single receive brings.
        int got = ReadContent(*reader, piece.data(), want);
        // A close or an error must end the test here, since received would stop growing and the
        // loop would not finish.
        ASSERT_GT(got, 0);
        ASSERT_LE(got, want);
        received.append(piece.data(), static_cast<size_t>(got));
    }
    // Compared inside EXPECT_TRUE so that a failure does not print two strings of 3 MiB.
    EXPECT_TRUE(received == content);
    EXPECT_EQ(ReadContent(*reader, piece.data(), 10), 0);
    writer.join();
    closesocket(pair.reader);
}

TEST(TransferStreamReader, SendTextSendsTheWholeText) {
    Connection pair = Connect();
    ASSERT_NE(pair.reader, INVALID_SOCKET);
    const std::string text = "\n\nType:file\nSize:5\nName:a.txt\nDirectory:/\n\n" + std::string(2 * 1024 * 1024, 'z');
    // Sent from a thread of its own: 2 MiB can exceed what the socket buffers take, and send would
    // then wait for the receiving loop below.
    std::thread sender([&] {
        EXPECT_TRUE(SendText(pair.writer, text));
        // Ends the receiving loop, which runs until recv gives 0 or an error.
        closesocket(pair.writer);
    });
    std::string received;
    std::vector<char> buffer(65536);
    for (int got; (got = recv(pair.reader, buffer.data(), static_cast<int>(buffer.size()), 0)) > 0;)
        received.append(buffer.data(), static_cast<size_t>(got));
    sender.join();
    EXPECT_TRUE(received == text);
    closesocket(pair.reader);
}

TEST(TransferStreamReader, SendTextReportsABrokenConnection) {
    Connection pair = Connect();
    ASSERT_NE(pair.reader, INVALID_SOCKET);
    closesocket(pair.reader);
    // The peer is gone: the first sends may still be taken, but not for long.
    bool failed = false;
    // At most 100 sends of 64 KiB, about 6.5 MB, so a SendText that kept reporting success would
    // fail the test instead of looping for ever.
    for (int i = 0; i < 100 && !failed; ++i) failed = !SendText(pair.writer, std::string(65536, 'q'));
    EXPECT_TRUE(failed);
    closesocket(pair.writer);
}

}  // namespace
