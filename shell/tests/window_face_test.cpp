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
#include "platform/winbase.h"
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
    // A batch's end as the receiver reports one that shows nothing more: the progress
    // back at rest, and the next progress drawn at once.
    void EndBatch() {
        BatchReport report;
        report.sent = false;
        OnWorker([&] { MainWindowFace()->BatchEnded(report); });
    }
};

std::wstring Title(HWND window) {
    WCHAR text[200] = {};
    GetWindowTextW(window, text, 200);
    return text;
}

// The line under the bar: the rate stays in the status line, the rest is here; files of
// how many only where the total is known (the sender), the time left once it can be told.
TEST(ProgressLineWords, PercentFilesAndTimeLeft) {
    struct Case {
        const char* title;
        TransferProgress progress;
        DWORD elapsedMs;
        const wchar_t* line;
    } cases[] = {
        {"sender, seconds left", TransferProgress{4200, 10000, 12, 30, 1000}, 10000,
         L"42% \u00b7 12 of 30 files \u00b7 14 s left"},
        {"receiver: no count of files", TransferProgress{4200, 10000, 12, -1, 1000}, 10000,
         L"42% \u00b7 12 files \u00b7 14 s left"},
        {"minutes", TransferProgress{1000, 81000, 3, 30, 1000}, 1000,
         L"1% \u00b7 3 of 30 files \u00b7 1 min 20 s left"},
        {"hours", TransferProgress{1000, 7501000, 0, 1, 1000}, 1000, L"0% \u00b7 0 of 1 file \u00b7 2 h 5 min left"},
        {"no byte yet: no time left", TransferProgress{0, 10000, 0, 30, 1000}, 5000, L"0% \u00b7 0 of 30 files"},
        {"no total: no time left", TransferProgress{0, 0, 1, -1, 1000}, 5000, L"0% \u00b7 1 file"},
        {"all done", TransferProgress{10000, 10000, 30, 30, 1000}, 2000, L"100% \u00b7 30 of 30 files \u00b7 0 s left"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(ProgressLineWords(c.progress, c.progress.startTick + c.elapsedMs), c.line);
    }
}

TEST_F(WindowFaceTest, ProgressShowsUnderTheBarBesideTheRateAndGoesAtTheBatchsEnd) {
    EndBatch();
    TransferProgress progress{42, 100, 12, 30, 1000};
    progress.startTick = GetTickCount();
    OnWorker([&] {
        MainWindowFace()->ShowStatus(L"Sending (12 kb/sec)");
        MainWindowFace()->ShowProgress(progress);
    });
    EXPECT_EQ(Text(IDC_STATUS), L"Sending (12 kb/sec)");
    EXPECT_EQ(Text(IDC_PROGRESS_LINE).rfind(L"42% \u00b7 12 of 30 files", 0), 0u) << Text(IDC_PROGRESS_LINE);
    EndBatch();
    EXPECT_EQ(Text(IDC_PROGRESS_LINE), L"");
    // The next batch's first progress shows at once, a receiver's without a total.
    progress.filesTotal = -1;
    OnWorker([&] { MainWindowFace()->ShowProgress(progress); });
    EXPECT_EQ(Text(IDC_PROGRESS_LINE).rfind(L"42% \u00b7 12 files", 0), 0u) << Text(IDC_PROGRESS_LINE);
    EndBatch();
    // The main window keeps its title: a second start finds it by it.
    EXPECT_EQ(Title(dialog), L"Pelican Courier");
}

// A dialog that the main window opened over itself carries the percent in its own title
// while a batch runs, and has its title back at the batch's end.
TEST_F(WindowFaceTest, ADialogOverTheMainWindowShowsThePercentInItsTitle) {
    for (WORD command : {WORD(IDC_CHOOSE_FILES), WORD(IDC_CHOOSE_DIRECTORY)}) {
        SCOPED_TRACE(command);
        EndBatch();
        std::wstring own, during, after;
        int shown = 0;
        platform_testing::SetDialogHook([&](HWND covering, WORD templateId) {
            if (templateId != IDD_SELECTION && templateId != IDD_CHOOSER) return;
            ++shown;
            own = Title(covering);
            TransferProgress progress{42, 100, 1, -1, 1000};
            progress.startTick = GetTickCount();
            OnWorker([&] { MainWindowFace()->ShowProgress(progress); });
            during = Title(covering);
            EndBatch();
            after = Title(covering);
            EndDialog(covering, 0);
        });
        Command(command);
        platform_testing::SetDialogHook(nullptr);
        ASSERT_EQ(shown, 1);
        EXPECT_FALSE(own.empty());
        EXPECT_EQ(during, own + L" - 42%");
        EXPECT_EQ(after, own);
        EXPECT_EQ(Title(dialog), L"Pelican Courier");
        EXPECT_EQ(appState.coveringDialog.load(), nullptr);
    }
}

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
