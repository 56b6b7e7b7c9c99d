// The receiver, fed by a peer that writes the stream from the test's own bytes.
//
// One ListenThread serves every test of this program (it cannot be stopped); each test
// points the store path at a fresh folder and plays one or two senders.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/app_state.h"
#include "platform/testing.h"
#include "platform/winbase.h"
#include "resources/resource_ids.h"
#include "transfer/receiver.h"
#include "transfer/tests/support/test_main_window.h"

using namespace transfer_test;
namespace fs = std::filesystem;

namespace {

const std::wstring COMPLETE = L"Receiving complete.";
const std::wstring NOT_ALL = L"Some files were not received.";

std::string FileRecord(size_t size, const std::string& name, const std::string& directory) {
    return "\n\nType:file\nSize:" + std::to_string(size) + "\nName:" + name + "\nDirectory:" + directory + "\n\n";
}

class Receiver : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        MainWindow();
        HANDLE thread = CreateThread(nullptr, 0, ListenThread, nullptr, 0, nullptr);
        CloseHandle(thread);
        ASSERT_TRUE(PumpUntilStatus(L"Server running"));
    }

    void SetUp() override {
        fs::create_directories(store());
        SetControlText(IDC_STORE_PATH, Widen(store().string()));
        SetControlText(IDC_STATUS, L"");
        SetControlText(IDC_RECIPIENT, L"");
        ClearBoxes();
        appState.stopRequested.store(false);
    }

    void TearDown() override { platform_testing::SetFaultHook(nullptr); }

    fs::path store() const { return sandbox.path / "store"; }

    // Plays one sender that writes stream and closes, and waits until the receiver has
    // shown endStatus and let go of the connection.
    void Receive(const std::string& stream, const std::wstring& endStatus) {
        std::atomic<bool> sent{false};
        std::thread peer([&] {
            SOCKET s = ConnectToPort(2904);
            EXPECT_NE(s, INVALID_SOCKET);
            SendBytes(s, stream);
            closesocket(s);
            sent.store(true);
        });
        bool ended = PumpUntil(
            [&] { return sent.load() && ControlText(IDC_STATUS) == endStatus && !appState.receiving.load(); });
        peer.join();
        EXPECT_TRUE(ended) << "status: " << Narrow(ControlText(IDC_STATUS));
    }

    static std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }
    static std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

    TempFolder sandbox;
};

