// The transfer stream: the writers' byte sequences, the reader's cutting of the stream
// into header blocks and content, and the parsing of header blocks.
#include "transfer/transfer_stream.h"

#include <algorithm>
#include <cstring>
#include <limits>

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
    int got = recv(reader.socket, reader.buffer, static_cast<int>(sizeof reader.buffer), 0);
    reader.lastResult = got;
    reader.start = 0;
    reader.end = got > 0 ? got : 0;
    return got > 0;
}

}  // namespace

// The block is cut exactly as reading one byte at a time would cut it: a newline right
// after a stored newline ends the block (and is not stored); a full block drops the
// byte that follows. Whole runs of buffered bytes are taken at once.
BlockEnd ReadHeaderBlock(StreamReader& reader, std::string& block) {
    block.clear();
    bool afterNewline = false;
    for (;;) {
        if (reader.start == reader.end && !Refill(reader)) return BLOCK_CLOSED;
        if (block.size() == static_cast<size_t>(HEADER_BLOCK_MAX)) {
            ++reader.start;  // the byte after a full block is consumed and dropped
            return BLOCK_FULL;
        }
        const char* data = reader.buffer + reader.start;
        int available = std::min(reader.end - reader.start, HEADER_BLOCK_MAX - static_cast<int>(block.size()));
        if (afterNewline && data[0] == '\n') {
            ++reader.start;
            return BLOCK_COMPLETE;
        }
        // Store up to and including the first newline that is followed by another (or
        // by the end of what is at hand, which the next round looks at).
        int taken = 0;
        bool ended = false;
        while (taken < available) {
            const void* newline = std::memchr(data + taken, '\n', static_cast<size_t>(available - taken));
            if (newline == nullptr) {
                taken = available;
                afterNewline = false;
                break;
            }
            taken = static_cast<int>(static_cast<const char*>(newline) - data) + 1;
            afterNewline = true;
            if (taken < available && data[taken] == '\n') {
                ended = true;
                break;
            }
        }
        block.append(data, static_cast<size_t>(taken));
        reader.start += taken;
        if (ended) {
            ++reader.start;  // the second newline
            return BLOCK_COMPLETE;
        }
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
    int got = recv(reader.socket, out, max, 0);
    reader.lastResult = got;
    return got;
}

int64_t ParseDecimal64(const std::string& text) {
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
template <typename Field>
void ForEachField(const std::string& block, bool closedEnd, Field field) {
    size_t length = block.size();
    size_t p = 0;
    while (p < length) {
        size_t newline = block.find('\n', p);
        size_t colon = block.find(':', p);
        // At the end of the connection a last line without its newline still counts
        // (a batch of only empty folders ends with such a Directory line).
        if (newline == std::string::npos && closedEnd) newline = length;
        if (newline == std::string::npos || colon == std::string::npos || newline == p || colon == p) return;
        std::string key = block.substr(p, colon - p);
        std::string value = colon < newline ? block.substr(colon + 1, newline - colon - 1) : std::string();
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
    ForEachField(block, closedEnd, [&](const std::string& key, const std::string& value) {
        if (key == "Version")
            header.version = value;
        else if (key == "Total")
            header.total = ParseDecimal64(value);
    });
    return header;
}

StreamRecord ParseRecord(const std::string& block, bool closedEnd) {
    StreamRecord record;
    ForEachField(block, closedEnd, [&](const std::string& key, const std::string& value) {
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
