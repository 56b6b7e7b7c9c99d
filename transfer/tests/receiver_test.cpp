// The receiver, fed by a peer that writes the stream from the test's own bytes.
//
// One ListenThread serves every test of this program (it cannot be stopped); each test
// points the store path at a fresh folder and plays one or two senders.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "core/app_state.h"
#include "core/shared_thread.h"
#include "platform/testing.h"
#include "platform/winbase.h"
#include "resources/resource_ids.h"
#include "transfer/receiver.h"
#include "transfer/tests/support/transfer_fixture.h"
#include "transfer/tests/support/tuning_override.h"
#include "transfer/waiting_connections.h"

using namespace transfer_test;
namespace fs = std::filesystem;

namespace {

const std::wstring COMPLETE = L"Receiving complete.";
const std::wstring NOT_ALL = L"Some files were not received.";

// How the peer (the sender) sees the receiver end its connection, waiting at most 20 s:
// an orderly close only for a stream stored whole, a reset for every other end.
enum PeerEnd { PEER_ORDERLY, PEER_RESET, PEER_OPEN };
PeerEnd EndSeenByPeer(SOCKET s) {
    DWORD wait = 20000;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&wait), sizeof wait);
    char bytes[4096];
    int got;
    while ((got = recv(s, bytes, sizeof bytes, 0)) > 0) {}
    if (got == 0) return PEER_ORDERLY;
    return WSAGetLastError() == WSAECONNRESET ? PEER_RESET : PEER_OPEN;
}

bool ClosedByReceiver(SOCKET s) { return EndSeenByPeer(s) != PEER_OPEN; }

// Sends bytes and then waits for the end; a reset that a send meets is the end seen
// (the receive after it would find the connection merely closed).
PeerEnd SendAndSeeEnd(SOCKET s, const std::string& bytes, bool endSending) {
    if (!SendBytes(s, bytes)) return WSAGetLastError() == WSAECONNRESET ? PEER_RESET : PEER_OPEN;
    if (endSending) shutdown(s, SD_SEND);
    return EndSeenByPeer(s);
}

// The status line says text, or text and then the line that says why.
bool StatusIs(const std::wstring& text) {
    std::wstring status = ControlText(IDC_STATUS);
    return status == text || status.rfind(text + L"\n", 0) == 0;
}

std::wstring ReasonLine() {
    std::wstring status = ControlText(IDC_STATUS);
    size_t newline = status.find(L'\n');
    return newline == std::wstring::npos ? std::wstring() : status.substr(newline + 1);
}

// Files of the folder under a temporary name, as content arrives before it is whole.
std::vector<fs::path> TemporaryFiles(const fs::path& folder) {
    std::vector<fs::path> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        std::string name = entry.path().filename().string();
        if (name.rfind(".pelican-", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".tmp")
            found.push_back(entry.path());
    }
    return found;
}

std::string FileRecord(size_t size, const std::string& name, const std::string& directory) {
    return "\n\nType:file\nSize:" + std::to_string(size) + "\nName:" + name + "\nDirectory:" + directory + "\n\n";
}

// Sends a batch of the one file name holding "x" on s, ends it, waits for the
// receiver's close and closes s. Whether it was stored shows in the store.
void SendBatchOn(SOCKET s, const std::string& name) {
    SendBytes(s, "Version:3.0\nTotal:1" + FileRecord(1, name, "/") + "x");
    shutdown(s, SD_SEND);
    ReceiveUntilClosed(s);
    closesocket(s);
}

// One source that keeps a connection open that never sends a byte, and opens the next
// as soon as the receiver closes it, until stop.
void KeepIdleConnection(const char* source, const std::atomic<bool>& stop, std::atomic<int>& reopened) {
    while (!stop.load()) {
        SOCKET s = ConnectFrom(source);
        if (s == INVALID_SOCKET) {
            Sleep(10);
            continue;
        }
        DWORD wait = 50;
        setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&wait), sizeof wait);
        char byte;
        while (!stop.load() && recv(s, &byte, 1, 0) < 0 && WSAGetLastError() == WSAETIMEDOUT) {}
        closesocket(s);
        reopened.fetch_add(1);
    }
}

