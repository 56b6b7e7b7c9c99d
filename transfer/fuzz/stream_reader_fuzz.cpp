// Fuzz target for the stream reader: the cutting of bytes into header blocks, the
// parsing of blocks into fields, and the rules that turn a record into a place under
// the store path. Pure functions only: no socket, no disk.
//
// The input is a stream as a peer would send it. Its first byte chooses how the bytes
// arrive (the sizes of the pieces that receives would deliver); the blocks cut from
// those pieces must be the ones that a byte-at-a-time cutter written here from the
// reading rule gives, and every value must obey the store-path rules.
//
// By hand, for longer than the short run of the checks (from a build of this target
// with clang's -fsanitize=fuzzer,address,undefined):
//   stream_reader_fuzz -max_len=30000 -max_total_time=3600 NEW_CORPUS transfer/fuzz/corpus/stream_reader
// -max_len above the 20480 bytes of a header block reaches the cutting of full blocks.
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "transfer/stored_path.h"
#include "transfer/transfer_stream.h"

namespace {

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "stream reader fuzz: %s\n", what);
        std::abort();
    }
}

struct Cut {
    std::string block;
    BlockEnd end;
};

// The reading rule, one byte at a time.
std::vector<Cut> CutByteByByte(const uint8_t* data, size_t size) {
    std::vector<Cut> cuts;
    size_t p = 0;
    while (p < size) {
        Cut cut{std::string(), BLOCK_CLOSED};
        int newlines = 0;
        while (p < size) {
            char c = char(data[p++]);
            if (cut.block.size() == size_t(HEADER_BLOCK_MAX)) {
                cut.end = BLOCK_FULL;
                break;
            }
            newlines = c == '\n' ? newlines + 1 : 0;
            if (newlines == 2) {
                cut.end = BLOCK_COMPLETE;
                break;
            }
            cut.block += c;
        }
        cuts.push_back(cut);
    }
    return cuts;
}

// The reader's cutting, over pieces whose sizes come from the seed.
std::vector<Cut> CutInPieces(const uint8_t* data, size_t size, uint8_t seed) {
    std::vector<Cut> cuts;
    uint32_t state = seed * 2654435761u + 1;
    size_t p = 0;
    Cut cut{std::string(), BLOCK_CLOSED};
    bool afterNewline = false;
    while (p < size) {
        state = state * 1103515245u + 12345u;
        size_t piece = seed == 0 ? size - p : 1 + (state >> 16) % (seed % 64 + 1);
        size_t end = std::min(size, p + piece);
        while (p < end) {
            bool done = false;
            size_t taken = CutHeaderBlock(reinterpret_cast<const char*>(data) + p, end - p, cut.block, afterNewline,
                                          cut.end, done);
            Check(taken > 0 && taken <= end - p, "a cut takes at least one and at most the bytes at hand");
            p += taken;
            if (done) {
                cuts.push_back(cut);
                cut = Cut{std::string(), BLOCK_CLOSED};
                afterNewline = false;
            }
        }
    }
    if (!cut.block.empty() || (cuts.empty() && size > 0) || afterNewline) cuts.push_back(cut);
    return cuts;
}

void CheckDecimal(const std::string& value) {
    if (value.find('\0') != std::string::npos) return;
    errno = 0;
    long long expected = std::strtoll(value.c_str(), nullptr, 10);
    Check(ParseDecimal64(value) == expected, "decimals read as strtoll reads them");
}

void CheckStorePath(const StreamRecord& record) {
    std::vector<std::string> components;
    if (DirectoryComponents(record.directory, components)) {
        Check(record.directory.size() <= WIRE_TEXT_MAX, "an accepted directory fits its field");
        for (const std::string& component : components) {
            Check(!component.empty() && component != "." && component != "..", "no component leaves the folder");
            Check(component.find_first_of(std::string("/\\\0", 3)) == std::string::npos,
                  "components hold no separator");
        }
    }
    bool nameAccepted = IsAcceptableName(record.name);
    if (nameAccepted) {
        Check(record.name != "." && record.name != ".." && !record.name.empty(), "a name names a file");
        Check(record.name.find_first_of(std::string("/\0", 2)) == std::string::npos, "a name holds no slash or NUL");
    }
    const std::string store = "/store";
    std::string path = JoinStorePath(store, components, components.size(), nameAccepted ? record.name : std::string());
    if (!path.empty()) {
        Check(path.compare(0, store.size(), store) == 0, "a stored path starts with the store path");
        Check(path.find("/../") == std::string::npos && path.find("/./") == std::string::npos,
              "a stored path holds no . or .. component");
        Check(path.find("//") == std::string::npos, "a stored path holds no empty component");
    }
    if (IsAcceptableAddress(record.name)) {
        Check(!record.name.empty() && record.name.size() <= 15, "an address has 1 to 15 characters");
        for (char c : record.name)
            Check(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-', "address characters");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    uint8_t seed = data[0];
    ++data;
    --size;
    std::vector<Cut> expected = CutByteByByte(data, size);
    std::vector<Cut> cuts = CutInPieces(data, size, seed);
    Check(cuts.size() == expected.size(), "as many blocks as byte by byte");
    for (size_t i = 0; i < cuts.size() && i < expected.size(); ++i) {
        Check(cuts[i].block == expected[i].block, "the same block as byte by byte");
        Check(cuts[i].end == expected[i].end, "the block ends the same way as byte by byte");
    }
    for (size_t i = 0; i < cuts.size(); ++i) {
        const std::string& block = cuts[i].block;
        Check(block.size() <= size_t(HEADER_BLOCK_MAX), "a block holds at most its maximum");
        bool closedEnd = cuts[i].end == BLOCK_CLOSED;
        OpeningHeader header = ParseOpeningHeader(block, closedEnd);
        Check(header.version.size() <= block.size(), "the version comes from the block");
        StreamRecord record = ParseRecord(block, closedEnd);
        Check(record.type.size() + record.name.size() + record.directory.size() <= 3 * block.size(),
              "values come from the block");
        CheckDecimal(record.type);
        CheckDecimal(record.name);
        CheckStorePath(record);
    }
    return 0;
}
