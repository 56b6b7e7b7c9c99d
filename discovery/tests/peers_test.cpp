// The peers list as discovery feeds it, on the loopback adapter of the test's own
// network namespace: peers heard from datagrams are listed and shown, only a connection
// that succeeded puts a peer into the settings file, remembered peers are listed at the
// next start and sent its notify straight, and host names are looked up once a peer.
// The peers send and listen with the test's own bytes.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/peer_book.h"
#include "core/peer_tuning.h"
#include "core/settings.h"
#include "core/text_helpers.h"
#include "discovery/discovery.h"
#include "discovery/tests/support/answer_tuning_override.h"
#include "discovery/tests/support/discovery_fixture.h"
#include "discovery/tests/support/test_peers.h"
#include "platform/testing.h"
#include "platform/winbase.h"
#include "platform/winsock.h"
#include "resources/resource_ids.h"

using namespace discovery_test;
using platform_testing::TestAdapter;

namespace {

constexpr int32_t OWN_RUN_ID = 816;
const std::string PEER_ID = "000000000004343";

void SendFromPeer(const char* peer, const char* message) {
    SOCKET s = PeerSocket(peer, "127.0.0.1");
    ASSERT_NE(s, INVALID_SOCKET);
    EXPECT_TRUE(SendToGroup(s, Datagram("PelicanCourier", message, PEER_ID)));
    closesocket(s);
}

// The peer of that address in peers, as a copy: the lists are the face's and the book's
// of the moment.
std::optional<PeerEntry> Find(const std::vector<PeerEntry>& peers, const std::string& address) {
    for (const PeerEntry& e : peers)
        if (e.address == address) return e;
    return std::nullopt;
}

bool Shown(const std::string& address) { return Find(test_face::ShownPeers(), address).has_value(); }

std::wstring FilePeers() {
    std::wstring text;
    return ReadSettingText(peersSetting, text) ? text : L"(none)";
}

class Peers : public ::testing::Test {
protected:
    // Once, before any worker: an earlier test's answers may still be running.
    static void SetUpTestSuite() { UseRecordingFace(); }
    void SetUp() override {
        answerTuning.sourceIntervalMs = 0;
        ClearBoxes();
        if (appState.runId != OWN_RUN_ID) appState.runId = OWN_RUN_ID;
        SetControlText(IDC_OWN_IP, L"10.1.2.3");
        SetControlText(IDC_RECIPIENT, L"");
        ASSERT_TRUE(WriteSettingText(peersSetting, L""));
    }
    void TearDown() override {
        StopDiscovery();
        platform_testing::SetFaultHook(nullptr);
        platform_testing::ClearTestAdapters();
        peerTuning = savedPeerTuning_;
    }
    void Start() {
        platform_testing::SetTestAdapters({TestAdapter{"lo", {"127.0.0.1"}, true, false, InterfaceIndex("lo")}});
        EXPECT_EQ(OutputOf([] { StartDiscovery(); }), "");
    }
    AnswerTuningOverride tuning_;
    const PeerTuning savedPeerTuning_ = peerTuning;
};

// A forged sender address costs nothing lasting: the datagram lists the peer, and its
// answer, which finds nobody there, plants nothing in the settings file.
TEST_F(Peers, ADatagramAloneListsAPeerAndNeverRemembersIt) {
    Start();
    std::string output = OutputOf([] {
        SendFromPeer("127.0.0.5", "notify");
        PumpUntil([] { return Shown("127.0.0.5"); });
    });
    EXPECT_EQ(output.rfind("Heard peer 127.0.0.5 by notify at ", 0), 0u) << output;
    std::optional<PeerEntry> peer = Find(test_face::ShownPeers(), "127.0.0.5");
    ASSERT_TRUE(peer.has_value());
    EXPECT_TRUE(peer->heardThisRun);
    EXPECT_FALSE(peer->remembered);
    // The answer was tried and failed (a box says so, nobody listens there).
    ASSERT_TRUE(PumpUntil([] { return !BoxTexts().empty(); }));
    // A request always writes its sender into the recipient: once it is there again, the
    // request has been acted on, and nothing of this test reaches the next one's start.
    SetControlText(IDC_RECIPIENT, L"");
    SendFromPeer("127.0.0.5", "request");
    ASSERT_TRUE(PumpUntil([] { return ControlText(IDC_RECIPIENT) == L"127.0.0.5"; }));
    ASSERT_TRUE(PumpUntil([] { return BoxTexts().size() >= 1 && ListedPeers().size() == 1; }));
    StopDiscovery();  // writes whatever waits to be written
    EXPECT_EQ(FilePeers(), L"");
    EXPECT_EQ(RememberedPeers(), std::vector<std::string>{});
}

// An answer that reached the peer is a connection that succeeded: the peer is written
// into the settings file by the keeper, with no stop to force it.
TEST_F(Peers, AnAnswerThatReachedThePeerRemembersIt) {
    Start();
    AnnouncementListener listener;
    SendFromPeer("127.0.0.6", "request");
    ASSERT_TRUE(listener.WaitFor(1));
    ASSERT_TRUE(PumpUntil([] { return FilePeers() == L"127.0.0.6"; })) << Narrow(FilePeers());
    std::optional<PeerEntry> peer = Find(test_face::ShownPeers(), "127.0.0.6");
    ASSERT_TRUE(peer.has_value());
    EXPECT_TRUE(peer->remembered);
    // No box about this peer: its answer went through. (A box an earlier test's
    // answer shows late is about another address.)
    for (const std::wstring& box : BoxTexts()) EXPECT_EQ(box.find(L"127.0.0.6"), std::wstring::npos) << Narrow(box);
}

// The next start lists the remembered peers as not yet heard, and its notify goes to
// each of them straight as well as to the group; "Request IP" goes to the group only.
TEST_F(Peers, RemembersPeersAcrossAStartAndSendsThemItsNotify) {
    ASSERT_TRUE(WriteSettingText(peersSetting, L"127.0.0.9 bogus 127.0.0.8 127.0.0.1"));
    SOCKET remembered = socket(AF_INET, SOCK_DGRAM, 0);
    int one = 1;
    setsockopt(remembered, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&one), sizeof one);
    SOCKADDR_IN at = Address("127.0.0.9", 2904);
    ASSERT_EQ(bind(remembered, reinterpret_cast<const sockaddr*>(&at), sizeof at), 0);
    DWORD wait = 20000;
    setsockopt(remembered, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&wait), sizeof wait);

    Start();
    std::vector<PeerEntry> listed = ListedPeers();
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0].address, "127.0.0.9");
    EXPECT_EQ(listed[1].address, "127.0.0.8");
    EXPECT_EQ(listed[2].address, "127.0.0.1");
    for (const PeerEntry& e : listed) EXPECT_TRUE(e.remembered && !e.heardThisRun) << e.address;
    EXPECT_EQ(test_face::ShownPeers().size(), 3u);

    SendDiscovery("request");
    SendDiscovery("notify");
    char bytes[64];
    int n = recv(remembered, bytes, sizeof bytes, 0);
    ASSERT_GT(n, 0);
    // The first datagram to arrive is the notify: the request never came this way.
    EXPECT_EQ(std::string(bytes, size_t(n)), " PelicanCourier         notify000000000000816");
    closesocket(remembered);
    // Hearing a remembered peer marks it heard and keeps it remembered.
    SendFromPeer("127.0.0.8", "notify");
    ASSERT_TRUE(PumpUntil([] {
        std::optional<PeerEntry> e = Find(test_face::ShownPeers(), "127.0.0.8");
        return e.has_value() && e->heardThisRun;
    }));
    EXPECT_TRUE(Find(ListedPeers(), "127.0.0.8")->remembered);
}

