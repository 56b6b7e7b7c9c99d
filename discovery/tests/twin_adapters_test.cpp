// Two adapters that share one IPv4 address: each gets a discovery socket of its own,
// which joins the group and sends on its own interface. The test's namespace holds both
// adapters (the near ends of two veth pairs, 10.77.0.1 on each); the far ends are two
// peers, each in a network namespace of its own, speaking with the test's own bytes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>

#include "core/app_state.h"
#include "core/text_helpers.h"
#include "discovery/discovery.h"
#include "discovery/tests/support/discovery_fixture.h"
#include "discovery/tests/support/test_peers.h"
#include "platform/winsock.h"
#include "resources/resource_ids.h"

using namespace discovery_test;

namespace {

const char* const SHARED_ADDRESS = "10.77.0.1";
const std::string OWN_NOTIFY = " PelicanCourier         notify000000000000815";

// A peer's member of the group on its one interface, with a receive that gives up
// after ten seconds.
SOCKET JoinGroupAt(const char* address) {
    SOCKET member = socket(AF_INET, SOCK_DGRAM, 0);
    int one = 1;
    setsockopt(member, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&one), sizeof one);
    SOCKADDR_IN group = Address(GROUP, 2904);
    ip_mreq membership{{inet_addr(GROUP)}, {inet_addr(address)}};
    DWORD timeout = 10000;
    if (bind(member, reinterpret_cast<const sockaddr*>(&group), sizeof group) != 0 ||
        setsockopt(member, IPPROTO_IP, IP_ADD_MEMBERSHIP, reinterpret_cast<const char*>(&membership),
                   sizeof membership) != 0 ||
        setsockopt(member, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout) != 0) {
        closesocket(member);
        return INVALID_SOCKET;
    }
    return member;
}

std::string ReceiveDatagram(SOCKET member) {
    char bytes[64];
    int n = recvfrom(member, bytes, sizeof bytes, 0, nullptr, nullptr);
    return n > 0 ? std::string(bytes, size_t(n)) : "";
}

// One of the two peers: its namespace, the far end of its veth pair and its address.
struct Peer {
    std::string netns;
    std::string near, far;  // the interface names
    std::string address;
};

class TwinAdapters : public ::testing::Test {
protected:
    void SetUp() override {
        if (!OwnNetwork()) GTEST_SKIP() << "needs root in a network namespace of its own (ip netns, veth)";
        const std::string pid = std::to_string(getpid());
        peers_[0] = {"pc-twin1-" + pid, "pctwa1", "pctwb1", "10.77.1.2"};
        peers_[1] = {"pc-twin2-" + pid, "pctwa2", "pctwb2", "10.77.2.2"};
        for (const Peer& p : peers_) {
            // Host routes, so each peer's address is reached through its own adapter.
            ASSERT_TRUE(Shell("ip netns add " + p.netns) &&
                        Shell("ip link add " + p.near + " type veth peer name " + p.far + " netns " + p.netns) &&
                        Shell("ip addr add " + std::string(SHARED_ADDRESS) + "/32 dev " + p.near) &&
                        Shell("ip link set " + p.near + " up") &&
                        Shell("ip route add " + p.address + "/32 dev " + p.near) &&
                        Shell("ip -n " + p.netns + " addr add " + p.address + "/32 dev " + p.far) &&
                        Shell("ip -n " + p.netns + " link set " + p.far + " up") &&
                        Shell("ip -n " + p.netns + " link set lo up") &&
                        Shell("ip -n " + p.netns + " route add " + SHARED_ADDRESS + "/32 dev " + p.far))
                << p.netns;
        }
        UseRecordingFace();
        ClearBoxes();
        if (appState.runId != 815) appState.runId = 815;
        SetControlText(IDC_OWN_IP, Widen(SHARED_ADDRESS));
        SetControlText(IDC_RECIPIENT, L"");
    }
    void TearDown() override {
        StopDiscovery();
        for (const Peer& p : peers_)
            if (!p.netns.empty()) Shell("ip netns del " + p.netns + " 2>/dev/null");
    }
    Peer peers_[2];
};

TEST_F(TwinAdapters, EachJoinsAndSendsOnItsOwnInterface) {
    std::string output = OutputOf([] { StartDiscovery(); });
    EXPECT_EQ(output, "");
    std::vector<std::string> addresses;
    for (const SOCKADDR_IN& a : appState.localAddresses) addresses.push_back(AddressText(a));
    EXPECT_EQ(addresses, (std::vector<std::string>{"127.0.0.1", SHARED_ADDRESS, SHARED_ADDRESS}));
    EXPECT_EQ(appState.discoveryInterfaces,
              (std::vector<DWORD>{InterfaceIndex("lo"), InterfaceIndex("pctwa1"), InterfaceIndex("pctwa2")}));

    // Sending: each peer hears the notify on its own link.
    SOCKET members[2];
    for (int i = 0; i < 2; ++i) {
        members[i] = InNamespace(peers_[i].netns, [&] { return JoinGroupAt(peers_[i].address.c_str()); });
        ASSERT_NE(members[i], INVALID_SOCKET) << peers_[i].netns;
    }
    SendDiscovery("notify");
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(peers_[i].netns);
        EXPECT_EQ(ReceiveDatagram(members[i]), OWN_NOTIFY);
        closesocket(members[i]);
    }

    // Receiving: each peer's request is heard on its own adapter and answered back
    // through it.
    for (const Peer& p : peers_) {
        SCOPED_TRACE(p.netns);
        auto listener = InNamespace(p.netns, [&] { return std::make_shared<AnnouncementListener>(p.address.c_str()); });
        SOCKET peer = InNamespace(p.netns, [&] { return PeerSocket(p.address.c_str(), p.address.c_str()); });
        ASSERT_NE(peer, INVALID_SOCKET);
        EXPECT_TRUE(SendToGroup(peer, Datagram("PelicanCourier", "request", "000000000004242")));
        closesocket(peer);
        ASSERT_TRUE(listener->WaitFor(1));
        EXPECT_EQ(listener->Streams()[0], "Version:3.0\n\nType:ip\nSize:9\nFlags:0\n\n10.77.0.1\n\n");
        EXPECT_EQ(ControlText(IDC_RECIPIENT), Widen(p.address));
    }
    EXPECT_TRUE(BoxTexts().empty());
}

}  // namespace
