// Dialogs from templates: message delivery, controls, modal loops, worker threads and
// windows that are gone.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include "platform/commctrl.h"
#include "platform/testing.h"
#include "platform/ui_internal.h"

namespace {

// Builds dialogs from one in-memory template and checks what their procedure hears and what
// callers of the window functions get back. RecordingProc appends each message to the shared seen
// vector, and several tests clear it just before the step they check, so that indexes and counts
// refer to that step alone. Make creates the modeless dialogs and TearDown destroys them. The
// modal tests call DialogBoxIndirectParamW themselves and steer it through initAction or the
// dialog hook. In the worker tests the test's own thread has to pump events while the other
// threads make their calls.
const DialogItemTemplate items[] = {
    {10, CONTROL_EDIT, WS_BORDER, L"start", 5, 5, 60, 12, 0},
    {11, CONTROL_BUTTON, 0, L"Press", 5, 20, 40, 14, 0},
    {12, CONTROL_STATIC_TEXT, SS_NOTIFY, L"label", 5, 40, 60, 8, 0},
    {13, CONTROL_PROGRESS, 0, nullptr, 5, 50, 60, 6, 0},
    {14, CONTROL_STATIC_TEXT, SS_CENTER, L"quiet", 5, 60, 60, 8, 0},
};
// The trailing 5 is the number of entries in items and has to change with the array. The id 900 is
// what the dialog hook receives, and the width of 100 dialog units is what the first test compares
// with pixels.
const DLGTEMPLATE testTemplate = {900, WS_POPUP | WS_CAPTION, L"Test dialog", 100, 80, L"MS Shell Dlg", 8, items, 5};

// The handle is kept with each message because an owner and its owned dialog use the same
// procedure and write to the same log.
struct Seen {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    HWND dialog;
};
std::vector<Seen> seen;
INT_PTR initResult = TRUE;
// Chooses what RecordingProc does inside WM_INITDIALOG, that is, before the call that creates the
// dialog has returned.
enum InitAction { INIT_NOTHING, INIT_END, INIT_DESTROY } initAction = INIT_NOTHING;

// Records before acting, so a message is in the log even when handling it ends or destroys the
// dialog. WM_CLOSE is answered with FALSE, which leaves it to the default handling that the close
// test depends on.
INT_PTR RecordingProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    seen.push_back({message, wParam, lParam, dialog});
    if (message == WM_INITDIALOG) {
        if (initAction == INIT_END) EndDialog(dialog, 42);
        if (initAction == INIT_DESTROY) DestroyWindow(dialog);
        return initResult;
    }
    // The low word of wParam is the control id and the high word the notification code. The end
    // code 7 is used only here, so a test that reads 7 knows the dialog ended through IDCANCEL.
    if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) EndDialog(dialog, 7);
    return message == WM_COMMAND ? TRUE : FALSE;
}

// Gives one element for each recorded match, all equal to the argument, so callers use only the
// size or emptiness of the result.
std::vector<UINT> MessagesOf(UINT message) {
    std::vector<UINT> found;
    for (const Seen& s : seen)
        if (s.message == message) found.push_back(s.message);
    return found;
}

class UiDialog : public testing::Test {
protected:
    // The log and initAction are globals that outlive a fixture object, so what an earlier test
    // left in them must be dropped here.
    void SetUp() override {
        seen.clear();
        initAction = INIT_NOTHING;
    }
    // The hooks go first: they capture locals of the test body by reference, and those no longer
    // exist at this point. A test may already have destroyed a dialog in made; DestroyWindow then
    // just returns FALSE.
    void TearDown() override {
        platform_testing::SetDialogHook(nullptr);
        platform_testing::SetMessageBoxAnswerer(nullptr);
        for (HWND dialog : made) DestroyWindow(dialog);
    }
    // The 1234 arrives as lParam of WM_INITDIALOG. That message is handled before the call
    // returns, so seen already has entries when the test gets the handle.
    HWND Make(HWND owner = nullptr) {
        HWND dialog = CreateDialogIndirectParamW(nullptr, &testTemplate, owner, RecordingProc, 1234);
        made.push_back(dialog);
        return dialog;
    }
    std::vector<HWND> made;
};

