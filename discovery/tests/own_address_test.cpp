// The own address, over adapter trees and adapter lists of the test's own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "discovery/own_address.h"
#include "discovery/tests/support/discovery_fixture.h"
#include "platform/testing.h"

using namespace discovery_test;
using platform_testing::TestAdapter;

namespace {

// Each entry goes into the case's adapter tree as WIRELESS. The address comes from the adapter
// list, so a case ties the two together by name: "WLAN0" here must find "wlan0" there.
struct Wireless {
    const char* name;  // as the NDIS layer names it
};

// The order of adapters matters, since it decides which of several usable ones is expected. With
// found false, address is not compared.
struct Case {
    const char* title;
    std::vector<Wireless> wireless;
    std::vector<TestAdapter> adapters;
    bool found;
    const wchar_t* address;
};

TestAdapter Loopback() { return TestAdapter{"lo", {"127.0.0.1"}, true, true}; }
TestAdapter Up(const char* name, std::vector<std::string> addresses) {
    return TestAdapter{name, addresses, true, false};
}
TestAdapter Down(const char* name, std::vector<std::string> addresses) {
    return TestAdapter{name, addresses, false, false};
}

TEST(GetOwnWirelessAddress, TakesTheWirelessAddressElseAWiredOne) {
    const Case cases[] = {
        {"no adapter but loopback", {}, {Loopback()}, false, L""},
        {"a name differing in case", {{"WLAN0"}}, {Loopback(), Up("wlan0", {"192.168.1.7"})}, true, L"192.168.1.7"},
        {"two wireless adapters, the second with the address",
         {{"wlan0"}, {"wlan1"}},
         {Loopback(), Up("wlan0", {}), Up("wlan1", {"192.168.2.9"})},
         true,
         L"192.168.2.9"},
        {"two wireless adapters, both with addresses: the first",
         {{"wlan0"}, {"wlan1"}},
         {Up("wlan0", {"192.168.2.8"}), Up("wlan1", {"192.168.2.9"})},
         true,
         L"192.168.2.8"},
        {"a wireless adapter without an address", {{"wlan0"}}, {Loopback(), Up("wlan0", {})}, false, L""},
        {"seven characters are enough", {{"wlan0"}}, {Up("wlan0", {"1.2.3.4"})}, true, L"1.2.3.4"},
        {"only the first address counts", {{"wlan0"}}, {Up("wlan0", {"1.2.3", "192.168.1.8"})}, false, L""},
        {"a second address is ignored", {{"wlan0"}}, {Up("wlan0", {"10.0.0.7", "192.168.1.8"})}, true, L"10.0.0.7"},
        {"a machine on a wire: the first adapter that is up",
         {},
         {Loopback(), Down("eth1", {"10.0.0.9"}), Up("eth0", {"10.0.0.5"}), Up("eth2", {"10.0.0.6"})},
         true,
         L"10.0.0.5"},
        {"wireless comes before a wire",
         {{"wlan0"}},
         {Loopback(), Up("eth0", {"10.0.0.5"}), Down("wlan0", {"192.168.1.7"})},
         true,
         L"192.168.1.7"},
        {"a wire when the wireless adapter has no address",
         {{"wlan0"}},
         {Up("wlan0", {}), Up("eth0", {"10.0.0.5"})},
         true,
         L"10.0.0.5"},
        {"loopback is never taken, whatever its address",
         {},
         {TestAdapter{"lo", {"127.0.0.1"}, true, true}, TestAdapter{"lo2", {"10.9.9.9"}, true, true}},
         false,
         L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        AdapterTree tree;
        int index = 1;
        // Every listed adapter gets a WIRED entry, even one that is also wireless, and index runs
        // on through both loops so no two entries share a number. In "wireless comes before a
        // wire" lo, eth0 and wlan0 get 1 to 3, then wlan0 gets 4 as WIRELESS.
        for (const TestAdapter& adapter : c.adapters) tree.Add(adapter.name, index++, WIRED);
        for (const Wireless& w : c.wireless) tree.Add(w.name, index++, WIRELESS);
        platform_testing::SetTestAdapters(c.adapters);
        // Not empty at the start, so a found address must replace the old text rather than be
        // appended to it.
        std::wstring address = L"stale";
        bool found = false;
        OutputOf([&] { found = GetOwnWirelessAddress(address); });
        platform_testing::ClearTestAdapters();
        EXPECT_EQ(found, c.found);
        if (c.found) {
            EXPECT_EQ(address, c.address);
        }
    }
}

TEST(GetOwnWirelessAddress, ReportsAFailedAdapterListAndFindsNothing) {
    AdapterTree tree;
    // With a wireless adapter in the tree, finding nothing has to come from the empty list, which
    // makes the list call fail with 232.
    tree.Add("wlan0", 1, WIRELESS);
    platform_testing::SetTestAdapters({});
    std::wstring address;
    // Starts as true, so the check below passes only if the call ran and returned false.
    bool found = true;
    std::string output = OutputOf([&] { found = GetOwnWirelessAddress(address); });
    platform_testing::ClearTestAdapters();
    EXPECT_FALSE(found);
    EXPECT_EQ(address, L"");
    EXPECT_NE(output.find("GetAdaptersInfo failed with error: 232\n"), std::string::npos) << output;
}

}  // namespace