TEST_F(Receiver, StoresAFileChosenByItselfByteForByte) {
    Receive("Version:3.0\nTotal:5\n\nType:file\nSize:5\nName:a.txt\nDirectory:/\n\nhello", COMPLETE);
    EXPECT_EQ(TreeOf(store()), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(ReadWholeFile(store() / "a.txt"), "hello");
    EXPECT_EQ(ProgressPosition(), 100);
    EXPECT_TRUE(ControlEnabled(IDC_SEND));
    EXPECT_FALSE(ControlEnabled(IDC_STOP));
}

TEST_F(Receiver, StoresAFolderTreeWithEmptyFoldersEmptyFilesAndLargeFiles) {
    // Larger than the reader's buffer and than a piece of content, and full of bytes
    // that look like headers.
    std::string big = PatternBytes(2560 * 1024 + 7, 1);
    std::string stream = "Version:3.0\nTotal:" + std::to_string(5 + big.size() + 3) +
                         "\n\nType:directory\nDirectory:Photos/"
                         "\n\nType:directory\nDirectory:Photos/2010/"
                         "\n\nType:directory\nDirectory:Photos/empty/" +
                         FileRecord(5, "a.jpg", "Photos\\") + "AAAAA" + FileRecord(0, "empty.txt", "Photos\\2010\\") +
                         FileRecord(big.size(), "big.bin", "Photos/2010/") + big + FileRecord(3, "top.txt", "/") +
                         "xyz";
    // A store path that ends with "/" is joined without doubling it.
    SetControlText(IDC_STORE_PATH, Widen(store().string() + "/"));
    Receive(stream, COMPLETE);
    EXPECT_EQ(TreeOf(store()),
              (std::vector<std::string>{"Photos/", "Photos/2010/", "Photos/2010/big.bin", "Photos/2010/empty.txt",
                                        "Photos/a.jpg", "Photos/empty/", "top.txt"}));
    EXPECT_EQ(ReadWholeFile(store() / "Photos/a.jpg"), "AAAAA");
    EXPECT_EQ(ReadWholeFile(store() / "Photos/2010/empty.txt"), "");
    EXPECT_TRUE(ReadWholeFile(store() / "Photos/2010/big.bin") == big);
    EXPECT_EQ(ReadWholeFile(store() / "top.txt"), "xyz");
    EXPECT_EQ(ProgressPosition(), 100);
}

TEST_F(Receiver, CreatesTheFoldersOfABatchOfOnlyEmptyFolders) {
    // The writer leaves the last Directory line unterminated; the connection's end ends it.
    Receive("Version:3.0\nTotal:0\n\nType:directory\nDirectory:A/\n\nType:directory\nDirectory:A/B/", COMPLETE);
    EXPECT_EQ(TreeOf(store()), (std::vector<std::string>{"A/", "A/B/"}));
    EXPECT_EQ(ProgressPosition(), 100);
}

TEST_F(Receiver, ReplacesAFileOfTheSameNameWithTheLastContent) {
    // Small and large files take different ways to the disk; the last one wins anyway.
    // Slow writes keep the first file's last pieces on their way while the second
    // arrives.
    platform_testing::SetFaultHook([](platform_testing::PlatformCall call) {
        if (call == platform_testing::CALL_WRITE_FILE) Sleep(20);
        return 0;
    });
    struct Case {
        const char* name;
        size_t first, second;
    } cases[] = {{"small, small", 24, 3},
                 {"large, small", 3 << 20, 3},
                 {"small, large", 24, (2 << 20) + 1},
                 {"large, shorter large", 3 << 20, (1 << 20) + 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetControlText(IDC_STATUS, L"");
        WriteWholeFile(store() / "a.txt", "an older text");
        std::string first = PatternBytes(c.first, 4), second = PatternBytes(c.second, 5);
        Receive("Version:3.0\nTotal:" + std::to_string(c.first + c.second) + FileRecord(c.first, "a.txt", "/") + first +
                    FileRecord(c.second, "a.txt", "/") + second,
                COMPLETE);
        EXPECT_TRUE(ReadWholeFile(store() / "a.txt") == second);
    }
}

TEST_F(Receiver, KeepsThePartOfAFileThatBrokeOff) {
    Receive("Version:3.0\nTotal:10" + FileRecord(10, "part.bin", "/") + "0123", NOT_ALL);
    EXPECT_EQ(ReadWholeFile(store() / "part.bin"), "0123");
}

TEST_F(Receiver, ReportsAShortTotalAsNotAllReceived) {
    Receive("Version:3.0\nTotal:9" + FileRecord(3, "a", "/") + "abc", NOT_ALL);
    EXPECT_EQ(ReadWholeFile(store() / "a"), "abc");
}

TEST_F(Receiver, TurnsASecondSenderAwayWhileTheFirstFinishes) {
    std::atomic<int> step{0};
    std::string secondGot = "unset";
    std::thread first([&] {
        SOCKET s = ConnectToPort(2904);
        SendBytes(s, "Version:3.0\nTotal:6" + FileRecord(6, "first.txt", "/") + "abc");
        step.store(1);
        while (step.load() < 2) Sleep(1);
        SendBytes(s, "def");
        closesocket(s);
        step.store(3);
    });
    ASSERT_TRUE(PumpUntil([&] { return step.load() == 1 && appState.receiving.load(); }));
    std::thread second([&] {
        SOCKET s = ConnectToPort(2904);
        SendBytes(s, "Version:3.0\nTotal:3" + FileRecord(3, "second.txt", "/") + "xyz");
        // The receiver closes this connection without reading it.
        secondGot = ReceiveUntilClosed(s);
        closesocket(s);
        step.store(2);
    });
    bool ended = PumpUntil(
        [&] { return step.load() == 3 && ControlText(IDC_STATUS) == COMPLETE && !appState.receiving.load(); });
    second.join();
    first.join();
    ASSERT_TRUE(ended);
    EXPECT_EQ(secondGot, "");
    EXPECT_EQ(TreeOf(store()), std::vector<std::string>{"first.txt"});
    EXPECT_EQ(ReadWholeFile(store() / "first.txt"), "abcdef");
}

TEST_F(Receiver, RefusesAStreamOfAnotherVersion) {
    const char* openings[] = {
        "Version:2.0\nTotal:3",
        "Version:3.01\nTotal:3",
        "version:3.0\nTotal:3",
        "Total:3",
    };
    for (const char* opening : openings) {
        SCOPED_TRACE(opening);
        ClearBoxes();
        SetControlText(IDC_STATUS, L"before");
        std::thread peer([&] {
            SOCKET s = ConnectToPort(2904);
            SendBytes(s, opening + FileRecord(3, "a", "/") + "abc");
            closesocket(s);
        });
        ASSERT_TRUE(PumpUntil([] { return Boxes().size() == 1; }));
        peer.join();
        EXPECT_EQ(Boxes()[0].caption, L"Error!");
        EXPECT_EQ(Boxes()[0].text, L"Sender using old version of program. It must be updated.");
        // The next sender is served while the box waits.
        EXPECT_FALSE(Boxes()[0].receivingAtShow);
        EXPECT_EQ(ControlText(IDC_STATUS), L"");
        EXPECT_TRUE(TreeOf(store()).empty());
    }
}

TEST_F(Receiver, ClosesAPortProbeSilently) {
    SetControlText(IDC_STATUS, L"Server running");
    SOCKET s = ConnectToPort(2904);
    ASSERT_NE(s, INVALID_SOCKET);
    closesocket(s);
    // A real stream after the probe shows the probe left the receiver free and quiet.
    Receive("Version:3.0\nTotal:1" + FileRecord(1, "after.txt", "/") + "!", COMPLETE);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(ReadWholeFile(store() / "after.txt"), "!");
}

TEST_F(Receiver, TakesAnAddressAsItsFlagsSay) {
    struct Case {
        const char* name;
        const wchar_t* boxBefore;
        const char* record;
        const wchar_t* boxAfter;
    } cases[] = {
        {"empty box, flags 0", L"", "\n\nType:ip\nSize:11\nFlags:0\n\n192.168.1.5\n\n", L"192.168.1.5"},
        {"filled box, flags 0", L"10.0.0.9", "\n\nType:ip\nSize:11\nFlags:0\n\n192.168.1.5\n\n", L"10.0.0.9"},
        {"filled box, flags 1", L"10.0.0.9", "\n\nType:ip\nSize:11\nFlags:1\n\n192.168.1.5\n\n", L"192.168.1.5"},
        {"size below 7", L"", "\n\nType:ip\nSize:5\nFlags:1\n\n1.2.3\n\n", L""},
        {"empty address", L"10.0.0.9", "\n\nType:ip\nSize:0\nFlags:1\n\n\n\n", L"10.0.0.9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetControlText(IDC_RECIPIENT, c.boxBefore);
        SetControlText(IDC_STATUS, L"");
        Receive(std::string("Version:3.0") + c.record, L"Recepient IP received");
        EXPECT_EQ(ControlText(IDC_RECIPIENT), c.boxAfter);
    }
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(TreeOf(store()).empty());
}

TEST_F(Receiver, TurnsStreamsAwayWithoutAStorePath) {
    SetControlText(IDC_STORE_PATH, L"");
    std::thread peer([] {
        SOCKET s = ConnectToPort(2904);
        SendBytes(s, "Version:3.0\n\nType:ip\nSize:11\nFlags:1\n\n192.168.1.5\n\n");
        closesocket(s);
    });
    ASSERT_TRUE(PumpUntil([] { return Boxes().size() == 1; }));
    peer.join();
    EXPECT_EQ(Boxes()[0].text, L"You have to set store path first.");
    EXPECT_FALSE(Boxes()[0].receivingAtShow);
    EXPECT_EQ(ControlText(IDC_RECIPIENT), L"");
}

// Every value that could name a place outside the store path is refused; the refused
// file's content is read past (it holds a record that must not be taken), and the
// next record is stored.
TEST_F(Receiver, RefusesNamesAndDirectoriesThatLeaveTheStorePath) {
    std::string longName(261, 'n');
    std::string tooLongPath(250, 'p');  // fits the 260-byte field, not the path limit
    struct Case {
        const char* name;
        std::string record;
    } cases[] = {
        {"empty name", FileRecord(3, "", "/")},
        {"name .", FileRecord(3, ".", "/")},
        {"name ..", FileRecord(3, "..", "/")},
        {"name with /", FileRecord(3, "../evil", "/")},
        {"name with \\", FileRecord(3, "..\\evil", "/")},
        {"name with NUL", FileRecord(3, std::string("ev\0il", 5), "/")},
        {"name over 260 bytes", FileRecord(3, longName, "/")},
        {"path over the limit", FileRecord(3, tooLongPath, "/")},
        {"directory ..", FileRecord(3, "evil", "../")},
        {"directory with ..", FileRecord(3, "evil", "a/../../")},
        {"directory with \\..", FileRecord(3, "evil", "a\\..\\..\\")},
        {"directory .", FileRecord(3, "evil", "./")},
        {"absolute directory", FileRecord(3, "evil", "/tmp/")},
        {"absolute directory with \\", FileRecord(3, "evil", "\\tmp\\")},
        {"directory with NUL", FileRecord(3, "evil", std::string("a\0b/", 4))},
        {"directory record ..", "\n\nType:directory\nDirectory:../evil/"},
        {"directory record absolute", "\n\nType:directory\nDirectory:/evil/"},
        {"directory record with .", "\n\nType:directory\nDirectory:a/./b/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(store());
        fs::create_directories(store());
        SetControlText(IDC_STATUS, L"");
        bool isFile = c.record.find("Type:file") != std::string::npos;
        std::string content = isFile ? "\n\nT" : "";
        std::string stream = "Version:3.0\nTotal:" + std::to_string(content.size() + 2) + c.record + content +
                             FileRecord(2, "ok.txt", "/") + "ok";
        Receive(stream, NOT_ALL);
        EXPECT_EQ(TreeOf(sandbox.path), (std::vector<std::string>{"store/", "store/ok.txt"}));
        EXPECT_EQ(ReadWholeFile(store() / "ok.txt"), "ok");
    }
}

TEST_F(Receiver, CountsFilesThatCannotBeOpenedOrWrittenAsNotReceived) {
    struct Case {
        const char* name;
        platform_testing::PlatformCall call;
        size_t size;
    } cases[] = {{"open fails", platform_testing::CALL_CREATE_FILE, 3000},
                 {"write fails", platform_testing::CALL_WRITE_FILE, 3000},
                 {"write of a large file fails", platform_testing::CALL_WRITE_FILE, 3 * 1024 * 1024}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(store());
        fs::create_directories(store());
        SetControlText(IDC_STATUS, L"");
        std::atomic<int> failures{1};
        platform_testing::SetFaultHook([&](platform_testing::PlatformCall call) {
            return call == c.call && failures.fetch_sub(1) > 0 ? 28 /* ENOSPC */ : 0;
        });
        std::string first = PatternBytes(c.size, 2);
        Receive("Version:3.0\nTotal:" + std::to_string(first.size() + 2) + FileRecord(first.size(), "first", "/") +
                    first + FileRecord(2, "second", "/") + "ok",
                NOT_ALL);
        platform_testing::SetFaultHook(nullptr);
        EXPECT_EQ(ReadWholeFile(store() / "second"), "ok");
        EXPECT_NE(ReadWholeFile(store() / "first"), first);
    }
}

TEST_F(Receiver, StopBreaksOffALargeReceive) {
    const size_t announced = 200u * 1024 * 1024;
    std::atomic<bool> stopped{false};
    std::thread peer([&] {
        SOCKET s = ConnectToPort(2904);
        SendBytes(s, "Version:3.0\nTotal:" + std::to_string(announced) + FileRecord(announced, "big", "/") +
                         std::string(4 * 1024 * 1024, 'x'));
        // The rest never comes: the receiver waits in a receive until Stop.
        while (!stopped.load()) Sleep(1);
        closesocket(s);
    });
    ASSERT_TRUE(
        PumpUntil([&] { return fs::exists(store() / "big") && fs::file_size(store() / "big") >= 4u * 1024 * 1024; }));
    EXPECT_FALSE(ControlEnabled(IDC_SEND));
    PressStop();
    bool ended = PumpUntil([] { return !appState.receiving.load() && ControlEnabled(IDC_SEND); });
    stopped.store(true);
    peer.join();
    ASSERT_TRUE(ended);
    EXPECT_EQ(ControlText(IDC_STATUS), L"Canceled.");
    EXPECT_EQ(appState.receiveSocket.load(), INVALID_SOCKET);
    // The receiver serves the next sender.
    appState.stopRequested.store(false);
    Receive("Version:3.0\nTotal:1" + FileRecord(1, "next", "/") + "n", COMPLETE);
}

}  // namespace
