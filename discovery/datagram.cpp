#include "discovery/datagram.h"

#include <cstdio>
#include <cstring>

#include "core/text_helpers.h"

namespace {

constexpr const char* PRODUCT_NAME = "PelicanCourier";

bool IsWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// As atoi reads a number: leading white space, an optional sign, the digits up to the
// first other character; no digits give 0. The field has at most 15 characters, so the
// value always fits 64 bits; one beyond 32 bits reads as 0, which no instance sends.
int32_t IdValueOf(const std::string& field) {
    size_t i = 0;
    while (i < field.size() && IsWhiteSpace(field[i])) ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
    int64_t value = 0;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) value = value * 10 + (field[i] - '0');
    if (negative) value = -value;
    if (value > INT32_MAX || value < INT32_MIN) return 0;
    return int32_t(value);
}

}  // namespace

std::string FormatDiscoveryDatagram(const char* message, int32_t runId) {
    if (message == nullptr || std::strlen(message) > DATAGRAM_FIELD_BYTES || runId <= 0) return std::string();
    char text[DISCOVERY_DATAGRAM_BYTES + 3];
    int length = std::snprintf(text, sizeof text, "%15s%15s%015d", PRODUCT_NAME, message, int(runId));
    if (length != int(DISCOVERY_DATAGRAM_BYTES)) return std::string();
    return std::string(text, size_t(length));
}

DiscoveryReading ReadDiscoveryDatagram(const char* bytes, size_t length) {
    if (bytes == nullptr) length = 0;
    if (length > DISCOVERY_DATAGRAM_BYTES) length = DISCOVERY_DATAGRAM_BYTES;
    const void* zero = length > 0 ? std::memchr(bytes, '\0', length) : nullptr;
    if (zero != nullptr) length = size_t(static_cast<const char*>(zero) - bytes);
    std::string text = length > 0 ? std::string(bytes, length) : std::string();
    DiscoveryReading reading;
    reading.product = TrimSpaces(SubString(text, 0, int(DATAGRAM_FIELD_BYTES)));
    reading.message = TrimSpaces(SubString(text, int(DATAGRAM_FIELD_BYTES), int(DATAGRAM_FIELD_BYTES)));
    reading.id = IdValueOf(SubString(text, int(2 * DATAGRAM_FIELD_BYTES), int(DATAGRAM_FIELD_BYTES)));
    return reading;
}

bool IsPeerDatagram(const DiscoveryReading& reading, int32_t runId) {
    return reading.id > 0 && reading.id != runId && reading.product == PRODUCT_NAME;
}