// One look-up a peer however often it is heard, newest first, a few a second at most;
// a name the resolver has is shown with the peer.
TEST_F(Peers, LooksEachPeersHostNameUpOnceAndFewASecond) {
    // The look-ups of names the hosts file lacks would ask the machine's name server.
    if (!OwnNetwork()) GTEST_SKIP() << "needs root in a network namespace of its own, where no name server is reached";
    peerTuning.lookUpSpacingMs = 200;
    peerTuning.lookUpLoopback = true;
    std::mutex lock;
    std::vector<DWORD> lookUps;
    platform_testing::SetFaultHook([&](platform_testing::PlatformCall call) {
        if (call == platform_testing::CALL_RESOLVE) {
            std::lock_guard<std::mutex> held(lock);
            lookUps.push_back(GetTickCount());
        }
        return 0;
    });
    auto count = [&] {
        std::lock_guard<std::mutex> held(lock);
        return lookUps.size();
    };
    Start();
    for (int i = 0; i < 3; ++i) {
        SendFromPeer("127.0.0.1", "notify");
        SendFromPeer("127.0.0.7", "notify");
    }
    ASSERT_TRUE(PumpUntil([&] { return count() == 2; }));
    ASSERT_TRUE(PumpUntil([] {
        std::optional<PeerEntry> e = Find(test_face::ShownPeers(), "127.0.0.1");
        return e.has_value() && e->hostName == "localhost";
    }));
    SendFromPeer("127.0.0.7", "request");
    SendFromPeer("127.0.0.12", "notify");
    ASSERT_TRUE(PumpUntil([] { return Find(ListedPeers(), "127.0.0.12").has_value(); }));
    ASSERT_TRUE(PumpUntil([&] { return count() == 3; }));
    ASSERT_TRUE(PumpUntil([] { return Find(ListedPeers(), "127.0.0.12")->lookedUp; }));
    platform_testing::SetFaultHook(nullptr);
    std::lock_guard<std::mutex> held(lock);
    EXPECT_EQ(lookUps.size(), 3u);
    for (size_t i = 1; i < lookUps.size(); ++i)
        EXPECT_GE(lookUps[i] - lookUps[i - 1], 100u) << i;  // spaced, with room for a late start
}

}  // namespace
