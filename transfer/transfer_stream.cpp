// The transfer stream: the writers' byte sequences, the reader's cutting of the stream
// into header blocks and content, and the parsing of header blocks.
#include "transfer/transfer_stream.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/settings.h"
#include "platform/winbase.h"

bool SendText(SOCKET s, const std::string& text) {
    // The layer's send carries out the whole text or fails.
    return send(s, text.data(), static_cast<int>(text.size()), 0) != SOCKET_ERROR;
}

std::string BatchOpeningHeader(int64_t total) {
    return std::string("Version:") + STREAM_VERSION + "\nTotal:" + std::to_string(total);
}

std::string AddressOpeningHeader() { return std::string("Version:") + STREAM_VERSION; }

std::string DirectoryRecord(const std::string& directoryUtf8) {
    // No newline after the value: the next record's "\n\n" ends the line.
    return "\n\nType:directory\nDirectory:" + directoryUtf8;
}

std::string FileRecordHeader(int64_t size, const std::string& nameUtf8, const std::string& directoryUtf8) {
    return "\n\nType:file\nSize:" + std::to_string(size) + "\nName:" + nameUtf8 + "\nDirectory:" + directoryUtf8 +
           "\n\n";
}

std::string AddressRecord(const std::string& address, bool overwrite) {
    return "\n\nType:ip\nSize:" + std::to_string(address.size()) + "\nFlags:" + (overwrite ? "1" : "0") + "\n\n" +
           address + "\n\n";
}

namespace {

// Refills an empty buffer with one receive, taking whatever has arrived.
bool Refill(StreamReader& reader) {
    if (reader.hasDeadline) {
        int32_t left = int32_t(reader.deadline - GetTickCount());
        if (left <= 0) {
            reader.lastResult = SOCKET_ERROR;
            reader.start = reader.end = 0;
            return false;
        }
        DWORD timeout = DWORD(left);
        setsockopt(reader.socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    }
    int got = ReceiveWithinFloor(reader.socket, reader.floor, reader.buffer, static_cast<int>(sizeof reader.buffer), 0);
    reader.lastResult = got;
    reader.start = 0;
    reader.end = got > 0 ? got : 0;
    return got > 0;
}

}  // namespace

// The block is cut exactly as reading one byte at a time would cut it: a newline right
// after a stored newline ends the block (and is not stored); a full block drops the
// byte that follows. Whole lines of the bytes at hand are taken at once.
size_t CutHeaderBlock(const char* data, size_t size, std::string& block, bool& afterNewline, BlockEnd& end,
                      bool& done) {
    constexpr size_t MAX = static_cast<size_t>(HEADER_BLOCK_MAX);
    done = false;
    size_t p = 0;
    while (p < size) {
        if (block.size() >= MAX) {
            end = BLOCK_FULL;  // the byte after a full block is consumed and dropped
            done = true;
            return p + 1;
        }
        if (afterNewline && data[p] == '\n') {
            end = BLOCK_COMPLETE;  // the second newline, not stored
            done = true;
            return p + 1;
        }
        size_t available = std::min(size - p, MAX - block.size());
        const void* newline = std::memchr(data + p, '\n', available);
        size_t taken = newline == nullptr ? available : static_cast<const char*>(newline) - (data + p) + 1;
        block.append(data + p, taken);
        p += taken;
        afterNewline = newline != nullptr;
    }
    return p;
}

BlockEnd ReadHeaderBlock(StreamReader& reader, std::string& block) {
    block.clear();
    bool afterNewline = false;
    for (;;) {
        if (reader.start == reader.end && !Refill(reader)) return BLOCK_CLOSED;
        BlockEnd end = BLOCK_COMPLETE;
        bool done = false;
        reader.start += static_cast<int>(CutHeaderBlock(reader.buffer + reader.start,
                                                        static_cast<size_t>(reader.end - reader.start), block,
                                                        afterNewline, end, done));
        if (done) return end;
    }
}

int ReadContent(StreamReader& reader, char* out, int max) {
    if (max <= 0) return 0;
    if (reader.start < reader.end) {
        int given = std::min(max, reader.end - reader.start);
        std::memcpy(out, reader.buffer + reader.start, static_cast<size_t>(given));
        reader.start += given;
        return given;
    }
    int got = ReceiveWithinFloor(reader.socket, reader.floor, out, max, 0);
    reader.lastResult = got;
    return got;
}

int ReceiveContentWhole(StreamReader& reader, char* out, int max) {
    // out may be a file's mapped storage, which only the system may fill: bytes read
    // ahead are never copied into it here.
    if (max <= 0 || reader.start < reader.end) return SOCKET_ERROR;
    int got = ReceiveWithinFloor(reader.socket, reader.floor, out, max, MSG_WAITALL);
    // Bytes the storage refused stay on the connection, which is as whole as before.
    if (got != SOCKET_ERROR || WSAGetLastError() != WSAEFAULT) reader.lastResult = got;
    return got;
}

int64_t ParseDecimal64(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Accumulated as a negative number, whose range reaches INT64_MIN; saturating.
    constexpr int64_t lowest = std::numeric_limits<int64_t>::min();
    int64_t value = 0;
    bool saturated = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        int digit = text[i] - '0';
        if (value < (lowest + digit) / 10) {
            saturated = true;
            value = lowest;
        } else if (!saturated) {
            value = value * 10 - digit;
        }
    }
    if (negative) return value;
    if (saturated || value == lowest) return std::numeric_limits<int64_t>::max();
    return -value;
}

