// The address announcement, read by a peer that listens on the transfer port.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/testing.h"
#include "resources/resource_ids.h"
#include "transfer/address_announcement.h"
#include "transfer/tests/support/transfer_fixture.h"

using namespace transfer_test;

namespace {

// Runs AnnounceAddress against a real loopback socket and checks the exact bytes the peer reads,
// the result and the message boxes. Announce makes the call on a second thread while the test
// thread pumps until a result is stored. The own address comes from the window's control, so each
// case sets it before announcing. Boxes are recorded and cleared before each test, so the counts
// cover that test alone.
class AddressAnnouncement : public ::testing::Test {
protected:
    void SetUp() override {
        UseRecordingFace();
        ClearBoxes();
    }
    // Runs even when an ASSERT leaves the test early, so the failing lookup set below cannot reach
    // later tests.
    void TearDown() override { platform_testing::SetFaultHook(nullptr); }

    // Announces to peer on a thread of its own (it reads the window, so this thread
    // keeps the user-interface thread running); returns its result.
    int Announce(const char* peer, bool overwrite) {
        // 2 marks a call still running; the tests expect only 0 or -1 from a finished one.
        std::atomic<int> result{2};
        std::thread announcer([&] { result.store(AnnounceAddress(peer, overwrite)); });
        EXPECT_TRUE(PumpUntil([&] { return result.load() != 2; }));
        announcer.join();
        return result.load();
    }
};

TEST_F(AddressAnnouncement, WritesOneAddressRecordAsTheFlagSays) {
    struct Case {
        const wchar_t* ownAddress;
        bool overwrite;
        const char* stream;
    } cases[] = {
        {L"192.168.1.5", false, "Version:3.0\n\nType:ip\nSize:11\nFlags:0\n\n192.168.1.5\n\n"},
        {L"10.0.0.12", true, "Version:3.0\n\nType:ip\nSize:9\nFlags:1\n\n10.0.0.12\n\n"},
        {L"", false, "Version:3.0\n\nType:ip\nSize:0\nFlags:0\n\n\n\n"},
    };
    // Opened once, before any announcement, so a connection can queue even if the peer thread has
    // not reached accept yet.
    SOCKET listener = ListenOnPort(2904);
    ASSERT_NE(listener, INVALID_SOCKET);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stream);
        SetControlText(IDC_OWN_IP, c.ownAddress);
        std::string bytes;
        std::thread peer([&] {
            SOCKET s = accept(listener, nullptr, nullptr);
            bytes = ReceiveUntilClosed(s);
            closesocket(s);
        });
        EXPECT_EQ(Announce("127.0.0.1", c.overwrite), 0);
        // The join must come before bytes is read, since the peer thread writes it.
        peer.join();
        EXPECT_EQ(bytes, c.stream);
    }
    closesocket(listener);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(AddressAnnouncement, ReportsAPeerThatCannotBeFoundOrReached) {
    // Nobody listens on the port now.
    EXPECT_EQ(Announce("127.0.0.1", false), -1);
    platform_testing::SetFaultHook(
        [](platform_testing::PlatformCall call) { return call == platform_testing::CALL_RESOLVE ? 1 : 0; });
    EXPECT_EQ(Announce("nowhere.test", false), -1);
    // Stops here on a wrong count, because the lines below index both boxes.
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(Boxes()[0].caption, L"Error!");
    EXPECT_EQ(Boxes()[0].text, L"Connect error 10061\nNobody is receiving on 127.0.0.1 (connection refused).");
    EXPECT_EQ(Boxes()[1].text,
              L"Invalid address nowhere.test\nnowhere.test is neither an IPv4 address nor a known name.");
}

}  // namespace
