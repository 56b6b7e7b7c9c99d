// Address streams read beside the receiver: many peers announcing themselves at the same
// moment, while a batch is being stored, are all taken, none turned away, no box shown,
// and the batch goes on undisturbed; a flood of idle connections holds no more threads
// than the waiting set allows and keeps no announcement out. The peers write the
// streams from the test's own bytes, from source addresses of their own (127/8).
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/app_state.h"
#include "core/peer_book.h"
#include "platform/winbase.h"
#include "resources/resource_ids.h"
#include "transfer/tests/support/transfer_fixture.h"
#include "transfer/tuning.h"
#include "transfer/waiting_connections.h"

using namespace transfer_test;
namespace fs = std::filesystem;

namespace {

// An address stream as the program's announcement writes it.
std::string AddressStream(const std::string& address) {
    return "Version:3.0\n\nType:ip\nSize:" + std::to_string(address.size()) + "\nFlags:0\n\n" + address + "\n\n";
}

bool Listed(const std::string& address, bool remembered) {
    for (const PeerEntry& e : ListedPeers())
        if (e.address == address) return e.remembered == remembered;
    return false;
}

int ThreadCount() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
    return -1;
}

class AddressStreams : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(StartReceiver());
        StartPeerBook();
    }
    void SetUp() override {
        fs::create_directories(store());
        const std::string path = store().string();
        SetControlText(IDC_STORE_PATH, std::wstring(path.begin(), path.end()));
        SetControlText(IDC_RECIPIENT, L"");
        ClearBoxes();
    }
    fs::path store() const { return sandbox.path / "store"; }
    TempFolder sandbox;
};

TEST_F(AddressStreams, TakesEveryOneOfManyAtOnceWhileABatchIsStored) {
    // A batch that holds the receiver: its file's last bytes come only at the end.
    SOCKET batch = ConnectToPort(2904);
    ASSERT_NE(batch, INVALID_SOCKET);
    ASSERT_TRUE(SendBytes(batch, "Version:3.0\nTotal:6\n\nType:file\nSize:6\nName:held.txt\nDirectory:/\n\nabc"));
    ASSERT_TRUE(PumpUntil([] { return appState.receiving.load(); }));

    constexpr int PEERS = 40;
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::string> answered(PEERS, "unset");
    std::vector<std::thread> peers;
    for (int i = 0; i < PEERS; ++i) {
        peers.emplace_back([&, i] {
            // Every second peer names itself by a host name: it is listed by its source.
            const std::string source = "127.0.2." + std::to_string(10 + i);
            SOCKET s = ConnectFrom(source.c_str());
            ready.fetch_add(1);
            while (!go.load()) Sleep(1);
            if (s == INVALID_SOCKET) return;
            SendBytes(s, AddressStream(i % 2 == 0 ? "10.9.0." + std::to_string(10 + i) : "host-" + std::to_string(i)));
            answered[size_t(i)] = ReceiveUntilClosed(s);
            closesocket(s);
        });
    }
    ASSERT_TRUE(PumpUntil([&] { return ready.load() == PEERS; }));
    go.store(true);
    for (std::thread& t : peers) t.join();
    for (int i = 0; i < PEERS; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(answered[size_t(i)], "");
        const std::string named = i % 2 == 0 ? "10.9.0." + std::to_string(10 + i) : "127.0.2." + std::to_string(10 + i);
        EXPECT_TRUE(PumpUntil([&] { return Listed(named, true); })) << named;
    }
    // The first address offered filled the empty box; the batch still has the receiver.
    EXPECT_FALSE(ControlText(IDC_RECIPIENT).empty());
    EXPECT_TRUE(appState.receiving.load());
    EXPECT_EQ(ControlText(IDC_STATUS).rfind(L"Receiving", 0), 0u);

    ASSERT_TRUE(SendBytes(batch, "def"));
    shutdown(batch, SD_SEND);
    ReceiveUntilClosed(batch);
    closesocket(batch);
    ASSERT_TRUE(PumpUntil([] { return !appState.receiving.load(); }));
    EXPECT_EQ(ReadWholeFile(store() / "held.txt"), "abcdef");
    // The batch's connection remembers its sender too.
    EXPECT_TRUE(Listed("127.0.0.1", true));
    EXPECT_EQ(ControlText(IDC_STATUS), L"Receiving complete.");
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(AddressStreams, AFloodOfIdleConnectionsHoldsFewThreadsAndKeepsNoAnnouncementOut) {
    const int before = ThreadCount();
    std::vector<SOCKET> idle;
    for (int i = 0; i < 600; ++i) {
        SOCKET s = ConnectFrom(("127.0.3." + std::to_string(1 + i % 250)).c_str());
        if (s != INVALID_SOCKET) idle.push_back(s);
    }
    ASSERT_GT(idle.size(), 500u);
    ASSERT_TRUE(PumpUntil([] { return WaitingCount() == transferTuning.waitingConnectionsMax; }));
    // One thread for each waiting connection at most, whatever the flood's size, once
    // the threads of the evicted ones have ended.
    EXPECT_TRUE(PumpUntil([&] { return ThreadCount() <= before + transferTuning.waitingConnectionsMax + 8; }))
        << ThreadCount() << " threads, " << before << " before";
    for (int i = 0; i < 10; ++i) {
        const std::string source = "127.0.4." + std::to_string(1 + i);
        SOCKET s = ConnectFrom(source.c_str());
        ASSERT_NE(s, INVALID_SOCKET);
        SendBytes(s, AddressStream(source));
        ReceiveUntilClosed(s);
        closesocket(s);
        EXPECT_TRUE(PumpUntil([&] { return Listed(source, true); })) << source;
    }
    for (SOCKET s : idle) closesocket(s);
    EXPECT_TRUE(PumpUntil([] { return WaitingCount() == 0; }));
    EXPECT_TRUE(Boxes().empty());
}

}  // namespace
