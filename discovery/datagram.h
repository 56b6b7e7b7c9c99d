// The discovery datagram: 45 bytes of text, three fields of 15 characters (product,
// message, the sender's RunId with leading zeros), no terminator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr size_t DISCOVERY_DATAGRAM_BYTES = 45;
constexpr size_t DATAGRAM_FIELD_BYTES = 15;

// The datagram for message ("request" or "notify") and runId; empty when they do not
// fit its fields.
std::string FormatDiscoveryDatagram(const char* message, int32_t runId);

struct DiscoveryReading {
    std::string product;  // trimmed, at most 15 characters
    std::string message;  // trimmed, at most 15 characters
    int32_t id = 0;       // 0 when the field holds no number, or one beyond 32 bits
};

// Reads the first 45 bytes at most, up to a zero byte.
DiscoveryReading ReadDiscoveryDatagram(const char* bytes, size_t length);

// True when the reading comes from another instance of this program: a positive id that
// is not runId, and the product spelled exactly.
bool IsPeerDatagram(const DiscoveryReading& reading, int32_t runId);
