// Discovery on the loopback adapter of the test's own network namespace: the sockets
// that StartDiscovery opens, the datagrams SendDiscovery sends, and what the receivers
// do with a peer's datagrams. The peers send and listen with the test's own bytes.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/app_state.h"
#include "core/settings.h"
#include "discovery/discovery.h"
#include "discovery/tests/support/answer_tuning_override.h"
#include "discovery/tests/support/discovery_fixture.h"
#include "discovery/tests/support/test_peers.h"
#include "platform/testing.h"
#include "platform/winsock.h"
#include "resources/resource_ids.h"

using namespace discovery_test;
using platform_testing::TestAdapter;

namespace {

constexpr int32_t OWN_RUN_ID = 815;

// An adapter of the test's list on the loopback interface, whatever its name says: the
// group is joined on a real interface's index.
TestAdapter Adapter(const char* name, std::vector<std::string> addresses) {
    return TestAdapter{name, addresses, true, false, InterfaceIndex("lo")};
}

// A peer on the loopback adapter that sends datagrams to the group from its own address.
void SendFromPeer(const char* peer, const std::string& bytes) {
    SOCKET s = PeerSocket(peer, "127.0.0.1");
    ASSERT_NE(s, INVALID_SOCKET);
    EXPECT_TRUE(SendToGroup(s, bytes));
    closesocket(s);
}

// count datagrams that name peer as their sender, "notify" and "request" by turns, as
// fast as they go (some may find the receiver's buffer full).
void Storm(const char* peer, int count) {
    SOCKET s = PeerSocket(peer, "127.0.0.1");
    ASSERT_NE(s, INVALID_SOCKET);
    for (int i = 0; i < count; ++i)
        SendToGroup(s, Datagram("PelicanCourier", i % 2 == 0 ? "notify" : "request", "000000000004242"));
    closesocket(s);
}

const std::string PEER_ID = "000000000004242";

class Discovery : public ::testing::Test {
protected:
    void SetUp() override {
        // Most tests here answer one peer several times in a row.
        answerTuning.sourceIntervalMs = 0;
        UseRecordingFace();
        ClearBoxes();
        // Written before the first receiver starts, as the program writes it, and never again.
        if (appState.runId != OWN_RUN_ID) appState.runId = OWN_RUN_ID;
        SetControlText(IDC_OWN_IP, L"10.1.2.3");
        SetControlText(IDC_RECIPIENT, L"");
        // Peers an earlier test's answers reached would be sent the start's notify.
        WriteSettingText(peersSetting, L"");
    }
    void TearDown() override {
        StopDiscovery();
        platform_testing::SetFaultHook(nullptr);
        platform_testing::ClearTestAdapters();
    }
    std::string Start(const std::vector<TestAdapter>& adapters) {
        platform_testing::SetTestAdapters(adapters);
        return OutputOf([] { StartDiscovery(); });
    }
    AnswerTuningOverride tuning_;
    std::vector<std::string> LocalAddresses() {
        std::vector<std::string> texts;
        for (const SOCKADDR_IN& a : appState.localAddresses) texts.push_back(AddressText(a));
        return texts;
    }
};

TEST_F(Discovery, OpensOneSocketPerUsableAddress) {
    struct Case {
        const char* title;
        std::vector<TestAdapter> adapters;
        std::vector<std::string> sockets;  // their adapters' addresses, in order
        std::string output;
    } cases[] = {
        {"one interface listed twice",
         {Adapter("lo", {"127.0.0.1"}), Adapter("lo2", {"127.0.0.2"})},
         {"127.0.0.1"},
         ""},
        {"seven characters are too few", {Adapter("a", {"1.2.3.4"}), Adapter("b", {})}, {}, ""},
        {"only the first address of each",
         {Adapter("a", {"0.0.0.0", "127.0.0.2"}), Adapter("b", {"127.0.0.3"})},
         {"127.0.0.3"},
         ""},
        {"only adapters that are up",
         {TestAdapter{"down", {"127.0.0.2"}, false, false, InterfaceIndex("lo")}, Adapter("b", {"127.0.0.3"})},
         {"127.0.0.3"},
         ""},
        {"no adapter", {}, {}, "GetAdaptersInfo failed with error: 232\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(Start(c.adapters), c.output);
        EXPECT_EQ(LocalAddresses(), c.sockets);
        EXPECT_EQ(appState.discoverySockets.size(), c.sockets.size());
        EXPECT_EQ(appState.multicastTargets.size(), c.sockets.size());
        EXPECT_EQ(appState.discoveryInterfaces, std::vector<DWORD>(c.sockets.size(), InterfaceIndex("lo")));
        for (const SOCKADDR_IN& target : appState.multicastTargets) {
            EXPECT_EQ(AddressText(target), GROUP);
            EXPECT_EQ(ntohs(target.sin_port), 2904);
        }
        if (c.sockets.empty()) {
            EXPECT_EQ(OutputOf([] { SendDiscovery("notify"); }), "");
            EXPECT_EQ(OutputOf([] { SendDiscovery("request"); }), "");
        }
        StopDiscovery();
        EXPECT_TRUE(appState.discoverySockets.empty());
    }
}

// A failed set-up costs only its own adapter: the others get consecutive entries and
// receivers of their own, each of which answers a peer's request on its interface.
TEST_F(Discovery, AFailedSetUpLeavesTheOtherAdapters) {
    if (!OwnNetwork()) GTEST_SKIP() << "needs root in a network namespace of its own to add interfaces";
    TestInterfaces interfaces;
    ASSERT_TRUE(interfaces.Add("pcfail1", "10.78.1.1") && interfaces.Add("pcfail2", "10.78.2.1"));
    std::atomic<int> binds{0};
    platform_testing::SetFaultHook([&](platform_testing::PlatformCall call) {
        return call == platform_testing::CALL_BIND && binds.fetch_add(1) == 1 ? EADDRINUSE : 0;
    });
    std::string output = Start({Adapter("lo", {"127.0.0.1"}),
                                TestAdapter{"pcfail1", {"10.78.1.1"}, true, false, InterfaceIndex("pcfail1")},
                                TestAdapter{"pcfail2", {"10.78.2.1"}, true, false, InterfaceIndex("pcfail2")}});
    platform_testing::SetFaultHook(nullptr);
    EXPECT_EQ(output, "Bind error (10048) on 10.78.1.1");
    EXPECT_EQ(LocalAddresses(), (std::vector<std::string>{"127.0.0.1", "10.78.2.1"}));

    AnnouncementListener listener;
    SendFromPeer("127.0.0.5", Datagram("PelicanCourier", "request", PEER_ID));
    EXPECT_TRUE(listener.WaitFor(1));
    EXPECT_EQ(ControlText(IDC_RECIPIENT), L"127.0.0.5");
    SOCKET peer = PeerSocket("10.78.2.1", "10.78.2.1");
    EXPECT_TRUE(SendToGroup(peer, Datagram("PelicanCourier", "request", "000000000007777")));
    closesocket(peer);
    EXPECT_TRUE(listener.WaitFor(2));
    EXPECT_EQ(ControlText(IDC_RECIPIENT), L"10.78.2.1");
}

// The test's own member of the group on the loopback adapter, with a receive that gives
// up after timeoutMs.
SOCKET JoinGroup(DWORD timeoutMs) {
    SOCKET member = socket(AF_INET, SOCK_DGRAM, 0);
    int one = 1;
    setsockopt(member, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&one), sizeof one);
    SOCKADDR_IN group = Address(GROUP, 2904);
    EXPECT_EQ(bind(member, reinterpret_cast<const sockaddr*>(&group), sizeof group), 0);
    ip_mreq membership{{inet_addr(GROUP)}, {inet_addr("127.0.0.1")}};
    EXPECT_EQ(setsockopt(member, IPPROTO_IP, IP_ADD_MEMBERSHIP, reinterpret_cast<const char*>(&membership),
                         sizeof membership),
              0);
    setsockopt(member, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeoutMs), sizeof timeoutMs);
    return member;
}

