// Feeds the discovery receiver's reading of a datagram with any bytes: whatever arrives
// on port 2904 of the group, the reading stays inside its caps and never reads past
// what it was given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "discovery/datagram.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly the given size, so that a read beyond it is caught.
    std::vector<char> bytes(data, data + size);
    DiscoveryReading reading = ReadDiscoveryDatagram(bytes.empty() ? nullptr : bytes.data(), bytes.size());
    if (reading.product.size() > DATAGRAM_FIELD_BYTES || reading.message.size() > DATAGRAM_FIELD_BYTES) std::abort();
    if (reading.product.find('\0') != std::string::npos || reading.message.find('\0') != std::string::npos)
        std::abort();
    if (IsPeerDatagram(reading, 815) && (reading.id <= 0 || reading.id == 815)) std::abort();
    return 0;
}