TEST_F(UiDialog, InitialisationComesFirstThenSizeAndAButtonClickIsACommand) {
    HWND dialog = Make();
    ASSERT_NE(dialog, nullptr);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].message, UINT(WM_INITDIALOG));
    EXPECT_EQ(seen[0].lParam, 1234);

    RECT client{};
    ASSERT_TRUE(GetClientRect(dialog, &client));
    bool sized = false;
    // Each WM_SIZE overwrites the flag, so the last one decides. The width is in the low word of
    // lParam and the height in the high word.
    for (const Seen& s : seen)
        if (s.message == WM_SIZE) sized = LOWORD(s.lParam) == client.right && HIWORD(s.lParam) == client.bottom;
    EXPECT_TRUE(sized) << "WM_SIZE with the client size after set-up";
    EXPECT_GT(client.right, 100) << "dialog units become more pixels than units";

    HWND button = GetDlgItem(dialog, 11);
    std::shared_ptr<ui::Window> record = ui::FindWindow(button);
    ASSERT_NE(record, nullptr);
    seen.clear();
    // click() emits the signal before it returns, so the command is in the log at the next line
    // without pumping events.
    static_cast<QPushButton*>(record->widget.data())->click();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].message, UINT(WM_COMMAND));
    EXPECT_EQ(seen[0].wParam, MAKEWPARAM(11, BN_CLICKED));
    EXPECT_EQ(seen[0].lParam, LPARAM(button));
}

TEST_F(UiDialog, NotifyingLabelReportsAClickAndOthersStaySilent) {
    HWND dialog = Make();
    // Sends both halves of a click straight to the widget. The release names the left button as
    // its cause but no button as still held, which is the state Qt reports after a release.
    auto click = [](HWND control) {
        QWidget* widget = ui::FindWindow(control)->widget;
        QPointF at(2, 2);
        QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(widget, &press);
        QApplication::sendEvent(widget, &release);
    };
    seen.clear();
    click(GetDlgItem(dialog, 12));
    click(GetDlgItem(dialog, 14));  // a label without SS_NOTIFY reports nothing
    // Two labels were clicked, so a single entry shows that the second one stayed silent.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].wParam, MAKEWPARAM(12, STN_CLICKED));
    EXPECT_EQ(seen[0].lParam, LPARAM(GetDlgItem(dialog, 12)));
}

TEST_F(UiDialog, TextsOfControlsAndCaption) {
    HWND dialog = Make();
    WCHAR buffer[16];
    EXPECT_EQ(GetDlgItemTextW(dialog, 10, buffer, 16), 5u);
    EXPECT_STREQ(buffer, L"start");
    EXPECT_TRUE(SetDlgItemTextW(dialog, 10, L"a longer text here"));
    // A buffer of 5 holds four characters and the terminator, so "a longer text here" comes back
    // as "a lo" with a count of 4.
    EXPECT_EQ(GetDlgItemTextW(dialog, 10, buffer, 5), 4u) << "at most max - 1 characters";
    EXPECT_STREQ(buffer, L"a lo");
    EXPECT_EQ(SendMessageW(GetDlgItem(dialog, 12), WM_GETTEXTLENGTH, 0, 0), 5);
    SetWindowTextW(dialog, L"New caption");
    EXPECT_EQ(GetWindowTextW(dialog, buffer, 16), 11);
    EXPECT_STREQ(buffer, L"New caption");
}

// U+DC80..U+DCFF stand for bytes of a name that are not UTF-8; a path shown in a
// control must read back as the same path, and a character outside the 16-bit range too.
TEST_F(UiDialog, TextsKeepCharactersThatStandForRawBytes) {
    HWND dialog = Make();
    const std::wstring path = L"/tmp/a\xDC80\xDCFFb \U0001F600/";
    // 10 is the edit and 12 the label, so the check covers a control the user types in and one
    // that only shows text.
    for (int id : {10, 12}) {
        ASSERT_TRUE(SetDlgItemTextW(dialog, id, path.c_str()));
        WCHAR buffer[32];
        GetDlgItemTextW(dialog, id, buffer, 32);
        EXPECT_EQ(std::wstring(buffer), path) << "control " << id;
    }
}

