// The main window as a receiver, driven as a user drives it. "Pause receiving" in the
// main menu: paused, the transfer port refuses a connection at once while discovery
// still answers a peer's request; a batch being stored goes on to its end; resumed, the
// next batch is stored; and the choice outlives a restart. And a batch that arrives
// while a selection dialog covers the main window shows its progress in that dialog's
// title. The peers speak with the test's own bytes, in the test program's own network
// namespace (platform/test_main.cpp).
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "core/app_state.h"
#include "discovery/discovery.h"
#include "platform/entry.h"
#include "platform/testing.h"
#include "platform/winsock.h"
#include "resources/resource_ids.h"
#include "resources/resource_parts.h"
#include "shell/main_dialog.h"
#include "shell/tests/support/shell_fixture.h"
#include "transfer/receiver.h"
#include "transfer/tests/support/raw_peer.h"

using platform_testing::MenuItemText;
using platform_testing::PumpUntil;

namespace {

const wchar_t PAUSED[] = L"Receiving is paused";
const wchar_t RUNNING[] = L"Server running";

// A connection to the transfer port of 127.0.0.1 through the layer: 0 when it was
// taken, else the error of the connect.
int ConnectError() {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    SOCKADDR_IN address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(2904);
    address.sin_addr.s_addr = inet_addr("127.0.0.1");
    int error = connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ? 0 : WSAGetLastError();
    closesocket(s);
    return error;
}

// The opening of a batch of one file in the top folder, up to its content.
std::string OpeningOfOneFile(const std::string& name, size_t size) {
    return "Version:3.0\nTotal:" + std::to_string(size) + "\n\nType:file\nSize:" + std::to_string(size) +
           "\nName:" + name + "\nDirectory:/\n\n";
}

std::wstring GetTitle(HWND window) {
    WCHAR text[200] = {};
    GetWindowTextW(window, text, 200);
    return text;
}

std::string ContentOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ReceivingWindowTest : public MainDialogTest {
protected:
    void SetUp() override {
        StoreSetting(L"ReceivingPaused", L"0");
        MainDialogTest::SetUp();
        ASSERT_EQ(Text(IDC_STATUS), RUNNING);
        // The menu item takes the choice once the listener has settled.
        ASSERT_TRUE(PumpUntil([] { return appState.listenerSettled.load(); }, 20000));
        store = std::filesystem::temp_directory_path() / ("pause-store-" + std::to_string(++stores));
        std::filesystem::create_directories(store);
        SetDlgItemTextW(dialog, IDC_STORE_PATH, store.wstring().c_str());
    }
    // The next dialog of the program finds the port free.
    void TearDown() override {
        SetReceivingPaused(true);
        MainDialogTest::TearDown();
        StoreSetting(L"ReceivingPaused", L"0");
        std::filesystem::remove_all(store);
    }
    void ChoosePause() { EXPECT_EQ(Command(IDM_PAUSE_RECEIVING), TRUE); }
    void Resume() {
        ChoosePause();
        EXPECT_TRUE(PumpUntil([&] { return Text(IDC_STATUS) == RUNNING && appState.listenerSettled.load(); }, 20000));
    }
    // The rest of a batch sent (on a thread of its own: the receiver's calls into the
    // window are served meanwhile) and how its connection ended: 0 for the orderly close
    // of a batch stored whole.
    int FinishBatch(int fd, const std::string& rest) {
        std::atomic<bool> done{false};
        int end = -1;
        std::thread peer([&] {
            transfer_test::RawSend(fd, rest);
            transfer_test::RawEndSending(fd);
            end = transfer_test::RawEndSeen(fd);
            transfer_test::RawClose(fd);
            done.store(true);
        });
        EXPECT_TRUE(PumpUntil([&] { return done.load(); }, 60000));
        peer.join();
        // The receiver is free for the next sender once it has shown the result, after
        // the close.
        EXPECT_TRUE(PumpUntil([] { return !appState.receiving.load(); }, 60000));
        return end;
    }
    int SendBatch(const std::string& name, const std::string& content) {
        int fd = transfer_test::RawConnect(2904);
        if (fd < 0) return -1;
        return FinishBatch(fd, OpeningOfOneFile(name, content.size()) + content);
    }
    std::filesystem::path store;
    static inline int stores = 0;
};

TEST_F(ReceivingWindowTest, PausedThePortRefusesAtOnceAndDiscoveryStillAnswersUntilResumed) {
    EXPECT_EQ(MenuItemText(appState.commandMenu, IDM_PAUSE_RECEIVING), L"Pause receiving");
    ChoosePause();
    EXPECT_EQ(MenuItemText(appState.commandMenu, IDM_PAUSE_RECEIVING), L"Resume receiving");
    EXPECT_EQ(Text(IDC_STATUS), PAUSED);
    EXPECT_EQ(ConnectError(), WSAECONNREFUSED);

    // A peer's request is answered with this side's address stream, sent to the peer's
    // own transfer port; the port is free here while paused, so the test's listener
    // takes it.
    SetDlgItemTextW(dialog, IDC_OWN_IP, L"10.1.2.3");
    // Discovery on the loopback adapter alone, interface 1 in every network namespace.
    platform_testing::SetTestAdapters({platform_testing::TestAdapter{"lo", {"127.0.0.1"}, true, false, 1}});
    StartDiscovery();
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    SOCKADDR_IN peerAddress{};
    peerAddress.sin_family = AF_INET;
    peerAddress.sin_port = htons(2904);
    peerAddress.sin_addr.s_addr = inet_addr("127.0.0.5");
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&peerAddress), sizeof peerAddress), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    std::atomic<bool> answered{false};
    std::string answer;
    std::thread peer([&] {
        SOCKET s = accept(listener, nullptr, nullptr);
        char piece[256];
        int n;
        while (s != INVALID_SOCKET && (n = recv(s, piece, sizeof piece, 0)) > 0) answer.append(piece, size_t(n));
        if (s != INVALID_SOCKET) closesocket(s);
        answered.store(true);
    });
    SOCKET datagrams = socket(AF_INET, SOCK_DGRAM, 0);
    SOCKADDR_IN from = peerAddress;
    from.sin_port = 0;
    ASSERT_EQ(bind(datagrams, reinterpret_cast<const sockaddr*>(&from), sizeof from), 0);
    in_addr through{inet_addr("127.0.0.1")};
    setsockopt(datagrams, IPPROTO_IP, IP_MULTICAST_IF, reinterpret_cast<const char*>(&through), sizeof through);
    SOCKADDR_IN group{};
    group.sin_family = AF_INET;
    group.sin_port = htons(2904);
    group.sin_addr.s_addr = inet_addr("239.123.126.129");
    // Each field right-aligned in 15 characters, then the peer's run id.
    const std::string request = " PelicanCourier        request000000000004242";
    EXPECT_EQ(sendto(datagrams, request.data(), int(request.size()), 0, reinterpret_cast<const sockaddr*>(&group),
                     sizeof group),
              int(request.size()));
    EXPECT_TRUE(PumpUntil([&] { return answered.load(); }, 30000));
    closesocket(listener);
    peer.join();
    closesocket(datagrams);
    StopDiscovery();
    platform_testing::ClearTestAdapters();
    EXPECT_NE(answer.find("10.1.2.3"), std::string::npos) << answer;
    EXPECT_EQ(Text(IDC_RECIPIENT), L"127.0.0.5");

    Resume();
    EXPECT_EQ(MenuItemText(appState.commandMenu, IDM_PAUSE_RECEIVING), L"Pause receiving");
    EXPECT_EQ(ConnectError(), 0);
}

