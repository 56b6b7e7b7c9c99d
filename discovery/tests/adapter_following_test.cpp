// Discovery follows the adapters after its start: an adapter that comes up gets a socket
// that hears the group and answers on it, and the own address follows; one that goes
// down, changes its address or is removed loses its socket. The adapter is the near
// end of a veth pair in the test's namespace; the far end is a peer in a network
// namespace of its own, speaking with the test's own bytes. Each step waits for what
// it changed with a generous bound, never for a time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/app_state.h"
#include "core/text_helpers.h"
#include "discovery/discovery.h"
#include "discovery/tests/support/answer_tuning_override.h"
#include "discovery/tests/support/discovery_fixture.h"
#include "discovery/tests/support/test_peers.h"
#include "platform/winsock.h"
#include "resources/resource_ids.h"

using namespace discovery_test;

namespace {

const char* const NEAR = "pcfola";
const char* const PEER_ADDRESS = "10.79.0.2";

// The discovery socket on the interface of that name, INVALID_SOCKET for none; its
// address goes to *address.
SOCKET SocketOn(const std::string& interfaceName, std::string* address = nullptr) {
    const DWORD index = InterfaceIndex(interfaceName);
    std::lock_guard<std::mutex> held(appState.discoveryLock);
    for (size_t i = 0; i < appState.discoverySockets.size(); ++i) {
        if (index == 0 || appState.discoveryInterfaces[i] != index) continue;
        if (address != nullptr) *address = AddressText(appState.localAddresses[i]);
        return appState.discoverySockets[i];
    }
    return INVALID_SOCKET;
}

bool HasSocketWith(const std::string& interfaceName, const std::string& wanted) {
    std::string address;
    return SocketOn(interfaceName, &address) != INVALID_SOCKET && address == wanted;
}

std::string Announcement(const std::string& own) {
    return "Version:3.0\n\nType:ip\nSize:" + std::to_string(own.size()) + "\nFlags:0\n\n" + own + "\n\n";
}

class AdapterFollowing : public ::testing::Test {
protected:
    void SetUp() override {
        if (!OwnNetwork()) GTEST_SKIP() << "needs root in a network namespace of its own (ip netns, veth)";
        answerTuning.sourceIntervalMs = 0;
        peer_ = "pc-follow-" + std::to_string(getpid());
        ASSERT_TRUE(Shell("ip netns add " + peer_) && Shell("ip -n " + peer_ + " link set lo up"));
        UseRecordingFace();
        ClearBoxes();
        if (appState.runId != 815) appState.runId = 815;
        SetControlText(IDC_OWN_IP, L"");
        SetControlText(IDC_RECIPIENT, L"");
    }
    void TearDown() override {
        StopDiscovery();
        Shell("ip link del " + std::string(NEAR) + " 2>/dev/null");
        if (!peer_.empty()) Shell("ip netns del " + peer_ + " 2>/dev/null");
    }
    // The peer's request to the group through its link, and the answer it gets.
    std::string AnswerToRequest() {
        auto listener = InNamespace(peer_, [&] { return std::make_shared<AnnouncementListener>(PEER_ADDRESS); });
        SOCKET s = InNamespace(peer_, [&] { return PeerSocket(PEER_ADDRESS, PEER_ADDRESS); });
        if (s == INVALID_SOCKET) return "(no peer socket)";
        bool sent = SendToGroup(s, Datagram("PelicanCourier", "request", "000000000004242"));
        closesocket(s);
        if (!sent || !listener->WaitFor(1)) return "(no answer)";
        return listener->Streams()[0];
    }
    bool OwnAddressShows(const std::string& address) {
        return PumpUntil([&] { return ControlText(IDC_OWN_IP) == Widen(address); });
    }
    AnswerTuningOverride tuning_;
    std::string peer_;
};

TEST_F(AdapterFollowing, SocketsAndTheOwnAddressFollowTheAdapter) {
    EXPECT_EQ(OutputOf([] { StartDiscovery(); }), "");
    EXPECT_EQ(SocketOn(NEAR), INVALID_SOCKET);

    // Added after the start, then given an address, then brought up (with its carrier).
    ASSERT_TRUE(Shell("ip link add " + std::string(NEAR) + " type veth peer name pcfolb netns " + peer_) &&
                Shell("ip addr add 10.79.0.1/24 dev " + std::string(NEAR)) &&
                Shell("ip -n " + peer_ + " addr add " + PEER_ADDRESS + "/24 dev pcfolb") &&
                Shell("ip -n " + peer_ + " link set pcfolb up") && Shell("ip link set " + std::string(NEAR) + " up"));
    ASSERT_TRUE(PumpUntil([] { return HasSocketWith(NEAR, "10.79.0.1"); }));
    EXPECT_TRUE(OwnAddressShows("10.79.0.1"));
    EXPECT_EQ(AnswerToRequest(), Announcement("10.79.0.1"));
    EXPECT_EQ(ControlText(IDC_RECIPIENT), Widen(PEER_ADDRESS));

    // Down: the socket is closed (the layer no longer knows its number) and the
    // address goes, since no other adapter but loopback has one; up again, both return.
    SOCKET first = SocketOn(NEAR);
    ASSERT_TRUE(Shell("ip link set " + std::string(NEAR) + " down"));
    ASSERT_TRUE(PumpUntil([] { return SocketOn(NEAR) == INVALID_SOCKET; }));
    EXPECT_EQ(closesocket(first), SOCKET_ERROR);
    EXPECT_TRUE(OwnAddressShows(""));
    ASSERT_TRUE(Shell("ip link set " + std::string(NEAR) + " up"));
    ASSERT_TRUE(PumpUntil([] { return HasSocketWith(NEAR, "10.79.0.1"); }));
    EXPECT_TRUE(OwnAddressShows("10.79.0.1"));

    // Another address: a socket for it in place of the old one, which answers naming it.
    SOCKET before = SocketOn(NEAR);
    ASSERT_TRUE(Shell("ip addr del 10.79.0.1/24 dev " + std::string(NEAR)) &&
                Shell("ip addr add 10.79.0.3/24 dev " + std::string(NEAR)));
    ASSERT_TRUE(PumpUntil([] { return HasSocketWith(NEAR, "10.79.0.3"); }));
    EXPECT_EQ(closesocket(before), SOCKET_ERROR);
    EXPECT_TRUE(OwnAddressShows("10.79.0.3"));
    EXPECT_EQ(AnswerToRequest(), Announcement("10.79.0.3"));

    // Removed: its socket closed, nothing shown but the own address gone.
    SOCKET last = SocketOn(NEAR);
    const DWORD removedIndex = InterfaceIndex(NEAR);
    ASSERT_TRUE(Shell("ip link del " + std::string(NEAR)));
    ASSERT_TRUE(PumpUntil([&] {
        std::lock_guard<std::mutex> held(appState.discoveryLock);
        for (DWORD index : appState.discoveryInterfaces)
            if (index == removedIndex) return false;
        return true;
    }));
    EXPECT_EQ(closesocket(last), SOCKET_ERROR);
    EXPECT_TRUE(OwnAddressShows(""));
    EXPECT_TRUE(BoxTexts().empty());

    // The loopback adapter's socket stayed through all of it.
    EXPECT_NE(SocketOn("lo"), INVALID_SOCKET);
}

}  // namespace
