// Datagrams sent to this machine's own address rather than to the group. First the
// measurement that the discovery socket for them rests on, made with the test's own
// sockets on the loopback adapter of the test's namespace: a socket bound to the group
// address never hears a unicast datagram, and one bound to any address with
// IP_MULTICAST_ALL off hears the unicast ones and no group datagram. Then the
// program's socket: a peer's "request" and "notify" sent straight to 127.0.0.1 are read
// and answered as the group's are.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "discovery/discovery.h"
#include "discovery/tests/support/answer_tuning_override.h"
#include "discovery/tests/support/discovery_fixture.h"
#include "discovery/tests/support/test_peers.h"
#include "platform/winsock.h"
#include "resources/resource_ids.h"

using namespace discovery_test;

namespace {

bool SetInteger(SOCKET s, int level, int name, int value) {
    return setsockopt(s, level, name, reinterpret_cast<const char*>(&value), sizeof value) == 0;
}

// A UDP socket on port 2904 of address, sharing the port, hearing only its own
// memberships; a receive gives up after ten seconds. INVALID_SOCKET when a step failed.
SOCKET PortSocket(const char* address) {
    SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
    SOCKADDR_IN local = Address(address, 2904);
    if (!SetInteger(s, SOL_SOCKET, SO_REUSEADDR, 1) ||
        bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        !SetInteger(s, IPPROTO_IP, IP_MULTICAST_ALL, 0) || !SetInteger(s, SOL_SOCKET, SO_RCVTIMEO, 10000)) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

// The next datagram; "(nothing)" when none came (waiting: within ten seconds; else
// none is there now).
std::string Receive(SOCKET s, bool waiting = true) {
    if (!waiting && WaitReadable(s, 0) != 1) return "(nothing)";
    char bytes[64];
    int n = recv(s, bytes, sizeof bytes, 0);
    return n >= 0 ? std::string(bytes, size_t(n)) : "(nothing)";
}

class Unicast : public ::testing::Test {
protected:
    void SetUp() override {
        if (!OwnNetwork()) GTEST_SKIP() << "binds port 2904: needs root in a network namespace of its own";
        answerTuning.sourceIntervalMs = 0;
        UseRecordingFace();
        ClearBoxes();
        if (appState.runId != 815) appState.runId = 815;
        SetControlText(IDC_OWN_IP, L"127.0.0.1");
        SetControlText(IDC_RECIPIENT, L"");
    }
    void TearDown() override { StopDiscovery(); }
    AnswerTuningOverride tuning_;
};

// The datagrams go out in one order from one socket over the loopback adapter, which
// delivers them in that order; each receive waits for its datagram, so nothing here
// depends on timing.
TEST_F(Unicast, AGroupSocketNeverHearsUnicastAndTheOtherOneNothingElse) {
    SOCKET group = PortSocket(GROUP);
    SOCKET any = PortSocket("0.0.0.0");
    ASSERT_NE(group, INVALID_SOCKET);
    ASSERT_NE(any, INVALID_SOCKET);
    ip_mreqn membership{};
    membership.imr_multiaddr.s_addr = inet_addr(GROUP);
    membership.imr_ifindex = int(InterfaceIndex("lo"));
    ASSERT_EQ(
        setsockopt(group, IPPROTO_IP, IP_ADD_MEMBERSHIP, reinterpret_cast<const char*>(&membership), sizeof membership),
        0);

    SOCKET sender = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_EQ(
        setsockopt(sender, IPPROTO_IP, IP_MULTICAST_IF, reinterpret_cast<const char*>(&membership), sizeof membership),
        0);
    auto send = [&](const char* to, const std::string& bytes) {
        SOCKADDR_IN target = Address(to, 2904);
        return sendto(sender, bytes.data(), int(bytes.size()), 0, reinterpret_cast<const sockaddr*>(&target),
                      sizeof target) == int(bytes.size());
    };
    ASSERT_TRUE(send("127.0.0.1", "unicast 1"));
    ASSERT_TRUE(send(GROUP, "group"));
    ASSERT_TRUE(send("127.0.0.1", "unicast 2"));

    EXPECT_EQ(Receive(group), "group");
    EXPECT_EQ(Receive(any), "unicast 1");
    EXPECT_EQ(Receive(any), "unicast 2");
    // Both unicast datagrams have been delivered: the group socket would hold them now.
    EXPECT_EQ(Receive(group, false), "(nothing)");
    EXPECT_EQ(Receive(any, false), "(nothing)");
    closesocket(sender);
    closesocket(group);
    closesocket(any);
}

// A datagram with this start's own id is passed over as on the group: the answer that
// comes is the later datagram's, and it is the only one.
TEST_F(Unicast, APeersDatagramToTheOwnAddressIsAnswered) {
    EXPECT_EQ(OutputOf([] { StartDiscovery(); }), "");
    {
        std::lock_guard<std::mutex> held(appState.discoveryLock);
        ASSERT_NE(appState.unicastSocket, INVALID_SOCKET);
    }
    AnnouncementListener listener;
    const SOCKADDR_IN own = Address("127.0.0.1", 2904);
    auto sendFrom = [&](const char* peer, const std::string& bytes) {
        SOCKET s = PeerSocket(peer, "127.0.0.1");
        ASSERT_NE(s, INVALID_SOCKET);
        EXPECT_EQ(sendto(s, bytes.data(), int(bytes.size()), 0, reinterpret_cast<const sockaddr*>(&own), sizeof own),
                  int(bytes.size()));
        closesocket(s);
    };
    const std::string announcement = "Version:3.0\n\nType:ip\nSize:9\nFlags:0\n\n127.0.0.1\n\n";

    sendFrom("127.0.0.7", Datagram("PelicanCourier", "notify", "000000000000815"));
    sendFrom("127.0.0.7", Datagram("PelicanCourier", "notify", "000000000004242"));
    ASSERT_TRUE(listener.WaitFor(1));
    EXPECT_EQ(ControlText(IDC_RECIPIENT), L"127.0.0.7");

    // A request replaces the recipient.
    sendFrom("127.0.0.8", Datagram("PelicanCourier", "request", "000000000004343"));
    ASSERT_TRUE(listener.WaitFor(2));
    EXPECT_EQ(ControlText(IDC_RECIPIENT), L"127.0.0.8");
    EXPECT_EQ(listener.CountTo("127.0.0.7"), 1u);
    EXPECT_EQ(listener.CountTo("127.0.0.8"), 1u);
    EXPECT_EQ(listener.Streams(), (std::vector<std::string>{announcement, announcement}));
    EXPECT_TRUE(BoxTexts().empty());
}

}  // namespace
