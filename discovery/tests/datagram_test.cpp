// The discovery datagram as it goes out, and as a receiver reads what comes in.
#include <gtest/gtest.h>

#include <string>

#include "discovery/datagram.h"

namespace {

// Pins the bytes of an outgoing discovery datagram and what the reading makes of well-formed, odd
// and cut-off ones. The text is three fields of 15 bytes: product and message padded with spaces
// on the left, the id with zeros. A message longer than its field gives an empty text instead of a
// truncated one. The reading is then put to IsPeerDatagram with a fixed own id.
TEST(DiscoveryDatagram, IsFortyFiveBytesOfThreeRightAlignedFields) {
    EXPECT_EQ(FormatDiscoveryDatagram("notify", 815), " PelicanCourier         notify000000000000815");
    EXPECT_EQ(FormatDiscoveryDatagram("request", 10000000), " PelicanCourier        request000000010000000");
    EXPECT_EQ(FormatDiscoveryDatagram("a message far too long", 815), "");
}

// Pads product and message but takes the id as given, so cases can make it short, long or
// malformed. Neither padded text may exceed 15 characters: the unsigned subtraction would wrap
// round to a huge count.
std::string Datagram(const std::string& product, const std::string& message, const std::string& id) {
    return std::string(15 - product.size(), ' ') + product + std::string(15 - message.size(), ' ') + message + id;
}

// For the case with at = 26: "no ify" starts at byte 24, so the zero replaces its space. The
// message reads "no", and the id behind it is lost and reads 0.
std::string WithZeroAt(std::string bytes, size_t at) {
    bytes[at] = '\0';
    return bytes;
}

TEST(DiscoveryDatagram, ReadsTheFieldsAndTellsAPeerFromTheRest) {
    const int32_t OWN_RUN_ID = 815;
    struct Case {
        const char* title;
        std::string bytes;
        const char* product;
        const char* message;
        int32_t id;
        // True needs the product in its exact case and an id above zero other than OWN_RUN_ID.
        bool fromPeer;
    } cases[] = {
        {"a peer's notify", Datagram("PelicanCourier", "notify", "000000000004242"), "PelicanCourier", "notify", 4242,
         true},
        {"this instance's own", Datagram("PelicanCourier", "notify", "000000000000815"), "PelicanCourier", "notify",
         815, false},
        {"an id of zeros", Datagram("PelicanCourier", "request", "000000000000000"), "PelicanCourier", "request", 0,
         false},
        {"a minus sign", Datagram("PelicanCourier", "request", "-00000000004242"), "PelicanCourier", "request", -4242,
         false},
        {"a plus sign and leading white space", Datagram("PelicanCourier", "request", "  \t+000004242xy"),
         "PelicanCourier", "request", 4242, true},
        {"the product in small letters", Datagram("pelicancourier", "notify", "000000000004242"), "pelicancourier",
         "notify", 4242, false},
        {"the message in capitals is still a peer's", Datagram("PelicanCourier", "NOTIFY", "000000000004242"),
         "PelicanCourier", "NOTIFY", 4242, true},
        {"thirty bytes: no id", Datagram("PelicanCourier", "notify", ""), "PelicanCourier", "notify", 0, false},
        {"fewer than thirty", " PelicanCourier   not", "PelicanCourier", "not", 0, false},
        {"a zero byte ends the text",
         Datagram("PelicanCourier", "notify", "0000") + std::string(1, '\0') + "0004242xxxx", "PelicanCourier",
         "notify", 0, false},
        {"a zero byte inside the message", WithZeroAt(Datagram("PelicanCourier", "no ify", "000000000004242"), 26),
         "PelicanCourier", "no", 0, false},
        {"beyond 45 bytes nothing counts", Datagram("PelicanCourier", "notify", "000000000004242") + "999999",
         "PelicanCourier", "notify", 4242, true},
        {"an id beyond 32 bits", Datagram("PelicanCourier", "notify", "999999999999999"), "PelicanCourier", "notify", 0,
         false},
        {"nothing at all", "", "", "", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // The length goes along because some cases hold zero bytes, which must reach the reading
        // as data.
        DiscoveryReading reading = ReadDiscoveryDatagram(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(reading.product, c.product);
        EXPECT_EQ(reading.message, c.message);
        EXPECT_EQ(reading.id, c.id);
        EXPECT_EQ(IsPeerDatagram(reading, OWN_RUN_ID), c.fromPeer);
    }
}

}  // namespace
