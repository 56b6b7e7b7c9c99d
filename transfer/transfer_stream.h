// The transfer stream on TCP port 2904: text headers with raw file content between
// them. The writer's pieces, the reader's cutting of the stream into header blocks, and
// the parsing of blocks into fields.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/windef.h"
#include "platform/winsock.h"
#include "transfer/stream_floor.h"

constexpr int TRANSFER_PORT = 2904;
constexpr int HEADER_BLOCK_MAX = 20480;  // bytes stored of one header block
constexpr char STREAM_VERSION[] = "3.0";

// Sends the whole text; false when the connection failed.
bool SendText(SOCKET s, const std::string& text);

// The writer's byte sequences.
std::string BatchOpeningHeader(int64_t total);
std::string AddressOpeningHeader();
std::string DirectoryRecord(const std::string& directoryUtf8);
// Everything up to the content: "\n\nType:file\nSize:...\nName:...\nDirectory:...\n\n".
std::string FileRecordHeader(int64_t size, const std::string& nameUtf8, const std::string& directoryUtf8);
std::string AddressRecord(const std::string& address, bool overwrite);

// The reader: reads ahead into a buffer, and gives every byte to the same header block
// or content as reading one byte at a time would.
struct StreamReader {
    SOCKET socket = INVALID_SOCKET;
    char buffer[256 * 1024];
    int start = 0;
    int end = 0;
    int lastResult = 1;  // of the last receive: >0 bytes, 0 closed, SOCKET_ERROR failed
    // While set, every receive that refills the buffer must deliver by this tick count
    // (GetTickCount), else it fails: a peer cannot stretch a header out byte by byte.
    bool hasDeadline = false;
    DWORD deadline = 0;
    // Once started, every receive keeps to the floor under a running stream.
    StreamFloor floor;
};

enum BlockEnd { BLOCK_COMPLETE, BLOCK_FULL, BLOCK_CLOSED };
// The cutting of ReadHeaderBlock over the bytes at hand, with no receive: appends to
// block what belongs to it and returns how many of the size bytes it took. done is set
// when the block ended (end then says how: BLOCK_COMPLETE or BLOCK_FULL); otherwise
// every byte was taken and the block goes on with the next bytes. afterNewline carries
// over between calls for one block (false at its start).
size_t CutHeaderBlock(const char* data, size_t size, std::string& block, bool& afterNewline, BlockEnd& end, bool& done);
// Reads one header block: up to the second newline in a row (not stored; the first is),
// or HEADER_BLOCK_MAX stored bytes (the next byte is dropped), or the end of the
// connection. Returns how it ended; reader.lastResult tells the last receive.
BlockEnd ReadHeaderBlock(StreamReader& reader, std::string& block);
// Up to max content bytes: first what is buffered, else one receive. Returns the bytes
// given, 0 when the connection closed, SOCKET_ERROR when it failed.
int ReadContent(StreamReader& reader, char* out, int max);
// Bytes already read ahead, not yet given.
inline int BufferedBytes(const StreamReader& reader) { return reader.end - reader.start; }
// With nothing read ahead: max content bytes in one receive that waits for all of them
// (fewer only when the connection ended, failed or fell silent), copied by the system
// alone, never by the program. Results as ReadContent's; SOCKET_ERROR, with nothing
// received, while bytes are read ahead; SOCKET_ERROR with WSAEFAULT when out could not
// take the bytes, which then stay on the connection (reader.lastResult unchanged).
int ReceiveContentWhole(StreamReader& reader, char* out, int max);

// Parsed fields. A record's: Type, Size, Name, Directory, Flags; the opening header's:
// Version, Total. Missing fields keep their defaults.
struct OpeningHeader {
    std::string version;
    int64_t total = 0;
    // The header has a Total line: a batch's has, an address stream's has not.
    bool hasTotal = false;
};
struct StreamRecord {
    std::string type;
    int64_t size = 0;
    std::string name;       // as on the wire (UTF-8)
    std::string directory;  // as on the wire (UTF-8)
    int32_t flags = 0;
};
// closedEnd: the block ended with the connection, so an unterminated last line counts.
OpeningHeader ParseOpeningHeader(const std::string& block, bool closedEnd);
StreamRecord ParseRecord(const std::string& block, bool closedEnd);
// Reads a decimal the way strtoll does: leading white space, sign, digits; none gives 0.
int64_t ParseDecimal64(std::string_view text);
// An address that an address record may put in the "Recepient IP:" box: 1 to 15
// characters of what an IPv4 address or a host name holds (letters, digits, ".", "-").
bool IsAcceptableAddress(const std::string& text);
