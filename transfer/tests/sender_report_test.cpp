// The sender's report of a batch's end, which the command line turns into its exit
// status and its message: one row per way a batch ends, each against a peer of the test's
// own (a raw listener that reads the whole stream, one that resets, one whose queue is
// full, nobody at all), and what the report says: how it ended, why, the system's error,
// the recipient, the progress and the files left out.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

#include "core/app_state.h"
#include "core/peer_book.h"
#include "core/settings.h"
#include "platform/testing.h"
#include "platform/winbase.h"
#include "resources/resource_ids.h"
#include "transfer/sender.h"
#include "transfer/tests/support/raw_peer.h"
#include "transfer/tests/support/transfer_fixture.h"

using namespace transfer_test;
namespace fs = std::filesystem;

namespace {

// What the peer does with the one connection the batch makes (none for the rows that
// never connect); stop: what the test does meanwhile, from its own thread.
enum PeerPlay {
    PEER_NONE,           // nothing listens at the address
    PEER_READS_ALL,      // reads the whole stream, then closes in order
    PEER_RESETS_EARLY,   // reads the opening header, then resets (a busy or full receiver)
    PEER_RESETS_LATE,    // reads the whole stream, then resets (did not store it)
    PEER_READS_NOTHING,  // accepts and reads nothing until the batch ends
    PEER_NEVER_ACCEPTS,  // its queue is full: the opening is answered by no one
};

struct Row {
    const char* name;
    PeerPlay peer;
    const char* recipient;
    size_t size;    // the chosen file's size
    bool withFifo;  // the chosen folder holds a FIFO besides the file
    bool stop;      // Stop once the batch is connecting (or sending)
    BatchEnd end;
    BatchReason reason;
    int error;
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

const Row ROWS[] = {
    {"whole", PEER_READS_ALL, "127.0.0.3", 5000, false, false, BATCH_WHOLE, REASON_NONE, 0},
    {"refused", PEER_NONE, "127.0.0.3", 5, false, false, BATCH_NOT_CONNECTED, REASON_CONNECT_FAILED, WSAECONNREFUSED},
    {"bad_address", PEER_NONE, "no.such.host.invalid", 5, false, false, BATCH_NOT_CONNECTED, REASON_BAD_ADDRESS, 0},
    {"reset_after_the_header", PEER_RESETS_EARLY, "127.0.0.3", 16u << 20, false, false, BATCH_SHORT,
     REASON_RECEIVER_RESET, WSAECONNRESET},
    {"reset_after_the_last_byte", PEER_RESETS_LATE, "127.0.0.3", 5000, false, false, BATCH_SHORT, REASON_RECEIVER_RESET,
     0},
    {"file_left_out", PEER_READS_ALL, "127.0.0.3", 5000, true, false, BATCH_SHORT, REASON_LEFT_OUT, 0},
    {"stop_before_connecting", PEER_NEVER_ACCEPTS, "127.0.0.2", 5, false, true, BATCH_NOT_CONNECTED, REASON_STOPPED, 0},
    {"stop_while_sending", PEER_READS_NOTHING, "127.0.0.3", 64u << 20, false, true, BATCH_SHORT, REASON_STOPPED, 0},
};

class SenderReport : public testing::TestWithParam<Row> {
protected:
    void SetUp() override {
        UseRecordingFace();
        ClearBoxes();
        test_face::ClearReports();
        // No peer of an earlier row.
        WriteSettingText(peersSetting, L"");
        StartPeerBook();
    }
    void TearDown() override { platform_testing::SetFaultHook(nullptr); }
    TempFolder files;
};

TEST_P(SenderReport, SaysHowTheBatchEnded) {
    const Row& row = GetParam();
    // Without root the test shares the machine's network: the name is then not looked
    // up (no traffic leaves), the look-up fails as one for a name nobody has.
    if (row.reason == REASON_BAD_ADDRESS && geteuid() != 0)
        platform_testing::SetFaultHook(
            [](platform_testing::PlatformCall call) { return call == platform_testing::CALL_RESOLVE ? 1 : 0; });
    fs::path folder = files.path / "Folder";
    WriteWholeFile(folder / "a.bin", PatternBytes(row.size, 5));
    if (row.withFifo) {
        ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    }

    RawListener listener;
    if (row.peer != PEER_NONE) {
        listener = ListenRaw(row.recipient, row.peer == PEER_NEVER_ACCEPTS ? 0 : 4);
        ASSERT_GE(listener.fd, 0);
    }
    if (row.peer == PEER_NEVER_ACCEPTS) {
        ASSERT_TRUE(FillBacklog(listener));
    }
    std::atomic<bool> batchOver{false};
    std::string received;
    std::thread peer([&] {
        if (row.peer == PEER_NONE || row.peer == PEER_NEVER_ACCEPTS) return;
        int fd = AcceptRaw(listener);
        if (fd < 0) return;
        switch (row.peer) {
            case PEER_READS_ALL:
                received = ReceiveRawUntilEnd(fd);
                RawClose(fd);
                break;
            case PEER_RESETS_LATE:
                received = ReceiveRawUntilEnd(fd);
                ResetClose(fd);
                break;
            case PEER_RESETS_EARLY: {
                char opening[64];
                ssize_t got = ::recv(fd, opening, sizeof opening, MSG_WAITALL);
                if (got > 0) received.assign(opening, size_t(got));
                ResetClose(fd);
                break;
            }
            default:
                while (!batchOver.load()) Sleep(5);
                RawClose(fd);
        }
    });

    SetControlText(IDC_RECIPIENT, std::wstring(row.recipient, row.recipient + std::strlen(row.recipient)));
    SetControlText(IDC_STATUS, L"");
    std::thread batch([&] {
        EXPECT_TRUE(SendPaths({folder.string()}));
        batchOver.store(true);
    });
    if (row.stop) {
        EXPECT_TRUE(PumpUntilStatus(row.peer == PEER_NEVER_ACCEPTS ? L"Connecting..." : L"Sending"));
        platform_testing::PumpFor(200);  // into the connect, or the sends
        PressStop();
    }
    bool ended = PumpUntil([&] { return batchOver.load(); });
    batch.join();
    peer.join();
    if (listener.fd >= 0) CloseRaw(listener);
    ASSERT_TRUE(ended);

    std::vector<BatchReport> reports = test_face::Reports();
    ASSERT_EQ(reports.size(), 1u);
    const BatchReport& report = reports[0];
    EXPECT_TRUE(report.sent);
    EXPECT_EQ(report.end, row.end);
    EXPECT_EQ(report.reason, row.reason);
    EXPECT_EQ(report.error, row.error);
    EXPECT_EQ(report.peer, row.recipient);
    EXPECT_EQ(report.filesLeftOut, row.withFifo ? 1 : 0);
    if (row.end == BATCH_WHOLE || row.reason == REASON_LEFT_OUT) {
        EXPECT_EQ(report.progress.bytesDone, int64_t(row.size));
        EXPECT_EQ(report.progress.bytesTotal, int64_t(row.size));
        EXPECT_EQ(report.progress.filesDone, 1);
        EXPECT_EQ(received.size() > row.size ? received.substr(received.size() - row.size) : "",
                  PatternBytes(row.size, 5));
    }
    // A batch that made no connection says so in the window's error box, with the
    // report's text; Stop shows none.
    if (row.end == BATCH_NOT_CONNECTED && row.reason != REASON_STOPPED) {
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Boxes()[0].text, report.text);
    } else {
        EXPECT_TRUE(Boxes().empty());
    }
    EXPECT_EQ(appState.sendSocket.load(), INVALID_SOCKET);
    // A batch that connected remembers its recipient, whatever became of the batch.
    bool remembered = false;
    for (const PeerEntry& e : ListedPeers()) remembered = remembered || (e.address == row.recipient && e.remembered);
    EXPECT_EQ(remembered, row.end != BATCH_NOT_CONNECTED);
}

INSTANTIATE_TEST_SUITE_P(Ends, SenderReport, testing::ValuesIn(ROWS),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