class Receiver : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(StartReceiver()); }

    void SetUp() override {
        fs::create_directories(store());
        SetControlText(IDC_STORE_PATH, Widen(store().string()));
        SetControlText(IDC_STATUS, L"");
        SetControlText(IDC_RECIPIENT, L"");
        test_face::SetUnchosenStorePath("");
        ClearBoxes();
        appState.stopRequested.store(false);
    }

    void TearDown() override {
        platform_testing::SetFaultHook(nullptr);
        SetOpeningHeaderTimeout(5000);
    }

    fs::path store() const { return sandbox.path / "store"; }

    // Plays one sender that writes stream, ends its side and waits for the receiver's
    // close, as the program's sender does; waits until the receiver has shown endStatus
    // (and maybe the line that says why) and let go of the connection. Returns how the
    // sender saw the connection end: a batch stored whole must end in order, one that
    // was not with a reset.
    PeerEnd Receive(const std::string& stream, const std::wstring& endStatus) {
        std::atomic<bool> sent{false};
        PeerEnd seen = PEER_OPEN;
        std::thread peer([&] {
            SOCKET s = ConnectToPort(2904);
            EXPECT_NE(s, INVALID_SOCKET);
            seen = SendAndSeeEnd(s, stream, true);
            closesocket(s);
            sent.store(true);
        });
        bool ended = PumpUntil([&] { return sent.load() && StatusIs(endStatus) && !appState.receiving.load(); });
        peer.join();
        EXPECT_TRUE(ended) << "status: " << Narrow(ControlText(IDC_STATUS));
        if (endStatus == COMPLETE) {
            EXPECT_EQ(seen, PEER_ORDERLY);
        } else if (endStatus == NOT_ALL) {
            EXPECT_EQ(seen, PEER_RESET);
        }
        return seen;
    }

    // Runs work as the peer while this thread serves the window, and waits until the
    // receiver is free again.
    static void AsPeer(const std::function<void()>& work) {
        std::atomic<bool> done{false};
        std::thread peer([&] {
            work();
            done.store(true);
        });
        bool ended = PumpUntil([&] { return done.load() && !appState.receiving.load(); });
        peer.join();
        EXPECT_TRUE(ended);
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

// A stream received while a batch of our own is on its way leaves Send to that batch:
// the batch switches it back when it ends.
TEST_F(Receiver, LeavesSendOffWhileABatchOfOursRuns) {
    appState.sending.store(true);
    Receive("Version:3.0\nTotal:5\n\nType:file\nSize:5\nName:a.txt\nDirectory:/\n\nhello", COMPLETE);
    appState.sending.store(false);
    EXPECT_FALSE(ControlEnabled(IDC_SEND));
    EXPECT_TRUE(ControlEnabled(IDC_STOP));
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

// What arrived of a file cut off is kept beside it, never under its own name: a whole
// file of that name stays as it was, and a later whole arrival takes the name and
// removes its .pelican-part (only its own).
TEST_F(Receiver, KeepsThePartOfAFileThatBrokeOffBesideTheOldFile) {
    for (bool existed : {false, true}) {
        SCOPED_TRACE(existed ? "replacing" : "new");
        fs::remove_all(store());
        fs::create_directories(store());
        SetControlText(IDC_STATUS, L"");
        if (existed) WriteWholeFile(store() / "part.bin", "the whole old file");
        WriteWholeFile(store() / "other.pelican-part", "someone else's");
        WriteWholeFile(store() / "part.bin.part", "another program's");
        Receive("Version:3.0\nTotal:10" + FileRecord(10, "part.bin", "/") + "0123", NOT_ALL);
        EXPECT_EQ(ReasonLine(), L"Stream broken: part.bin");
        EXPECT_EQ(fs::exists(store() / "part.bin"), existed);
        if (existed) {
            EXPECT_EQ(ReadWholeFile(store() / "part.bin"), "the whole old file");
        }
        EXPECT_EQ(ReadWholeFile(store() / "part.bin.pelican-part"), "0123");
        EXPECT_TRUE(TemporaryFiles(store()).empty());

        SetControlText(IDC_STATUS, L"");
        Receive("Version:3.0\nTotal:10" + FileRecord(10, "part.bin", "/") + "0123456789", COMPLETE);
        EXPECT_EQ(TreeOf(store()), (std::vector<std::string>{"other.pelican-part", "part.bin", "part.bin.part"}));
        EXPECT_EQ(ReadWholeFile(store() / "part.bin"), "0123456789");
    }
}

// A name that takes the file system's longest name leaves no room for the suffix: what
// arrived of it stays under its temporary name, and the old file stays as it was.
TEST_F(Receiver, KeepsTheInterruptedContentOfALongNameUnderItsTemporaryName) {
    std::string name;
    for (int i = 0; i < 127; ++i) name += "\xc3\xa9";  // 254 bytes
    WriteWholeFile(store() / name, "old");
    Receive("Version:3.0\nTotal:10" + FileRecord(10, name, "/") + "0123", NOT_ALL);
    EXPECT_EQ(ReadWholeFile(store() / name), "old");
    std::vector<fs::path> temporary = TemporaryFiles(store());
    ASSERT_EQ(temporary.size(), 1u);
    EXPECT_EQ(ReadWholeFile(temporary[0]), "0123");
    EXPECT_EQ(TreeOf(store()).size(), 2u);
}

TEST_F(Receiver, ReportsAShortTotalAsNotAllReceived) {
    Receive("Version:3.0\nTotal:9" + FileRecord(3, "a", "/") + "abc", NOT_ALL);
    EXPECT_EQ(ReasonLine(), L"Bytes received: 3 of 9");
    EXPECT_EQ(ReadWholeFile(store() / "a"), "abc");
}

// A file that replaces another keeps its permission bits; a symbolic link of that name
// is replaced by the file, and its target is left as it was.
TEST_F(Receiver, ReplacesAFileWithItsPermissionsAndALinkByAFile) {
    WriteWholeFile(store() / "script.sh", "old script");
    ASSERT_EQ(chmod((store() / "script.sh").c_str(), 0750), 0);
    WriteWholeFile(sandbox.path / "target", "the link's target");
    fs::create_symlink(sandbox.path / "target", store() / "link");
    Receive("Version:3.0\nTotal:6" + FileRecord(3, "script.sh", "/") + "new" + FileRecord(3, "link", "/") + "abc",
            COMPLETE);
    EXPECT_EQ(ReadWholeFile(store() / "script.sh"), "new");
    struct stat status;
    ASSERT_EQ(stat((store() / "script.sh").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0750u);
    EXPECT_FALSE(fs::is_symlink(store() / "link"));
    EXPECT_EQ(ReadWholeFile(store() / "link"), "abc");
    EXPECT_EQ(ReadWholeFile(sandbox.path / "target"), "the link's target");
    EXPECT_EQ(TreeOf(store()), (std::vector<std::string>{"link", "script.sh"}));
}

// A store that cannot be written (read-only, or its disk full) ends with a reset, which
// the sender waiting for the close takes as a batch not stored, and the result says why
// and which file.
TEST_F(Receiver, ABatchThatCouldNotBeStoredEndsWithAResetAndSaysWhy) {
    struct Case {
        const char* name;
        platform_testing::PlatformCall call;
        int error;
        size_t size;
        const wchar_t* reason;
    } cases[] = {
        {"read-only store", platform_testing::CALL_CREATE_FILE, EROFS, 3000, L"Cannot write: a.bin"},
        {"disk full", platform_testing::CALL_WRITE_FILE, ENOSPC, 3000, L"No space left: a.bin"},
        {"disk full in a large file", platform_testing::CALL_WRITE_FILE, ENOSPC, 3u << 20, L"No space left: a.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(store());
        fs::create_directories(store());
        SetControlText(IDC_STATUS, L"");
        WriteWholeFile(store() / "a.bin", "old");
        platform_testing::SetFaultHook(
            [&](platform_testing::PlatformCall call) { return call == c.call ? c.error : 0; });
        std::string content = PatternBytes(c.size, 3);
        EXPECT_EQ(Receive("Version:3.0\nTotal:" + std::to_string(c.size) + FileRecord(c.size, "a.bin", "/") + content,
                          NOT_ALL),
                  PEER_RESET);
        platform_testing::SetFaultHook(nullptr);
        EXPECT_EQ(ReasonLine(), c.reason);
        EXPECT_EQ(ReadWholeFile(store() / "a.bin"), "old");
        EXPECT_TRUE(TemporaryFiles(store()).empty());
    }
}

// A batch larger than the store's free space is refused right after its opening header:
// nothing is written, the rest is not read, and the sender sees a reset at once.
TEST_F(Receiver, RefusesABatchLargerThanTheFreeSpace) {
    const int64_t total = int64_t(1) << 62;
    std::atomic<PeerEnd> seen{PEER_OPEN};
    std::thread peer([&] {
        SOCKET s = ConnectToPort(2904);
        // Nothing more is sent, and the stream is not closed: only the refusal ends it.
        seen.store(SendAndSeeEnd(s,
                                 "Version:3.0\nTotal:" + std::to_string(total) +
                                     FileRecord(size_t(total), "huge", "/") + std::string(64 * 1024, 'h'),
                                 false));
        closesocket(s);
    });
    bool ended = PumpUntil([&] { return seen.load() != PEER_OPEN && !appState.receiving.load(); });
    peer.join();
    ASSERT_TRUE(ended);
    EXPECT_EQ(seen.load(), PEER_RESET);
    std::wstring status = ControlText(IDC_STATUS);
    std::wstring expected =
        L"Not enough free space: the batch needs " + std::to_wstring(total) + L" bytes, the store has ";
    EXPECT_EQ(status.rfind(expected, 0), 0u) << Narrow(status);
    EXPECT_NE(status.find(L" bytes free."), std::wstring::npos) << Narrow(status);
    EXPECT_TRUE(TreeOf(store()).empty());
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(ControlEnabled(IDC_SEND));
    // A batch that fits is stored as before.
    Receive("Version:3.0\nTotal:2" + FileRecord(2, "ok", "/") + "ok", COMPLETE);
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
    bool ended = PumpUntil([&] { return step.load() == 3 && StatusIs(COMPLETE) && !appState.receiving.load(); });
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
        {"host name, flags 1", L"10.0.0.9", "\n\nType:ip\nSize:10\nFlags:1\n\nhost-a.lan\n\n", L"host-a.lan"},
        {"newline in the address", L"10.0.0.9", "\n\nType:ip\nSize:12\nFlags:1\n\n192.168.1.5\n\n\n", L"10.0.0.9"},
        {"escape characters", L"10.0.0.9", "\n\nType:ip\nSize:11\nFlags:1\n\n\x1b[2J1.2.3.4\n\n", L"10.0.0.9"},
        {"16 characters", L"", "\n\nType:ip\nSize:16\nFlags:1\n\n1234567890123456\n\n", L""},
        {"space", L"", "\n\nType:ip\nSize:8\nFlags:1\n\n1.2.3 .4\n\n", L""},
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

// The first start's folder (the face's unchosen store path) is made by the batch that
// arrives for it, parents too; a missing folder the user chose is never made.
TEST_F(Receiver, MakesOnlyTheFirstStartFolderWhenABatchArrives) {
    struct Case {
        const char* name;
        bool unchosen;
        const std::wstring& status;
    } cases[] = {
        {"first start", true, COMPLETE},
        {"chosen and missing", false, NOT_ALL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path folder = sandbox.path / "Downloads" / "Pelican Courier";
        fs::remove_all(sandbox.path / "Downloads");
        SetControlText(IDC_STORE_PATH, Widen(folder.string()));
        test_face::SetUnchosenStorePath(c.unchosen ? folder.string() : (sandbox.path / "elsewhere").string());
        Receive("Version:3.0\nTotal:5\n\nType:file\nSize:5\nName:a.txt\nDirectory:/\n\nhello", c.status);
        EXPECT_EQ(fs::is_directory(folder), c.unchosen);
        if (c.unchosen) {
            EXPECT_EQ(ReadWholeFile(folder / "a.txt"), "hello");
        }
    }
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
        EXPECT_EQ(ReasonLine().rfind(L"No space left: ", 0), 0u) << Narrow(ReasonLine());
        // Files of different names are stored side by side, so the one call that
        // fails may be either file's: that one is not stored, the other is whole.
        bool firstWhole = ReadWholeFile(store() / "first") == first;
        bool secondWhole = ReadWholeFile(store() / "second") == "ok";
        EXPECT_NE(firstWhole, secondWhole);
    }
}

// Stop leaves the old file as it was and what arrived beside it, never zeros where
// nothing arrived, and the sender sees a reset.
TEST_F(Receiver, StopBreaksOffALargeReceive) {
    const size_t announced = 200u * 1024 * 1024;
    const size_t sent = 4u * 1024 * 1024;
    WriteWholeFile(store() / "big", "the old big file");
    std::atomic<PeerEnd> seen{PEER_OPEN};
    std::thread peer([&] {
        SOCKET s = ConnectToPort(2904);
        // The rest never comes: the receiver waits in a receive until Stop.
        seen.store(SendAndSeeEnd(s,
                                 "Version:3.0\nTotal:" + std::to_string(announced) + FileRecord(announced, "big", "/") +
                                     std::string(sent, 'x'),
                                 false));
        closesocket(s);
    });
    ASSERT_TRUE(PumpUntil([&] {
        std::vector<fs::path> temporary = TemporaryFiles(store());
        return temporary.size() == 1 && fs::file_size(temporary[0]) >= sent;
    }));
    EXPECT_FALSE(ControlEnabled(IDC_SEND));
    PressStop();
    bool ended = PumpUntil([] { return !appState.receiving.load() && ControlEnabled(IDC_SEND); });
    peer.join();
    ASSERT_TRUE(ended);
    EXPECT_EQ(seen.load(), PEER_RESET);
    EXPECT_EQ(ControlText(IDC_STATUS), L"Canceled.");
    EXPECT_EQ(appState.receiveSocket.load(), INVALID_SOCKET);
    EXPECT_EQ(ReadWholeFile(store() / "big"), "the old big file");
    std::string part = ReadWholeFile(store() / "big.pelican-part");
    EXPECT_LE(part.size(), sent);
    EXPECT_EQ(part.find_first_not_of('x'), std::string::npos);
    EXPECT_TRUE(TemporaryFiles(store()).empty());
    // The receiver serves the next sender.
    appState.stopRequested.store(false);
    Receive("Version:3.0\nTotal:1" + FileRecord(1, "next", "/") + "n", COMPLETE);
}

TEST_F(Receiver, StoresANameWithABackslashAsItIs) {
    Receive("Version:3.0\nTotal:3" + FileRecord(3, "a\\b", "/") + "abc", COMPLETE);
    EXPECT_EQ(TreeOf(store()), std::vector<std::string>{"a\\b"});
    EXPECT_EQ(ReadWholeFile(store() / "a\\b"), "abc");
}

// The stored tree is the one that making the records one after another gives, however
// the files are shared out among the writers.
TEST_F(Receiver, StoresTheTreeThatStreamOrderGives) {
    struct Case {
        const char* name;
        std::string records;
        std::vector<std::string> tree;
    } cases[] = {
        {"file x, directory x/, file x/y: x stays a file",
         FileRecord(3, "x", "/") + "abc" + "\n\nType:directory\nDirectory:x/" + FileRecord(3, "y", "x/") + "def",
         {"x"}},
        {"file a/b before its directory a/: the file finds no folder",
         FileRecord(3, "b", "a/") + "abc" + "\n\nType:directory\nDirectory:a/",
         {"a/"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(store());
        fs::create_directories(store());
        SetControlText(IDC_STATUS, L"");
        Receive("Version:3.0\nTotal:6" + c.records, NOT_ALL);
        EXPECT_EQ(TreeOf(store()), c.tree);
    }
    Receive("Version:3.0\nTotal:3" + FileRecord(3, "x", "/") + "abc" + "\n\nType:directory\nDirectory:x/", COMPLETE);
    EXPECT_EQ(ReadWholeFile(store() / "x"), "abc");
}

TEST_F(Receiver, OpensNothingForAFileHeaderCutOffByTheEnd) {
    const std::string cutOff = "Version:3.0\nTotal:5\n\nType:file\nSize:5\nName:rep";
    WriteWholeFile(store() / "rep", "kept");
    Receive(cutOff, NOT_ALL);
    EXPECT_EQ(ReadWholeFile(store() / "rep"), "kept");
    fs::remove(store() / "rep");
    SetControlText(IDC_STATUS, L"");
    Receive(cutOff, NOT_ALL);
    EXPECT_TRUE(TreeOf(store()).empty());
}

// Only a regular (or new) file is written: opening a FIFO would wait for a reader
// forever, and a device is not the user's file.
TEST_F(Receiver, RefusesToStoreIntoAFifoOrADevice) {
    ASSERT_EQ(mkfifo((store() / "pipe").c_str(), 0600), 0);
    fs::create_symlink("/dev/null", store() / "null");
    Receive("Version:3.0\nTotal:8" + FileRecord(3, "pipe", "/") + "abc" + FileRecord(3, "null", "/") + "def" +
                FileRecord(2, "ok.txt", "/") + "ok",
            NOT_ALL);
    EXPECT_TRUE(fs::is_fifo(store() / "pipe"));
    EXPECT_EQ(ReadWholeFile(store() / "ok.txt"), "ok");
    // The receiver is free for the next sender.
    Receive("Version:3.0\nTotal:1" + FileRecord(1, "next", "/") + "n", COMPLETE);
}

// Writes into a file whose folder was removed succeed on Linux; the file is gone all the
// same, and the result must say so.
TEST_F(Receiver, CountsAFileWhoseStoreWasRemovedWhileItArrivedAsNotReceived) {
    const size_t size = 3u << 20;
    std::string content = PatternBytes(size, 7);
    std::atomic<bool> removed{false};
    std::thread peer([&] {
        SOCKET s = ConnectToPort(2904);
        SendBytes(s, "Version:3.0\nTotal:" + std::to_string(size) + FileRecord(size, "last", "/") +
                         content.substr(0, 2u << 20));
        while (!removed.load()) Sleep(1);
        SendBytes(s, content.substr(2u << 20));
        closesocket(s);
    });
    ASSERT_TRUE(PumpUntil([&] {
        std::vector<fs::path> temporary = TemporaryFiles(store());
        return temporary.size() == 1 && fs::file_size(temporary[0]) > 0;
    }));
    fs::remove_all(store());
    removed.store(true);
    bool ended = PumpUntil([] { return StatusIs(NOT_ALL) && !appState.receiving.load(); });
    peer.join();
    EXPECT_TRUE(ended) << "status: " << Narrow(ControlText(IDC_STATUS));
}

// Files this large are received straight into their mapped storage, where the machine
// has the cores for it.
constexpr size_t MAPPED = (40u << 20) + 7;

// A large file arrives into its temporary file's mapped storage: its own name holds the
// old file until the new one is whole, and a cut-off one keeps what arrived beside it,
// cut to that length (no zeros where nothing arrived).
TEST_F(Receiver, StoresALargeFileWholeOrAsFarAsItArrived) {
    ForcedMapping mapping;
    std::string big = PatternBytes(MAPPED, 11);
    struct Case {
        const char* name;
        size_t sent;
        bool existed;
        const std::wstring& status;
    } cases[] = {{"whole", MAPPED, false, COMPLETE},
                 {"whole over an old file", MAPPED, true, COMPLETE},
                 {"cut off", (9u << 20) + 1, false, NOT_ALL},
                 {"cut off over an old file", (9u << 20) + 1, true, NOT_ALL}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(store());
        fs::create_directories(store());
        SetControlText(IDC_STATUS, L"");
        if (c.existed) WriteWholeFile(store() / "big", "old");
        std::string stream = "Version:3.0\nTotal:" + std::to_string(MAPPED + 2) + FileRecord(2, "a", "/") + "ok" +
                             FileRecord(MAPPED, "big", "/") + big.substr(0, c.sent);
        Receive(stream, c.status);
        EXPECT_EQ(ReadWholeFile(store() / "a"), "ok");
        EXPECT_TRUE(TemporaryFiles(store()).empty());
        if (c.sent == MAPPED) {
            EXPECT_TRUE(ReadWholeFile(store() / "big") == big);
            EXPECT_FALSE(fs::exists(store() / "big.pelican-part"));
        } else {
            EXPECT_EQ(ReasonLine(), L"Stream broken: big");
            EXPECT_EQ(fs::exists(store() / "big"), c.existed);
            if (c.existed) {
                EXPECT_EQ(ReadWholeFile(store() / "big"), "old");
            }
            EXPECT_TRUE(ReadWholeFile(store() / "big.pelican-part") == big.substr(0, c.sent));
        }
    }
}

// Someone cuts the file to nothing while its content arrives: the receiver lives on,
// counts the file as not received and stays in step with the stream.
TEST_F(Receiver, CountsALargeFileCutShortWhileItArrivesAsNotReceived) {
    ForcedMapping mapping;
    std::string big = PatternBytes(MAPPED, 12);
    std::atomic<bool> cut{false};
    std::thread peer([&] {
        SOCKET s = ConnectToPort(2904);
        SendBytes(s, "Version:3.0\nTotal:" + std::to_string(MAPPED + 4) + FileRecord(MAPPED, "big", "/") +
                         big.substr(0, 1u << 20));
        while (!cut.load()) Sleep(1);
        SendBytes(s, big.substr(1u << 20) + FileRecord(4, "next", "/") + "next");
        closesocket(s);
    });
    // Mapped: its temporary file made its announced size as soon as it is opened.
    fs::path temporary;
    ASSERT_TRUE(PumpUntil([&] {
        std::vector<fs::path> found = TemporaryFiles(store());
        if (found.size() == 1 && fs::file_size(found[0]) == MAPPED) temporary = found[0];
        return !temporary.empty();
    }));
    EXPECT_FALSE(fs::exists(store() / "big"));
    fs::resize_file(temporary, 0);
    cut.store(true);
    bool ended = PumpUntil([] { return StatusIs(NOT_ALL) && !appState.receiving.load(); });
    peer.join();
    EXPECT_TRUE(ended) << "status: " << Narrow(ControlText(IDC_STATUS));
    EXPECT_EQ(ReadWholeFile(store() / "next"), "next");
}

TEST_F(Receiver, StoresLargeFilesWhoseStorageCannotBeMappedAndFailsThoseWhoseStorageRanOut) {
    ForcedMapping mapping;
    std::string big = PatternBytes(MAPPED, 13);
    struct Case {
        const char* name;
        platform_testing::PlatformCall call;
        const std::wstring& status;
        bool whole;
    } cases[] = {
        {"mapping refused", platform_testing::CALL_MAP_FILE, COMPLETE, true},
        {"storage ran out", platform_testing::CALL_FAULT_IN, NOT_ALL, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(store());
        fs::create_directories(store());
        SetControlText(IDC_STATUS, L"");
        platform_testing::SetFaultHook([&](platform_testing::PlatformCall call) { return call == c.call ? 28 : 0; });
        Receive("Version:3.0\nTotal:" + std::to_string(MAPPED + 4) + FileRecord(MAPPED, "big", "/") + big +
                    FileRecord(4, "next", "/") + "next",
                c.status);
        platform_testing::SetFaultHook(nullptr);
        EXPECT_EQ(ReadWholeFile(store() / "big") == big, c.whole);
        EXPECT_EQ(ReadWholeFile(store() / "next"), "next");
    }
}

// A peer that opens refused stream after stream gets one box; the others end with a
// line on the standard error, and each connection is closed at once.
TEST_F(Receiver, ShowsOneErrorBoxForAFloodOfRefusedStreams) {
    const int FLOOD = 20;
    std::vector<std::wstring> shown;
    std::atomic<bool> boxUp{false};
    std::atomic<int> closed{0};
    std::atomic<bool> boxDismissed{false};
    test_face::WhileABoxIsUp([&](const std::wstring& text) {
        shown.push_back(text);
        boxUp.store(true);
        // The user looks at the box while the flood goes on.
        test_face::WaitUntil([&] { return closed.load() == FLOOD; }, 30000);
        boxDismissed.store(true);
    });
    testing::internal::CaptureStderr();
    std::thread peer([&] {
        for (int i = 0; i <= FLOOD; ++i) {
            SOCKET s = ConnectToPort(2904);
            SendBytes(s, "Version:2.0\nTotal:0\n\n");
            bool wasClosed = ClosedByReceiver(s);
            closesocket(s);
            if (i == 0) {
                while (!boxUp.load()) Sleep(1);
            } else if (wasClosed) {
                closed.fetch_add(1);
            }
        }
    });
    bool ended = PumpUntil([&] { return closed.load() == FLOOD && !appState.receiving.load(); });
    peer.join();
    // The box is up on the refused connection's thread, and reads this test's counts.
    PumpUntil([&] { return boxDismissed.load(); });
    PumpUntil([&] { return !appState.receiving.load(); });
    std::string errors = testing::internal::GetCapturedStderr();
    InstallBoxRecorder();
    EXPECT_TRUE(ended) << "connections closed: " << closed.load();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], L"Sender using old version of program. It must be updated.");
    EXPECT_NE(errors.find("Sender using old version of program. It must be updated."), std::string::npos);
    // Send is enabled again after each refusal.
    EXPECT_TRUE(ControlEnabled(IDC_SEND));
}

// With every descriptor taken, accept fails; the receiver waits and accepts again.
TEST_F(Receiver, AcceptsAgainAfterDescriptorsRanOut) {
    // The waiting accept holds a descriptor already; the one after it finds none. The
    // peer's socket is made before the table is filled.
    SOCKET first = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_NE(first, INVALID_SOCKET);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    rlimit low = old;
    low.rlim_cur = std::min<rlim_t>(old.rlim_cur, 256);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> fillers;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fillers.push_back(fd);
    SOCKADDR_IN address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(2904);
    address.sin_addr.s_addr = inet_addr("127.0.0.1");
    EXPECT_EQ(connect(first, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // Long enough for the next accept to fail at least once.
    platform_testing::PumpFor(300);
    for (int fd : fillers) ::close(fd);
    setrlimit(RLIMIT_NOFILE, &old);
    closesocket(first);
    EXPECT_FALSE(fillers.empty());
    Receive("Version:3.0\nTotal:1" + FileRecord(1, "late", "/") + "!", COMPLETE);
    EXPECT_EQ(ReadWholeFile(store() / "late"), "!");
}

// Connections that never send their opening header, each opened again as soon as the
// receiver closes it (after the header's time): every good batch gets through all the
// same, and no box is shown.
TEST_F(Receiver, LetsEveryGoodBatchInPastIdleConnectionsThatReopen) {
    SetOpeningHeaderTimeout(300);
    const char* sources[] = {"127.0.0.10", "127.0.0.11", "127.0.0.12", "127.0.0.13",
                             "127.0.0.14", "127.0.0.15", "127.0.0.16", "127.0.0.17"};
    std::atomic<bool> stop{false};
    std::atomic<int> reopened{0};
    std::vector<std::thread> idle;
    for (const char* source : sources) idle.emplace_back([&, source] { KeepIdleConnection(source, stop, reopened); });
    // The idle connections have been closed for their silence and opened again.
    PumpUntil([&] { return reopened.load() >= 16; });
    const int BATCHES = 10;
    int stored = 0;
    for (int i = 0; i < BATCHES; ++i) {
        std::string name = "good" + std::to_string(i);
        AsPeer([&] { SendBatchOn(ConnectToPort(2904), name); });
        if (fs::exists(store() / name) && ReadWholeFile(store() / name) == "x") ++stored;
    }
    stop.store(true);
    for (std::thread& t : idle) t.join();
    EXPECT_EQ(stored, BATCHES);
    EXPECT_GE(reopened.load(), 16);
    EXPECT_TRUE(Boxes().empty());
}

// With the set full (128 connections, two from each of 64 addresses), the oldest idle
// connection makes room for the next one; the others wait on, and still send their
// batches.
TEST_F(Receiver, EvictsTheOldestIdleConnectionWhenTheSetIsFull) {
    SetOpeningHeaderTimeout(60000);
    // Connections of earlier tests have left the set.
    ASSERT_TRUE(PumpUntil([] { return WaitingCount() == 0; }));
    std::vector<SOCKET> idle;
    for (int i = 0; i < 128; ++i) {
        std::string source = "127.0.1." + std::to_string(1 + i / 2);
        idle.push_back(ConnectFrom(source.c_str()));
        ASSERT_NE(idle.back(), INVALID_SOCKET) << i;
    }
    ASSERT_TRUE(PumpUntil([] { return WaitingCount() == 128; }));
    bool oldestClosed = false;
    AsPeer([&] {
        SendBatchOn(ConnectToPort(2904), "newcomer");
        oldestClosed = ClosedByReceiver(idle[0]);
    });
    EXPECT_TRUE(oldestClosed);
    EXPECT_EQ(ReadWholeFile(store() / "newcomer"), "x");
    AsPeer([&] { SendBatchOn(idle[1], "second"); });
    AsPeer([&] { SendBatchOn(idle[127], "newest"); });
    EXPECT_EQ(ReadWholeFile(store() / "second"), "x");
    EXPECT_EQ(ReadWholeFile(store() / "newest"), "x");
    closesocket(idle[0]);
    for (int i = 2; i < 127; ++i) closesocket(idle[size_t(i)]);
}

// One address waits with at most two connections: its third evicts its own oldest,
// and no other address's.
TEST_F(Receiver, LetsOneSourceWaitWithTwoConnectionsAtMost) {
    SetOpeningHeaderTimeout(60000);
    SOCKET other = ConnectFrom("127.0.0.31");
    SOCKET first = ConnectFrom("127.0.0.30");
    SOCKET second = ConnectFrom("127.0.0.30");
    SOCKET third = ConnectFrom("127.0.0.30");
    ASSERT_NE(other, INVALID_SOCKET);
    ASSERT_NE(first, INVALID_SOCKET);
    ASSERT_NE(second, INVALID_SOCKET);
    ASSERT_NE(third, INVALID_SOCKET);
    bool firstClosed = false;
    AsPeer([&] {
        firstClosed = ClosedByReceiver(first);
        closesocket(first);
    });
    EXPECT_TRUE(firstClosed);
    const std::pair<SOCKET, const char*> waiting[] = {{second, "second"}, {third, "third"}, {other, "other"}};
    for (const auto& [s, name] : waiting) {
        SCOPED_TRACE(name);
        AsPeer([&] { SendBatchOn(s, name); });
        EXPECT_EQ(ReadWholeFile(store() / name), "x");
    }
}

// The opening header has a few seconds in all, not per byte: a peer that trickles it
// out a byte at a time is closed all the same.
TEST_F(Receiver, ClosesAConnectionThatTricklesItsHeader) {
    SetOpeningHeaderTimeout(1000);
    std::atomic<bool> closed{false};
    std::thread peer([&] {
        SOCKET s = ConnectToPort(2904);
        const std::string header = "Version:3.0\nTotal:1\nPadding:" + std::string(400, 'p');
        DWORD wait = 50;
        setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&wait), sizeof wait);
        // At most 20 s: a byte every 50 ms, each followed by a look whether the
        // receiver closed the connection.
        for (size_t i = 0; i < header.size() && !closed.load(); ++i) {
            // A send fails only once the receiver has closed the connection.
            if (!SendBytes(s, header.substr(i, 1))) closed.store(true);
            char byte;
            if (!closed.load() && recv(s, &byte, 1, 0) == 0) closed.store(true);
        }
        closesocket(s);
    });
    bool ended = PumpUntil([&] { return closed.load(); });
    peer.join();
    EXPECT_TRUE(ended);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(ControlText(IDC_STATUS), L"");
}

TEST_F(Receiver, EndsAStreamThatFallsSilentLikeABrokenOne) {
    TuningOverride tuning;
    transferTuning.floorWindowMs = 300;
    std::atomic<bool> done{false};
    bool wasClosed = false;
    std::thread peer([&] {
        SOCKET s = ConnectToPort(2904);
        SendBytes(s, "Version:3.0\nTotal:10" + FileRecord(10, "part", "/") + "0123");
        wasClosed = ClosedByReceiver(s);
        while (!done.load()) Sleep(1);
        closesocket(s);
    });
    bool ended = PumpUntil([] { return StatusIs(NOT_ALL) && !appState.receiving.load(); });
    done.store(true);
    peer.join();
    EXPECT_TRUE(ended) << "status: " << Narrow(ControlText(IDC_STATUS));
    EXPECT_TRUE(wasClosed);
    EXPECT_FALSE(fs::exists(store() / "part"));
    EXPECT_EQ(ReadWholeFile(store() / "part.pelican-part"), "0123");
}

// A stream must keep moving: a byte every 10 ms after a valid header is far below the
// floor (shrunk here to 64 KiB a second), and the receiver ends the stream like a broken
// one instead of waiting on it, however often the bytes come.
TEST_F(Receiver, EndsAStreamThatTricklesLikeABrokenOne) {
    TuningOverride tuning;
    transferTuning.floorWindowMs = 1000;
    ASSERT_FALSE(appState.receiving.load());
    std::atomic<bool> closed{false};
    bool stored = false;
    AsPeer([&] {
        SOCKET s = ConnectToPort(2904);
        SendBytes(s, "Version:3.0\nTotal:100000" + FileRecord(100000, "slow", "/") + std::string(2000, 's'));
        // The stream is being stored before it slows down.
        for (int i = 0; i < 2000 && !stored; ++i, Sleep(10)) stored = appState.receiving.load();
        DWORD wait = 10;
        setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&wait), sizeof wait);
        // At most a minute of trickle: a byte, then a look whether the receiver closed.
        for (int i = 0; i < 6000 && !closed.load(); ++i) {
            if (!SendBytes(s, "s")) closed.store(true);
            char byte;
            if (!closed.load() && (recv(s, &byte, 1, 0) >= 0 || WSAGetLastError() != WSAETIMEDOUT)) closed.store(true);
        }
        closesocket(s);
    });
    EXPECT_TRUE(stored);
    EXPECT_TRUE(closed.load());
    EXPECT_EQ(ControlText(IDC_STATUS).rfind(NOT_ALL, 0), 0u) << Narrow(ControlText(IDC_STATUS));
}

// A listener that cannot be opened is reported by its step (a socket that cannot be
// made is not a failed bind), and under it why in words; the status line says the
// server did not start.
TEST_F(Receiver, ReportsTheListenersFailedStepAndWhy) {
    static platform_testing::PlatformCall failing;
    static int failure;
    struct Case {
        platform_testing::PlatformCall call;
        int errnoValue;
        const wchar_t* box;
    } cases[] = {
        {platform_testing::CALL_SOCKET, 24 /* EMFILE */,
         L"Error socket 10024\nNo socket to listen on port 2904 (system error 10024)."},
        {platform_testing::CALL_BIND, 98 /* EADDRINUSE */,
         L"Error bind 10048\nPort 2904 is in use by another program."},
        {platform_testing::CALL_BIND, 13 /* EACCES */,
         L"Error bind 10013\nCannot take port 2904 (system error 10013)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.box));
        ClearBoxes();
        failing = c.call;
        failure = c.errnoValue;
        platform_testing::SetFaultHook(
            [](platform_testing::PlatformCall call) { return call == failing ? failure : 0; });
        std::atomic<bool> ended{false};
        std::thread listening([&] {
            ListenThread(nullptr);
            ended.store(true);
        });
        bool shown = PumpUntil([&] { return ended.load(); });
        listening.join();
        platform_testing::SetFaultHook(nullptr);
        ASSERT_TRUE(shown);
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Boxes()[0].caption, L"Error!");
        EXPECT_EQ(Boxes()[0].text, c.box);
        EXPECT_EQ(ControlText(IDC_STATUS), L"Cannot start server");
    }
}

}  // namespace