namespace {

// Calls field(key, value) for every line of the block, following the reading rules:
// a key up to the colon, a value up to the newline, parsing ending at a line whose
// colon or newline is missing or stands at the line's start.
// The key and value are views into the block: nothing is copied but the values that
// are kept.
template <typename Field>
void ForEachField(const std::string& block, bool closedEnd, Field field) {
    std::string_view text(block);
    size_t length = text.size();
    size_t p = 0;
    while (p < length) {
        size_t newline = text.find('\n', p);
        size_t colon = text.find(':', p);
        // At the end of the connection a last line without its newline still counts
        // (a batch of only empty folders ends with such a Directory line).
        if (newline == std::string_view::npos && closedEnd) newline = length;
        if (newline == std::string_view::npos || colon == std::string_view::npos || newline == p || colon == p) return;
        std::string_view key = text.substr(p, colon - p);
        std::string_view value = colon < newline ? text.substr(colon + 1, newline - colon - 1) : std::string_view();
        field(key, value);
        p = newline + 1;
    }
}

int32_t Saturated32(int64_t value) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

OpeningHeader ParseOpeningHeader(const std::string& block, bool closedEnd) {
    OpeningHeader header;
    ForEachField(block, closedEnd, [&](std::string_view key, std::string_view value) {
        if (key == "Version")
            header.version = value;
        else if (key == "Total") {
            header.total = ParseDecimal64(value);
            header.hasTotal = true;
        }
    });
    return header;
}

StreamRecord ParseRecord(const std::string& block, bool closedEnd) {
    StreamRecord record;
    ForEachField(block, closedEnd, [&](std::string_view key, std::string_view value) {
        if (key == "Type")
            record.type = value;
        else if (key == "Size")
            record.size = ParseDecimal64(value);
        else if (key == "Name")
            record.name = value;
        else if (key == "Directory")
            record.directory = value;
        else if (key == "Flags")
            record.flags = Saturated32(ParseDecimal64(value));
    });
    return record;
}

bool IsAcceptableAddress(const std::string& text) {
    if (text.empty() || text.size() > size_t(ADDRESS_MAX_CHARACTERS)) return false;
    for (char c : text) {
        bool allowed =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
        if (!allowed) return false;
    }
    return true;
}
