// The list box under the keyboard: what the file browser relies on when the user types.
#include <gtest/gtest.h>

#include <vector>

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>

#include "platform/commctrl.h"
#include "platform/testing.h"
#include "platform/ui_internal.h"

namespace {

// Sends key events straight to the widget of a list box and checks the result through list box
// messages and the WM_COMMANDs its dialog receives. SetUp fills the list and gives it the focus,
// and Proc logs each command for the test to inspect. The current item and the marked items are
// checked separately, because moving to an item must not mark it.
const DialogItemTemplate items[] = {
    {20, CONTROL_LISTBOX, LBS_SORT | LBS_MULTIPLESEL | LBS_NOTIFY | WS_VSCROLL, nullptr, 5, 5, 100, 60, 0},
};
const DLGTEMPLATE listTemplate = {921, WS_POPUP | WS_CAPTION, L"Keys", 160, 140, L"MS Shell Dlg", 8, items, 1};

struct Command {
    WPARAM wParam;
    LRESULT currentItem;  // LB_GETCURSEL when the command came
};
std::vector<Command> commands;

// Asks for the current item while the command is being handled, since that is when a real handler
// would read it.
INT_PTR Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_COMMAND)
        commands.push_back({wParam, SendMessageW(GetDlgItem(dialog, LOWORD(wParam)), LB_GETCURSEL, 0, 0)});
    return message == WM_INITDIALOG;
}

// Both events are handled before this returns, so the list can be queried at once. The text is
// what typing to find an item works with; keys such as Down have none.
void Press(QWidget* widget, int key, const QString& text = QString()) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &up);
}

class UiListBoxKeys : public testing::Test {
protected:
    void SetUp() override {
        commands.clear();
        dialog = CreateDialogIndirectParamW(nullptr, &listTemplate, nullptr, Proc, 0);
        ASSERT_NE(dialog, nullptr);
        list = GetDlgItem(dialog, 20);
        // Added in sorted order, so the indexes the tests use are fixed: "alpha" is 2, "beta" 3
        // and "bravo" 4.
        for (const wchar_t* text : {L"/Music", L"/Rock", L"alpha", L"beta", L"bravo"})
            SendMessageW(list, LB_ADDSTRING, 0, LPARAM(text));
        widget = static_cast<QListWidget*>(ui::FindWindow(list)->widget.data());
        SetFocus(list);
    }
    void TearDown() override { DestroyWindow(dialog); }
    HWND dialog = nullptr;
    HWND list = nullptr;
    QListWidget* widget = nullptr;
};

TEST_F(UiListBoxKeys, TypingMovesTheFocusAndMarksNothing) {
    Press(widget, Qt::Key_B, "b");
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 3) << "the first item that begins with the text";
    // Joined with the letter before, this searches for "br", which passes over "beta" and stops at
    // "bravo".
    Press(widget, Qt::Key_R, "r");
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 4) << "typed quickly, the letters make one text";
    Press(widget, Qt::Key_Down);
    EXPECT_EQ(SendMessageW(list, LB_GETSELCOUNT, 0, 0), 0);
    Press(widget, Qt::Key_Space, " ");
    EXPECT_EQ(SendMessageW(list, LB_GETSELCOUNT, 0, 0), 1) << "the space bar marks, as a tap does";
    EXPECT_TRUE(commands.empty());
}

TEST_F(UiListBoxKeys, EnterOnAnItemReportsADoubleClickOnIt) {
    for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
        commands.clear();
        // Makes "/Rock" current without marking it, which is why the count of marked items is
        // still 0 after the key.
        SendMessageW(list, LB_SETCURSEL, 1, 0);
        Press(widget, key, "\r");
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands[0].wParam, MAKEWPARAM(20, LBN_DBLCLK));
        EXPECT_EQ(commands[0].currentItem, 1);
        EXPECT_EQ(SendMessageW(list, LB_GETSELCOUNT, 0, 0), 0);
    }
}

}  // namespace
