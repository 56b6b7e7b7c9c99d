// The sender's loops under bent system calls: files whose reads, and a connection whose
// sends, come back short or interrupted still go out byte for byte, read ahead, read by
// the sender itself or sent from their mapping; a connect, a send or a read that blocks
// ends the batch once Stop is pressed.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

#include "core/app_state.h"
#include "platform/testing.h"
#include "platform/winbase.h"
#include "resources/resource_ids.h"
#include "transfer/sender.h"
#include "transfer/tests/support/bent_calls.h"
#include "transfer/tests/support/file_streams.h"
#include "transfer/tests/support/transfer_fixture.h"
#include "transfer/tests/support/tuning_override.h"

using namespace transfer_test;
using platform_testing::SyscallBend;
namespace fs = std::filesystem;

namespace {

const std::wstring COMPLETE = L"Transfer complete.";

class SenderBends : public ::testing::Test {
protected:
    void SetUp() override {
        listener = ListenAsRecipient();
        ASSERT_NE(listener, INVALID_SOCKET);
        appState.stopRequested.store(false);
    }

    void TearDown() override {
        platform_testing::StraightenSyscalls();
        if (listener != INVALID_SOCKET) closesocket(listener);
        appState.selection.clear();
    }

    SOCKET listener = INVALID_SOCKET;
    TempFolder files;
};

TEST_F(SenderBends, SendsByteForByteThroughShortAndInterruptedReadsAndSends) {
    // One file read ahead (when there are read workers), one read by the sender into
    // its pieces, one sent from its mapping.
    const std::vector<NamedContent> batch = SmallMediumLarge();
    for (const NamedContent& file : batch) WriteWholeFile(files.path / file.name, file.content);
    const std::string expected = StreamOfFiles(batch);
    for (int readWorkers : {0, 4}) {
        TuningOverride tuning;
        transferTuning.readWorkersMax = readWorkers;
        transferTuning.mappedSendMin = 2 * 1024 * 1024;
        for (const BendRow& row : ShortAndInterruptedRows()) {
            SCOPED_TRACE(std::string(row.name) + ", read workers at most " + std::to_string(readWorkers));
            BendEach({platform_testing::SYSCALL_READ, platform_testing::SYSCALL_SEND, platform_testing::SYSCALL_RECV},
                     row.bends);
            appState.selection.clear();
            for (const NamedContent& file : batch) appState.selection.push_back((files.path / file.name).string());
            SetControlText(IDC_STATUS, L"");
            bool ended = false;
            std::string bytes = SendAndReadStream(listener, ended);
            int bentReads = platform_testing::BentSyscalls(platform_testing::SYSCALL_READ);
            int bentSends = platform_testing::BentSyscalls(platform_testing::SYSCALL_SEND);
            platform_testing::StraightenSyscalls();
            EXPECT_TRUE(ended);
            EXPECT_EQ(ControlText(IDC_STATUS), COMPLETE);
            EXPECT_TRUE(bytes == expected) << bytes.size() << " bytes of " << expected.size();
            EXPECT_GT(bentReads, 0);
            EXPECT_GT(bentSends, 0);
        }
    }
}

// Stop ends a batch whose connect or send blocks, by closing the socket under it; a
// read of a file, which nothing can break, ends the batch once it returns.
TEST_F(SenderBends, StopEndsABatchWhoseConnectSendOrReadBlocks) {
    struct Row {
        const char* name;
        platform_testing::Syscall call;
        int error;  // once the socket is shut down
        bool readerPeer;
    };
    const Row rows[] = {
        // A connect whose socket is shut down while it waits fails with ECONNRESET.
        {"connect", platform_testing::SYSCALL_CONNECT, ECONNRESET, false},
        {"send", platform_testing::SYSCALL_SEND, 0, true},
        {"read", platform_testing::SYSCALL_READ, 0, true},
    };
    WriteWholeFile(files.path / "a", PatternBytes(200 * 1024, 4));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::atomic<bool> stopped{false};
        std::thread peer([&] {
            if (!row.readerPeer) return;
            SOCKET s = accept(listener, nullptr, nullptr);
            ReceiveUntilClosed(s);
            while (!stopped.load()) Sleep(1);
            closesocket(s);
        });
        platform_testing::BendSyscall(row.call, Bend(SyscallBend::BLOCK, row.error, 0, 1, 0, 1));
        appState.selection = {(files.path / "a").string()};
        StartSend();
        ASSERT_TRUE(PumpUntil([&] { return platform_testing::BlockedSyscalls(row.call) > 0; }));
        PressStop();
        if (row.call == platform_testing::SYSCALL_READ) platform_testing::ReleaseBlockedSyscalls();
        // Send comes back once the batch has ended (its order against the end is not
        // what this test is about).
        bool ended = PumpUntil([] { return !SendRunning() && ControlEnabled(IDC_SEND); });
        stopped.store(true);
        peer.join();
        platform_testing::StraightenSyscalls();
        ASSERT_TRUE(ended);
        EXPECT_EQ(ControlText(IDC_STATUS), L"Canceled.");
        EXPECT_EQ(appState.sendSocket.load(), INVALID_SOCKET);
        appState.stopRequested.store(false);
    }
}

}  // namespace