TEST_F(ReceivingWindowTest, ABatchBeingStoredGoesOnToItsEndAndAResumedReceiverStoresTheNext) {
    const std::string content(200000, 'p');
    int fd = transfer_test::RawConnect(2904);
    ASSERT_GE(fd, 0);
    std::string opening = OpeningOfOneFile("first.bin", content.size());
    ASSERT_TRUE(transfer_test::RawSend(fd, opening + content.substr(0, 1000)));
    ASSERT_TRUE(PumpUntil([&] { return Text(IDC_STATUS) == L"Receiving"; }, 30000));

    ChoosePause();
    // The batch keeps its line; nobody new gets in.
    EXPECT_EQ(Text(IDC_STATUS), L"Receiving");
    EXPECT_EQ(ConnectError(), WSAECONNREFUSED);
    EXPECT_EQ(FinishBatch(fd, content.substr(1000)), 0);
    EXPECT_EQ(ContentOf(store / "first.bin"), content);
    EXPECT_EQ(ConnectError(), WSAECONNREFUSED);

    Resume();
    EXPECT_EQ(SendBatch("second.txt", "after the pause"), 0);
    EXPECT_EQ(ContentOf(store / "second.txt"), "after the pause");
}

TEST_F(ReceivingWindowTest, TheChoiceIsKeptAndAPausedStartOpensNoListener) {
    ChoosePause();
    std::wstring stored;
    ASSERT_TRUE(StoredSetting(L"ReceivingPaused", stored));
    EXPECT_EQ(stored, L"1");

    // The program started again: its dialog comes up paused, without a listener.
    Close();
    dialog = CreateDialogIndirectParamW(&programResources, &mainDialogTemplate, nullptr, MainDialogProc, 0);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return Text(IDC_STATUS) == PAUSED; }, 20000));
    EXPECT_TRUE(PumpUntil([] { return appState.listenerSettled.load(); }, 20000));
    EXPECT_EQ(MenuItemText(appState.commandMenu, IDM_PAUSE_RECEIVING), L"Resume receiving");
    EXPECT_EQ(ConnectError(), WSAECONNREFUSED);

    SetDlgItemTextW(dialog, IDC_STORE_PATH, store.wstring().c_str());
    Resume();
    ASSERT_TRUE(StoredSetting(L"ReceivingPaused", stored));
    EXPECT_EQ(stored, L"0");
    EXPECT_EQ(SendBatch("resumed.txt", "stored"), 0);
    EXPECT_EQ(ContentOf(store / "resumed.txt"), "stored");
}

