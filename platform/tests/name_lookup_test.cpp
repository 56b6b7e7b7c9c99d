// gethostbyname over getaddrinfo: one IPv4 address, per thread, and the fault hook; the
// reverse look-up of an address's host name.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "platform/testing.h"
#include "platform/winsock.h"

namespace {

// Checks forward and reverse name look-ups on numeric and loopback addresses, so no DNS server is
// needed. Results are turned into dotted text by copying the first entry of the address list into
// an in_addr, which lets the tests compare strings. The fault hook is shared by the whole process
// and no fixture resets it here, so a test that sets it must put null back before it ends.
std::string FirstAddress(const hostent* found) {
    in_addr address{};
    std::memcpy(&address, found->h_addr_list[0], sizeof address);
    char text[16];
    return inet_ntoa_r(address, text);
}

TEST(NameLookup, ADottedAddressGivesItselfAndEachThreadKeepsItsOwnRecord) {
    hostent* found = gethostbyname("127.0.0.1");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->h_addrtype, AF_INET);
    EXPECT_EQ(found->h_length, 4);
    EXPECT_EQ(FirstAddress(found), "127.0.0.1");
    EXPECT_EQ(found->h_addr_list[1], nullptr);
    EXPECT_STREQ(found->h_name, "127.0.0.1");

    std::thread other([] {
        hostent* theirs = gethostbyname("10.1.2.3");
        ASSERT_NE(theirs, nullptr);
        EXPECT_EQ(FirstAddress(theirs), "10.1.2.3");
    });
    other.join();
    EXPECT_EQ(FirstAddress(found), "127.0.0.1") << "another thread's look-up leaves this one's record alone";
}

TEST(NameLookup, AnEmptyNameOrAFaultFindsNothing) {
    EXPECT_EQ(gethostbyname(""), nullptr);
    EXPECT_EQ(WSAGetLastError(), WSAHOST_NOT_FOUND);
    EXPECT_EQ(gethostbyname(nullptr), nullptr);
    // Only the resolve call fails, so an address that needs no server is refused as well.
    platform_testing::SetFaultHook(
        [](platform_testing::PlatformCall call) { return call == platform_testing::CALL_RESOLVE ? 1 : 0; });
    EXPECT_EQ(gethostbyname("127.0.0.1"), nullptr);
    EXPECT_EQ(WSAGetLastError(), WSAHOST_NOT_FOUND);
    platform_testing::SetFaultHook(nullptr);
}

// The loopback address has its name in every system's hosts file.
TEST(NameLookup, AnAddressGivesTheResolversHostNameCutToTheRoom) {
    in_addr loopback{};
    loopback.s_addr = inet_addr("127.0.0.1");
    char name[64];
    ASSERT_EQ(LookUpHostName(loopback, name, sizeof name), 0);
    EXPECT_STREQ(name, "localhost");
    // The room includes the terminator: four bytes hold "loc" and the zero, and a cut name still
    // counts as success.
    char small[4];
    ASSERT_EQ(LookUpHostName(loopback, small, sizeof small), 0);
    EXPECT_STREQ(small, "loc");

    platform_testing::SetFaultHook(
        [](platform_testing::PlatformCall call) { return call == platform_testing::CALL_RESOLVE ? 1 : 0; });
    EXPECT_EQ(LookUpHostName(loopback, name, sizeof name), WSAHOST_NOT_FOUND);
    EXPECT_EQ(WSAGetLastError(), WSAHOST_NOT_FOUND);
    platform_testing::SetFaultHook(nullptr);
}

}  // namespace