// The next datagram, with its sender's address and port; empty when none came in time.
std::string Receive(SOCKET member, std::string* sender) {
    char bytes[64];
    SOCKADDR_IN from{};
    int fromLength = sizeof from;
    int n = recvfrom(member, bytes, sizeof bytes, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n <= 0) return "";
    if (sender != nullptr) *sender = AddressText(from) + ":" + std::to_string(ntohs(from.sin_port));
    return std::string(bytes, size_t(n));
}

TEST_F(Discovery, SendsTheDatagramToTheGroupFromPort2904) {
    SOCKET member = JoinGroup(10000);
    ASSERT_EQ(Start({Adapter("lo", {"127.0.0.1"})}), "");
    EXPECT_EQ(OutputOf([] { SendDiscovery("notify"); }), "");
    std::string sender;
    EXPECT_EQ(Receive(member, &sender), " PelicanCourier         notify000000000000815");
    EXPECT_EQ(sender, "127.0.0.1:2904");
    closesocket(member);

    platform_testing::SetFaultHook(
        [](platform_testing::PlatformCall call) { return call == platform_testing::CALL_SENDTO ? ENETUNREACH : 0; });
    EXPECT_EQ(OutputOf([] { SendDiscovery("request"); }), "Sending error (10051) on 239.123.126.129");
    // Without --verbose the terminal stays quiet.
    EXPECT_EQ(OutputOf([] { SendDiscovery("request"); }, false), "");
}

