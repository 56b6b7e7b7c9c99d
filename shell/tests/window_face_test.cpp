// The main window as the engine's face, called from a worker thread as the engine calls
// it: what it shows lands in the main dialog's controls, also while another dialog is
// the one in front, and what it reads comes from the boxes.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "core/app_state.h"
#include "core/face.h"
#include "platform/commctrl.h"
#include "platform/testing.h"
#include "platform/winsock.h"
#include "resources/resource_ids.h"
#include "shell/tests/support/shell_fixture.h"
#include "shell/window_face.h"

namespace {

class WindowFaceTest : public MainDialogTest {
protected:
    // Runs call on a worker while this (the user-interface) thread serves its window calls.
    void OnWorker(const std::function<void()>& call) {
        std::atomic<bool> done{false};
        std::thread worker([&] {
            call();
            done.store(true);
        });
        EXPECT_TRUE(platform_testing::PumpUntil([&] { return done.load(); }, 30000));
        worker.join();
    }
    void SetBox(int id, const wchar_t* text) { SetDlgItemTextW(dialog, id, text); }
};

TEST_F(WindowFaceTest, AnOfferedRecipientFillsOnlyAnEmptyBoxUnlessItReplaces) {
    struct Case {
        const char* title;
        const wchar_t* before;
        bool replace;
        const wchar_t* after;
    } cases[] = {
        {"fills an empty box", L"", false, L"127.0.0.5"},
        {"keeps an address", L"10.9.9.9", false, L"10.9.9.9"},
        {"replaces an address", L"10.9.9.9", true, L"127.0.0.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        SetBox(IDC_RECIPIENT, c.before);
        // Another dialog in front (the selection dialog) changes nothing.
        appState.mainDialog.store(nullptr);
        bool empty = false;
        OnWorker([&] {
            empty = MainWindowFace()->RecipientEmpty();
            MainWindowFace()->OfferRecipient("127.0.0.5", c.replace);
        });
        appState.mainDialog.store(dialog);
        EXPECT_EQ(empty, *c.before == L'\0');
        EXPECT_EQ(Text(IDC_RECIPIENT), c.after);
    }
}

TEST_F(WindowFaceTest, ReadsTheBoxesAndShowsInTheStatusLineAndTheBar) {
    SetBox(IDC_RECIPIENT, L"10.1.2.3");
    SetBox(IDC_STORE_PATH, L"/tmp/Store");
    SetBox(IDC_OWN_IP, L"10.0.0.2");
    std::string recipient, store, own;
    OnWorker([&] {
        recipient = MainWindowFace()->Recipient();
        store = MainWindowFace()->StorePath();
        own = MainWindowFace()->OwnAddress();
        MainWindowFace()->ShowStatus(L"Sending (12 kb/sec)");
        MainWindowFace()->ShowPercent(42);
        MainWindowFace()->SetSendEnabled(false);
    });
    EXPECT_EQ(recipient, "10.1.2.3");
    EXPECT_EQ(store, "/tmp/Store");
    EXPECT_EQ(own, "10.0.0.2");
    EXPECT_EQ(Text(IDC_STATUS), L"Sending (12 kb/sec)");
    EXPECT_EQ(SendMessageW(GetDlgItem(dialog, IDC_PROGRESS), PBM_GETPOS, 0, 0), 42);
    EXPECT_FALSE(Enabled(IDC_SEND));
    EXPECT_TRUE(Enabled(IDC_STOP));
    OnWorker([] { MainWindowFace()->SetSendEnabled(true); });
}

// Only a batch that made no connection ends in a box: the engine's text, and under it
// why; once it is dismissed the status line and the bar are at rest again. Every other
// end has said what it had to in the status line, which stays.
TEST_F(WindowFaceTest, ABatchThatMadeNoConnectionEndsInItsBoxWithTheReason) {
    const std::wstring resting = Text(IDC_STATUS);  // what the receiver left: running, or not started
    ASSERT_FALSE(resting.empty());
    struct Case {
        const char* title;
        BatchEnd end;
        bool sent;
        BatchReason reason;
        int error;
        const wchar_t* text;
        const wchar_t* box;  // null: no box
    } cases[] = {
        {"refused", BATCH_NOT_CONNECTED, true, REASON_CONNECT_FAILED, WSAECONNREFUSED, L"Connect error 10061\n",
         L"Connect error 10061\nNobody is receiving on 10.0.0.7 (connection refused)."},
        {"timed out", BATCH_NOT_CONNECTED, true, REASON_CONNECT_FAILED, WSAETIMEDOUT, L"Connect error 10060\n",
         L"Connect error 10060\n10.0.0.7 did not answer (connection timed out)."},
        {"bad address", BATCH_NOT_CONNECTED, true, REASON_BAD_ADDRESS, 0, L"Invalid address 10.0.0.7\n",
         L"Invalid address 10.0.0.7\n10.0.0.7 is neither an IPv4 address nor a known name."},
        {"nothing chosen: the text alone", BATCH_NOT_CONNECTED, true, REASON_NOTHING_CHOSEN, 0,
         L"You have to choose files or directories.", L"You have to choose files or directories."},
        {"short", BATCH_SHORT, true, REASON_BROKEN, WSAETIMEDOUT, L"Some files may not sent.\n", nullptr},
        {"whole", BATCH_WHOLE, true, REASON_NONE, 0, L"Transfer complete.", nullptr},
        {"a received batch refused", BATCH_REFUSED, false, REASON_NO_STORE_PATH, 0, L"Connect error 10061\n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        BoxRecorder::Instance().Clear();
        SetBox(IDC_STATUS, L"Connecting...");
        SendMessageW(GetDlgItem(dialog, IDC_PROGRESS), PBM_SETPOS, 50, 0);
        BatchReport report;
        report.sent = c.sent;
        report.end = c.end;
        report.reason = c.reason;
        report.error = c.error;
        report.peer = "10.0.0.7";
        report.text = c.text;
        OnWorker([&] { MainWindowFace()->BatchEnded(report); });
        std::vector<RecordedBox> boxes = BoxRecorder::Instance().Boxes();
        ASSERT_EQ(boxes.size(), c.box ? 1u : 0u);
        if (!c.box) {
            EXPECT_EQ(Text(IDC_STATUS), L"Connecting...");
            EXPECT_EQ(SendMessageW(GetDlgItem(dialog, IDC_PROGRESS), PBM_GETPOS, 0, 0), 50);
            continue;
        }
        EXPECT_EQ(boxes[0].text, c.box);
        EXPECT_EQ(Text(IDC_STATUS), resting);
        EXPECT_EQ(SendMessageW(GetDlgItem(dialog, IDC_PROGRESS), PBM_GETPOS, 0, 0), 0);
    }
}

}  // namespace