TEST_F(UiDialog, EditsReportGainingAndLosingTheFocus) {
    HWND dialog = Make();
    HWND edit = GetDlgItem(dialog, 10);
    // Qt delivers focus changes only within the active window, so the dialog has to be active
    // before focus is moved about.
    platform_testing::PumpUntil([&] { return ui::FindWindow(dialog)->widget->isActiveWindow(); }, 2000);
    // The focus starts on the button, so that the later move to the edit is a real change. The log
    // is cleared after this step and holds only what follows.
    SetFocus(GetDlgItem(dialog, 11));
    seen.clear();
    SetFocus(edit);
    SetFocus(GetDlgItem(dialog, 11));
    std::vector<WPARAM> commands;
    // Filtering by the sender's handle leaves out anything the button reports. The order of the
    // result matters: gained first, then lost.
    for (const Seen& s : seen)
        if (s.message == WM_COMMAND && s.lParam == LPARAM(edit)) commands.push_back(s.wParam);
    EXPECT_EQ(commands, (std::vector<WPARAM>{MAKEWPARAM(10, EN_SETFOCUS), MAKEWPARAM(10, EN_KILLFOCUS)}));
}

TEST_F(UiDialog, OwnerHearsDeactivationAndActivationAroundAnOwnedDialog) {
    HWND owner = Make();
    // Rebuilds the owner's whole activation history from the log at every poll. The comparisons
    // are with complete lists, so one activation too many fails as surely as a missing one.
    auto ownerStates = [&] {
        std::vector<WORD> states;
        for (const Seen& s : seen)
            if (s.message == WM_ACTIVATE && s.dialog == owner) states.push_back(LOWORD(s.wParam));
        return states;
    };
    using States = std::vector<WORD>;
    // The owner must have become active before the owned dialog is made; otherwise the WA_INACTIVE
    // expected next might never come.
    ASSERT_TRUE(platform_testing::PumpUntil([&] { return ownerStates() == States{WA_ACTIVE}; }, 2000));
    HWND owned = Make(owner);
    EXPECT_TRUE(platform_testing::PumpUntil([&] { return ownerStates() == States{WA_ACTIVE, WA_INACTIVE}; }, 2000));
    DestroyWindow(owned);
    EXPECT_TRUE(platform_testing::PumpUntil(
        [&] {
            return ownerStates() == States{WA_ACTIVE, WA_INACTIVE, WA_ACTIVE};
        },
        2000))
        << "the owner is active again when its dialog goes";
}

TEST_F(UiDialog, ProgressBarKeepsItsRangeAndPosition) {
    HWND bar = GetDlgItem(Make(), 13);
    // The low word of the packed value is the lower limit and the high word the upper one: 0 to
    // 100.
    SendMessageW(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    EXPECT_EQ(SendMessageW(bar, PBM_SETPOS, 40, 0), 0) << "returns the previous position";
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 40);
    SendMessageW(bar, PBM_SETPOS, 250, 0);
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 100) << "clamped to the range";
    // Shrinking the range to 0..0 must pull the position along, from 100 down to 0. PBM_GETRANGE
    // with FALSE asks for the upper limit.
    SendMessageW(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 0));
    EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, FALSE, 0), 0);
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 0);
}

TEST_F(UiDialog, CallsOnADestroyedWindowDoNothingAndReturnZero) {
    HWND dialog = Make();
    // The control's handle has to be fetched while the dialog lives, since GetDlgItem gives null
    // afterwards.
    HWND edit = GetDlgItem(dialog, 10);
    ASSERT_TRUE(DestroyWindow(dialog));
    // Filled beforehand, so the empty string checked below proves that the failed read still wrote
    // a terminator.
    WCHAR buffer[8] = L"xxxxxxx";
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_FALSE(IsWindow(edit));
    EXPECT_EQ(GetDlgItem(dialog, 10), nullptr);
    EXPECT_FALSE(SetDlgItemTextW(dialog, 10, L"x"));
    EXPECT_EQ(GetWindowTextW(edit, buffer, 8), 0);
    EXPECT_STREQ(buffer, L"");
    EXPECT_EQ(SendMessageW(edit, WM_GETTEXTLENGTH, 0, 0), 0);
    EXPECT_FALSE(EnableWindow(edit, FALSE));
    EXPECT_FALSE(DestroyWindow(dialog));
    EXPECT_FALSE(EndDialog(dialog, 1));
    RECT rect{};
    EXPECT_FALSE(GetWindowRect(edit, &rect));
}