// The start's "notify" waits while the status line says the receiver is starting: a
// peer's answer would find nobody listening.
TEST_F(Discovery, SendsTheStartsNotifyOnceTheReceiverListens) {
    SOCKET member = JoinGroup(300);
    ASSERT_EQ(Start({Adapter("lo", {"127.0.0.1"})}), "");
    appState.listenerSettled.store(false);
    // Joined before the sockets go: its notify runs on it.
    std::thread notifier([] { NotifyWhenListeningThread(nullptr); });
    std::string early;
    std::atomic<bool> heard{false};
    std::thread listen([&] {
        early = Receive(member, nullptr);
        heard = true;
    });
    PumpUntil([&] { return heard.load(); });
    listen.join();
    EXPECT_EQ(early, "");
    appState.listenerSettled.store(true);
    std::string datagram;
    heard = false;
    std::thread wait([&] {
        DWORD timeout = 10000;
        setsockopt(member, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
        datagram = Receive(member, nullptr);
        heard = true;
    });
    PumpUntil([&] { return heard.load(); });
    wait.join();
    notifier.join();
    EXPECT_EQ(datagram, " PelicanCourier         notify000000000000815");
    closesocket(member);
}

// A receiver acts on a peer's datagram in the order datagrams come. After each datagram
// that must be ignored comes a "notify" from a second peer: had the ignored one acted,
// the box would hold the first peer's address and its announcement would come first.
TEST_F(Discovery, IgnoresDatagramsThatAreNotAPeersRequestOrNotify) {
    ASSERT_EQ(Start({Adapter("lo", {"127.0.0.1"})}), "");
    const std::string ignored[] = {
        Datagram("PelicanCourier", "request", "000000000000815"),  // this instance's own
        Datagram("PelicanCourier", "request", "000000000000000"),
        Datagram("PelicanCourier", "request", "-00000000004242"),
        Datagram("pelicancourier", "request", PEER_ID),
        Datagram("PelicanCourier", "REQUEST", PEER_ID),
        Datagram("PelicanCourier", "NOTIFY", PEER_ID),
        Datagram("PelicanCourier", "hello", PEER_ID),
        Datagram("PelicanCourier", "request", ""),
    };
    AnnouncementListener listener;
    size_t announcements = 0;
    for (const std::string& datagram : ignored) {
        SCOPED_TRACE(datagram);
        SetControlText(IDC_RECIPIENT, L"");
        SendFromPeer("127.0.0.5", datagram);
        SendFromPeer("127.0.0.6", Datagram("PelicanCourier", "notify", "000000000007777"));
        ASSERT_TRUE(listener.WaitFor(++announcements));
        EXPECT_EQ(ControlText(IDC_RECIPIENT), L"127.0.0.6");
    }
    EXPECT_EQ(listener.Streams().size(), announcements);
}

TEST_F(Discovery, FillsTheRecipientBoxAndAnnouncesBack) {
    ASSERT_EQ(Start({Adapter("lo", {"127.0.0.1"})}), "");
    AnnouncementListener listener;
    const std::string ANNOUNCEMENT = "Version:3.0\n\nType:ip\nSize:8\nFlags:0\n\n10.1.2.3\n\n";
    struct Case {
        const char* title;
        const wchar_t* boxBefore;
        const char* message;
        const wchar_t* boxAfter;
    } cases[] = {
        {"notify fills an empty box", L"", "notify", L"127.0.0.5"},
        {"notify keeps an address", L"10.9.9.9", "notify", L"10.9.9.9"},
        {"request replaces an address", L"10.9.9.9", "request", L"127.0.0.5"},
    };
    size_t announcements = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        SetControlText(IDC_RECIPIENT, c.boxBefore);
        SendFromPeer("127.0.0.5", Datagram("PelicanCourier", c.message, PEER_ID));
        ASSERT_TRUE(listener.WaitFor(++announcements));
        EXPECT_EQ(listener.Streams().back(), ANNOUNCEMENT);
        EXPECT_EQ(ControlText(IDC_RECIPIENT), c.boxAfter);
    }
    EXPECT_TRUE(BoxTexts().empty());
}

}  // namespace

