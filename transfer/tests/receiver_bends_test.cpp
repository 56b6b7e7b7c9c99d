// The receiver's loops under bent system calls: a stream whose receives and writes come
// back short or interrupted is stored whole, on the chunk path and on the mapped one;
// the accept loop passes over failures that leave the listener whole; a receive that
// blocks ends with Stop.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

#include "core/app_state.h"
#include "platform/testing.h"
#include "platform/winbase.h"
#include "resources/resource_ids.h"
#include "transfer/receiver.h"
#include "transfer/tests/support/bent_calls.h"
#include "transfer/tests/support/file_streams.h"
#include "transfer/tests/support/transfer_fixture.h"
#include "transfer/tests/support/tuning_override.h"

using namespace transfer_test;
using platform_testing::SyscallBend;
namespace fs = std::filesystem;

namespace {

const std::wstring COMPLETE = L"Receiving complete.";

class ReceiverBends : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(StartReceiver()); }

    void SetUp() override {
        fs::create_directories(store());
        SetControlText(IDC_STORE_PATH, std::wstring(store().wstring()));
        SetControlText(IDC_STATUS, L"");
        appState.stopRequested.store(false);
    }

    void TearDown() override { platform_testing::StraightenSyscalls(); }

    fs::path store() const { return sandbox.path / "store"; }

    // Plays one sender that writes the stream and closes; true once the receiver has
    // shown endStatus and let the connection go.
    bool Receive(const std::string& stream, const std::wstring& endStatus) {
        SetControlText(IDC_STATUS, L"");
        std::atomic<bool> sent{false};
        std::thread peer([&] {
            SOCKET s = ConnectToPort(2904);
            SendBytes(s, stream);
            closesocket(s);
            sent.store(true);
        });
        bool ended = PumpUntil(
            [&] { return sent.load() && ControlText(IDC_STATUS) == endStatus && !appState.receiving.load(); });
        peer.join();
        return ended;
    }

    TempFolder sandbox;
};

TEST_F(ReceiverBends, StoresAStreamWholeWhoseReceivesAndWritesComeBackShortOrInterrupted) {
    // Headers that the receives cut anywhere, a file smaller than a piece, and two
    // larger than the reader's buffer, the last one large enough to be mapped.
    const std::vector<NamedContent> files = SmallMediumLarge();
    const std::string stream = StreamOfFiles(files);
    for (bool mapped : {false, true}) {
        TuningOverride tuning;
        transferTuning.mappedFileMin = mapped ? 2 * 1024 * 1024 : INT64_MAX;
        transferTuning.mappedCoresMin = 1;
        for (const BendRow& row : ShortAndInterruptedRows()) {
            SCOPED_TRACE(std::string(row.name) + (mapped ? ", mapped" : ", through the chunks"));
            BendEach(
                {platform_testing::SYSCALL_RECV, platform_testing::SYSCALL_WRITE, platform_testing::SYSCALL_PWRITE},
                row.bends);
            EXPECT_TRUE(Receive(stream, COMPLETE));
            int bentRecvs = platform_testing::BentSyscalls(platform_testing::SYSCALL_RECV);
            platform_testing::StraightenSyscalls();
            EXPECT_GT(bentRecvs, 0);
            for (const NamedContent& file : files)
                EXPECT_TRUE(ReadWholeFile(store() / file.name) == file.content) << file.name;
            fs::remove_all(store());
            fs::create_directories(store());
        }
    }
}

// A failed accept that leaves the listener whole (no descriptor left, a connection gone
// before it was taken, no memory, a signal) is passed over: the next sender is served.
TEST_F(ReceiverBends, AcceptLoopPassesOverFailuresThatLeaveTheListenerWhole) {
    for (int error : {EMFILE, ENFILE, ECONNABORTED, ENOBUFS, ENOMEM, EPERM, EINTR}) {
        SCOPED_TRACE(error);
        // The listener waits in an accept already: the bend takes the one after it, so
        // the first sender is taken as always, and the second meets the failure.
        SyscallBend bend = Bend(SyscallBend::FAIL, error, 0, 1, 2, 1);
        platform_testing::BendSyscall(platform_testing::SYSCALL_ACCEPT, bend);
        EXPECT_TRUE(Receive("Version:3.0\nTotal:1" + FileRecord(1, "first") + "1", COMPLETE));
        EXPECT_TRUE(Receive("Version:3.0\nTotal:1" + FileRecord(1, "second") + "2", COMPLETE));
        EXPECT_EQ(platform_testing::BentSyscalls(platform_testing::SYSCALL_ACCEPT), 2);
        platform_testing::StraightenSyscalls();
        EXPECT_EQ(ReadWholeFile(store() / "second"), "2");
    }
}

// A receive that waits for content that never comes ends with Stop, which closes the
// connection under it; the receiver then serves the next sender.
TEST_F(ReceiverBends, StopEndsAReceiveThatBlocks) {
    std::atomic<bool> bent{false};
    std::atomic<bool> stopped{false};
    std::thread peer([&] {
        SOCKET s = ConnectToPort(2904);
        SendBytes(s, "Version:3.0\nTotal:10" + FileRecord(10, "waits") + "12345");
        // The receive that takes these bytes may have begun before the bend; the one
        // after it is bent.
        while (!bent.load()) Sleep(1);
        SendBytes(s, "67");
        while (!stopped.load()) Sleep(1);
        closesocket(s);
    });
    ASSERT_TRUE(PumpUntil([] { return appState.receiving.load() && ControlText(IDC_STATUS).find(L"Receiving") == 0; }));
    platform_testing::BendSyscall(platform_testing::SYSCALL_RECV, Bend(SyscallBend::BLOCK, 0, 0, 1, 0, 1));
    bent.store(true);
    ASSERT_TRUE(PumpUntil([] { return platform_testing::BlockedSyscalls(platform_testing::SYSCALL_RECV) > 0; }));
    PressStop();
    bool ended = PumpUntil([] { return !appState.receiving.load() && ControlEnabled(IDC_SEND); });
    stopped.store(true);
    peer.join();
    platform_testing::StraightenSyscalls();
    ASSERT_TRUE(ended);
    EXPECT_EQ(ControlText(IDC_STATUS), L"Canceled.");
    appState.stopRequested.store(false);
    EXPECT_TRUE(Receive("Version:3.0\nTotal:1" + FileRecord(1, "next") + "n", COMPLETE));
}

}  // namespace