TEST_F(UiDialog, CloseButtonBecomesCancelAndEscapeClosesNothing) {
    HWND dialog = Make();
    std::shared_ptr<ui::Window> record = ui::FindWindow(dialog);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(record->widget, &escape);
    EXPECT_TRUE(IsWindow(dialog)) << "Escape alone never closes a dialog";
    EXPECT_TRUE(MessagesOf(WM_HOTKEY).empty());

    // The chain is WM_CLOSE, which the procedure leaves unhandled, then WM_COMMAND with IDCANCEL,
    // then EndDialog with 7. The dialog is modeless, so no call returns that code and
    // DialogEndCode has to fetch it.
    record->widget->close();
    EXPECT_EQ(MessagesOf(WM_CLOSE).size(), 1u);
    INT_PTR code = 0;
    EXPECT_TRUE(platform_testing::DialogEndCode(dialog, &code)) << "WM_CLOSE left alone gives IDCANCEL";
    EXPECT_EQ(code, 7);
}

TEST_F(UiDialog, ModalDialogRunsUntilEndDialogFromTheHook) {
    WORD hookedTemplate = 0;
    // The hook runs while DialogBoxIndirectParamW is still blocking this thread, so it is the
    // place from which the test can end the dialog.
    platform_testing::SetDialogHook([&](HWND dialog, WORD templateId) {
        hookedTemplate = templateId;
        EndDialog(dialog, 5);
        EndDialog(dialog, 6);  // the second end changes nothing
    });
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, &testTemplate, nullptr, RecordingProc, 0), 5);
    EXPECT_EQ(hookedTemplate, 900);
}

TEST_F(UiDialog, ModalDialogEndedOrDestroyedDuringInitialisationReturnsAtOnce) {
    bool hooked = false;
    platform_testing::SetDialogHook([&](HWND, WORD) { hooked = true; });
    initAction = INIT_END;
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, &testTemplate, nullptr, RecordingProc, 0), 42);
    // Destroying the dialog leaves no end code, so the call returns 0, where EndDialog in the run
    // before gave 42.
    initAction = INIT_DESTROY;
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, &testTemplate, nullptr, RecordingProc, 0), 0);
    EXPECT_FALSE(hooked) << "a dialog that never showed is not handed to the hook";
}

