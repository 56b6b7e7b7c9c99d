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

// Only a batch that made no connection ends in a box; every other end has said what it
// had to in the status line.
TEST_F(WindowFaceTest, ABatchThatMadeNoConnectionEndsInItsBox) {
    struct Case {
        const char* title;
        BatchEnd end;
        bool sent;
        bool box;
    } cases[] = {
        {"no connection", BATCH_NOT_CONNECTED, true, true},
        {"short", BATCH_SHORT, true, false},
        {"whole", BATCH_WHOLE, true, false},
        {"a received batch refused", BATCH_REFUSED, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        BoxRecorder::Instance().Clear();
        BatchReport report;
        report.sent = c.sent;
        report.end = c.end;
        report.text = L"Connect error 10061\n";
        OnWorker([&] { MainWindowFace()->BatchEnded(report); });
        EXPECT_EQ(BoxRecorder::Instance().BoxesWithText(L"Connect error 10061\n").size(), c.box ? 1u : 0u);
    }
}

}  // namespace