// The batch arrives while the selection dialog is open over the main window: its title
// follows the percent, and is its own again once the batch has ended.
TEST_F(ReceivingWindowTest, ABatchArrivingUnderTheSelectionDialogShowsItsPercentInTheTitle) {
    const std::string content(300000, 'c');
    std::wstring own, during, after;
    int end = -1;
    platform_testing::SetDialogHook([&](HWND covering, WORD templateId) {
        if (templateId != IDD_SELECTION) return;
        own = GetTitle(covering);
        int fd = transfer_test::RawConnect(2904);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(
            transfer_test::RawSend(fd, OpeningOfOneFile("covered.bin", content.size()) + content.substr(0, 150000)));
        EXPECT_TRUE(PumpUntil([&] { return GetTitle(covering) != own; }, 30000));
        during = GetTitle(covering);
        end = FinishBatch(fd, content.substr(150000));
        EXPECT_TRUE(PumpUntil([&] { return GetTitle(covering) == own; }, 30000));
        after = GetTitle(covering);
        EndDialog(covering, 0);
    });
    Command(IDC_CHOOSE_FILES);
    platform_testing::SetDialogHook(nullptr);
    EXPECT_EQ(end, 0);
    EXPECT_EQ(ContentOf(store / "covered.bin"), content);
    ASSERT_FALSE(own.empty());
    // "Select files - 50%" or so: the dialog's own title, then the percent.
    EXPECT_EQ(during.rfind(own + L" - ", 0), 0u) << during;
    EXPECT_EQ(during.back(), L'%');
    EXPECT_EQ(after, own);
    EXPECT_EQ(Text(IDC_PROGRESS_LINE), L"");
}

}  // namespace