TEST_F(UiDialog, ModalDialogStartedFromAWorkerRunsOnTheUserInterfaceThreadAndEndsFromAnother) {
    HWND owner = Make();
    // Also the start signal for the ender thread. The hook stores it last, so the owner's state
    // has been read before anyone can end the dialog.
    std::atomic<HWND> running{nullptr};
    std::atomic<bool> ownerEnabledMeanwhile{true};
    platform_testing::SetDialogHook([&](HWND dialog, WORD) {
        ownerEnabledMeanwhile = IsWindowEnabled(owner) != FALSE;
        running = dialog;
    });
    // -100 means that the call has not returned; the expected code is 77, so the two cannot be
    // confused.
    std::atomic<INT_PTR> result{-100};
    std::atomic<bool> onUiThread{false};
    std::thread worker([&] {
        result = DialogBoxIndirectParamW(
            nullptr, &testTemplate, owner,
            [](HWND, UINT message, WPARAM, LPARAM) -> INT_PTR {
                if (message == WM_INITDIALOG) return TRUE;
                return FALSE;
            },
            0);
    });
    std::thread ender([&] {
        while (running.load() == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Taken on the ender thread, to show that the EndDialog below really comes from outside
        // the user interface thread.
        onUiThread = ui::IsUiThread();
        EndDialog(running.load(), 77);
    });
    // Pumping has to come before the joins: the dialog runs on this thread, and the worker cannot
    // finish until it has ended.
    EXPECT_TRUE(platform_testing::PumpUntil([&] { return result.load() != -100; }, 10000));
    worker.join();
    ender.join();
    EXPECT_EQ(result.load(), 77);
    EXPECT_FALSE(ownerEnabledMeanwhile.load()) << "the owner is disabled while its modal dialog runs";
    EXPECT_FALSE(onUiThread.load());
    EXPECT_TRUE(IsWindowEnabled(owner));
}

TEST_F(UiDialog, WorkerSetsTextsAndShowsAMessageBoxWhileTheInterfacePumps) {
    HWND dialog = Make();
    // Plain variables are enough here because the answerer runs on the thread that pumps, which is
    // also the one that reads them at the end.
    std::wstring boxText, boxTitle;
    UINT boxType = 0;
    bool answeredOnUiThread = false;
    platform_testing::SetMessageBoxAnswerer(
        [&](HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) {
            EXPECT_EQ(owner, dialog);
            answeredOnUiThread = ui::IsUiThread();
            boxText = text;
            boxTitle = caption;
            boxType = type;
            return IDOK;
        });
    std::atomic<int> answer{-1};
    // The answer is stored last, so the one wait below covers the text and the progress position
    // as well.
    std::thread worker([&] {
        SetDlgItemTextW(dialog, 10, L"from the worker");
        SendMessageW(GetDlgItem(dialog, 13), PBM_SETPOS, 30, 0);
        answer = MessageBoxW(dialog, L"Something failed", L"Error!", MB_ICONERROR | MB_TOPMOST);
    });
    EXPECT_TRUE(platform_testing::PumpUntil([&] { return answer.load() != -1; }, 10000));
    worker.join();
    EXPECT_EQ(answer.load(), IDOK);
    EXPECT_TRUE(answeredOnUiThread);
    EXPECT_EQ(boxText, L"Something failed");
    EXPECT_EQ(boxTitle, L"Error!");
    EXPECT_EQ(boxType, UINT(MB_ICONERROR | MB_TOPMOST));
    WCHAR buffer[32];
    GetDlgItemTextW(dialog, 10, buffer, 32);
    EXPECT_STREQ(buffer, L"from the worker");
    EXPECT_EQ(SendMessageW(GetDlgItem(dialog, 13), PBM_GETPOS, 0, 0), 30);
}

// A box shown over a dialog that goes while the box is up (a worker's DestroyWindow,
// or its owner's end) goes with it, and the call returns.
TEST_F(UiDialog, MessageBoxOverADialogDestroyedWhileItShowsReturns) {
    HWND dialog = Make();
    bool boxShown = false;
    // Fires from the event loop of the message box, because MessageBoxW blocks this thread from
    // the moment it is called.
    QTimer::singleShot(0, [&] {
        boxShown = QApplication::activeModalWidget() != nullptr;
        DestroyWindow(dialog);
        // A fallback that closes a box still up after 20 ms, so that a box outliving its dialog
        // cannot hang the test.
        QTimer::singleShot(20, [] {
            if (QWidget* box = QApplication::activeModalWidget()) box->close();
        });
    });
    EXPECT_EQ(MessageBoxW(dialog, L"Something failed", L"Error!", MB_ICONERROR), IDOK);
    EXPECT_TRUE(boxShown);
    EXPECT_FALSE(IsWindow(dialog));
    // Lets the 20 ms timer run out inside this test. Left pending, it could close a modal widget
    // of a later one.
    platform_testing::PumpFor(30);
}

TEST_F(UiDialog, FindWindowFindsTheRunningMainWindowByCaption) {
    HWND dialog = Make();
    // The class name is the same in both calls, so only the caption decides between a match and
    // null.
    EXPECT_EQ(FindWindowW(L"Dialog", L"Test dialog"), dialog);
    EXPECT_EQ(FindWindowW(L"Dialog", L"No such caption"), nullptr);
    EXPECT_TRUE(SetForegroundWindow(dialog));
}

}  // namespace