namespace {

const std::string GOOD_REQUEST = Datagram("PelicanCourier", "request", "000000000007777");

// A good peer's request, sent again until done(): right after a storm the receiver's
// buffer may be full and drop it, as a network may.
void RequestUntil(const char* peer, const std::function<bool()>& done) {
    for (int i = 0; i < 600 && !done(); ++i) {
        SendFromPeer(peer, GOOD_REQUEST);
        Sleep(50);
    }
}

// Datagrams forged to name one address as their sender make no flood of connections
// towards it: it gets one answer in its interval, not one per datagram, and a good peer
// is answered meanwhile.
TEST_F(Discovery, AStormOfForgedDatagramsGetsOneConnectionPerInterval) {
    answerTuning.sourceIntervalMs = 3600 * 1000;  // no second answer to the storm within the test
    answerTuning.answerThreads = 1;               // answers go in the order their datagrams came
    ASSERT_EQ(Start({Adapter("lo", {"127.0.0.1"})}), "");
    AnnouncementListener listener;
    Storm("127.0.0.5", 1000);
    std::thread peer([&] { RequestUntil("127.0.0.6", [&] { return listener.CountTo("127.0.0.6") > 0; }); });
    EXPECT_TRUE(PumpUntil([&] { return listener.CountTo("127.0.0.6") > 0; }));
    peer.join();
    EXPECT_EQ(listener.CountTo("127.0.0.5"), 1u);
    EXPECT_EQ(ControlText(IDC_RECIPIENT), L"127.0.0.6");
}

// Answers to a storm from an address where nothing listens all fail: one box for that
// address, the other failures on the standard error; while the box is up discovery
// goes on reading and answers a good peer.
TEST_F(Discovery, FailedAnswersShowOneBoxWhileDiscoveryGoesOn) {
    // Every datagram of the storm is answered (the fixture's interval is 0), so every
    // one fails.
    answerTuning.answerBurst = 100000;
    answerTuning.queuedAnswersMax = 100000;
    answerTuning.answerThreads = 1;
    ASSERT_EQ(Start({Adapter("lo", {"127.0.0.1"})}), "");
    AnnouncementListener good("127.0.0.6"), last("127.0.0.7");
    std::atomic<bool> boxUp{false}, finished{false};
    WhileABoxIsUp([&] {
        boxUp = true;
        PumpUntil([&] { return good.Streams().size() >= 1; });
    });
    testing::internal::CaptureStderr();
    std::thread peers([&] {
        Storm("127.0.0.5", 200);
        for (int i = 0; i < 3000 && !boxUp; ++i) Sleep(10);
        RequestUntil("127.0.0.6", [&] { return !good.Streams().empty(); });
        Storm("127.0.0.5", 200);
        // A peer of its own, answered after every answer to the storm read before it.
        RequestUntil("127.0.0.7", [&] { return !last.Streams().empty(); });
        finished = true;
    });
    EXPECT_TRUE(PumpUntil([&] { return finished.load(); }));
    peers.join();
    WhileABoxIsUp(nullptr);
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(boxUp);
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{
                              L"Connect error 10061\nNobody is receiving on 127.0.0.5 (connection refused)."});
    EXPECT_NE(errors.find("Connect error 10061 answering 127.0.0.5\n"), std::string::npos) << errors;
    EXPECT_EQ(ControlText(IDC_RECIPIENT), L"127.0.0.7");
}

// A peer that asks again within its interval (a user pressing Request IP twice) is
// answered again once the interval is over, not left without an answer.
TEST_F(Discovery, ARepeatWithinTheIntervalIsAnsweredAtItsEnd) {
    answerTuning.sourceIntervalMs = 200;
    ASSERT_EQ(Start({Adapter("lo", {"127.0.0.1"})}), "");
    AnnouncementListener listener;
    SendFromPeer("127.0.0.5", Datagram("PelicanCourier", "request", PEER_ID));
    ASSERT_TRUE(listener.WaitFor(1));
    SendFromPeer("127.0.0.5", Datagram("PelicanCourier", "notify", PEER_ID));
    SendFromPeer("127.0.0.5", Datagram("PelicanCourier", "request", PEER_ID));
    EXPECT_TRUE(listener.WaitFor(2));
}

// A peer that takes no connection (its listener's queue is full, so the attempts are
// dropped) holds an answering thread only until the connect timeout, and its failure
// is shown as the timeout it is.
TEST_F(Discovery, AnAnswerGivesUpAtTheConnectTimeout) {
    answerTuning.connectTimeoutMs = 100;
    ASSERT_EQ(Start({Adapter("lo", {"127.0.0.1"})}), "");
    SOCKET full = socket(AF_INET, SOCK_STREAM, 0);
    SOCKADDR_IN peer = Address("127.0.0.5", 2904);
    ASSERT_EQ(bind(full, reinterpret_cast<const sockaddr*>(&peer), sizeof peer), 0);
    ASSERT_EQ(listen(full, 0), 0);
    SOCKET queued = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(connect(queued, reinterpret_cast<const sockaddr*>(&peer), sizeof peer), 0);
    SendFromPeer("127.0.0.5", Datagram("PelicanCourier", "request", PEER_ID));
    EXPECT_TRUE(PumpUntil([] { return !BoxTexts().empty(); }));
    EXPECT_EQ(BoxTexts(),
              std::vector<std::wstring>{L"Connect error 10060\n127.0.0.5 did not answer (connection timed out)."});
    closesocket(queued);
    closesocket(full);
}

}  // namespace
