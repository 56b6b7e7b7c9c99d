// The combo box: its list messages, its edit text as its window text (which changing the
// list leaves alone), and the notifications its dialog gets from the user. And
// PostMessageW, which the program uses to hand a list to its dialog.
#include <gtest/gtest.h>

#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

#include "platform/commctrl.h"
#include "platform/testing.h"
#include "platform/ui_internal.h"

namespace {

// Drives a combo box in a small dialog from both sides: as the program, with CB_ messages and
// window text, and as the user, with key events sent to the Qt widget beneath. Proc records the
// commands and posted messages the dialog receives in two globals, which SetUp empties before each
// dialog is made. The tests then compare those records with the list and the edit text. A second
// edit box is there to take the focus away from the combo box.
const DialogItemTemplate items[] = {
    {30, CONTROL_COMBOBOX, WS_CHILD | WS_TABSTOP | CBS_DROPDOWN, L"typed", 5, 5, 100, 14, 0},
    {31, CONTROL_EDIT, WS_CHILD | WS_TABSTOP | WS_BORDER, L"", 5, 25, 100, 14, 0},
};
const DLGTEMPLATE comboTemplate = {922, WS_POPUP | WS_CAPTION, L"Combo", 160, 140, L"MS Shell Dlg", 8, items, 2};

struct Command {
    WORD id;
    WORD code;
    std::wstring text;  // the box's text when the command came
};
// Globals, since the dialog procedure is a plain function and has no way to reach the fixture.
std::vector<Command> commands;
std::vector<UINT> posted;

// Reads the box's text while the command is being handled, so a record shows what a real handler
// would see at that moment and not what the text became later. The low word of wParam is the
// control's id and the high word the notification code.
INT_PTR Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_COMMAND) {
        WCHAR text[64] = {};
        GetDlgItemTextW(dialog, 30, text, 64);
        commands.push_back({LOWORD(wParam), HIWORD(wParam), text});
    }
    if (message >= WM_APP) posted.push_back(message);
    return message == WM_INITDIALOG;
}

// Makes a new dialog for each test and holds both faces of its combo box: the handle for messages
// and the Qt widget for keys and the caret. Both are good until TearDown destroys the dialog.
class UiComboBox : public testing::Test {
protected:
    void SetUp() override {
        commands.clear();
        posted.clear();
        dialog = CreateDialogIndirectParamW(nullptr, &comboTemplate, nullptr, Proc, 0);
        ASSERT_NE(dialog, nullptr);
        box = GetDlgItem(dialog, 30);
        widget = qobject_cast<QComboBox*>(ui::FindWindow(box)->widget.data());
        ASSERT_NE(widget, nullptr);
    }
    void TearDown() override { DestroyWindow(dialog); }
    void Add(const wchar_t* text) { SendMessageW(box, CB_ADDSTRING, 0, LPARAM(text)); }
    // Also checks that the text's length agrees with CB_GETLBTEXTLEN. A CB_ERR is negative and
    // would become a huge size, so it is raised to 0 and gives an empty string.
    std::wstring Item(int index) {
        WCHAR text[64] = {};
        LRESULT length = SendMessageW(box, CB_GETLBTEXT, WPARAM(index), LPARAM(text));
        EXPECT_EQ(length, SendMessageW(box, CB_GETLBTEXTLEN, WPARAM(index), 0));
        return std::wstring(text, size_t(std::max<LRESULT>(length, 0)));
    }
    std::wstring BoxText() {
        WCHAR text[64] = {};
        GetWindowTextW(box, text, 64);
        return text;
    }
    // Sends the press and the release straight to the widget, so their effects are done when this
    // returns. A key that types something needs its character in text as well.
    void Press(int key, const QString& text = QString()) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(widget, &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(widget, &up);
    }
    // Gives the codes in the order they came, so a comparison checks both their order and that
    // there are no extras.
    std::vector<WORD> CodesOf(WORD id) {
        std::vector<WORD> codes;
        for (const Command& command : commands)
            if (command.id == id) codes.push_back(command.code);
        return codes;
    }
    HWND dialog = nullptr;
    HWND box = nullptr;
    QComboBox* widget = nullptr;
};

TEST_F(UiComboBox, ListMessagesKeepTheirOrderAndRefuseWhatIsNotThere) {
    EXPECT_EQ(BoxText(), L"typed") << "the template's text is the edit text";
    EXPECT_EQ(SendMessageW(box, CB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(SendMessageW(box, CB_ADDSTRING, 0, LPARAM(L"b")), 0);
    EXPECT_EQ(SendMessageW(box, CB_ADDSTRING, 0, LPARAM(L"c")), 1);
    EXPECT_EQ(SendMessageW(box, CB_INSERTSTRING, 0, LPARAM(L"a")), 0);
    // Index -1 appends, here at position 3, while an index of 9 in a list of four is an error and
    // adds nothing.
    EXPECT_EQ(SendMessageW(box, CB_INSERTSTRING, WPARAM(-1), LPARAM(L"d")), 3);
    EXPECT_EQ(SendMessageW(box, CB_INSERTSTRING, 9, LPARAM(L"x")), CB_ERR);
    ASSERT_EQ(SendMessageW(box, CB_GETCOUNT, 0, 0), 4);
    EXPECT_EQ(Item(0) + Item(1) + Item(2) + Item(3), L"abcd");
    EXPECT_EQ(SendMessageW(box, CB_GETLBTEXTLEN, 4, 0), CB_ERR);
    EXPECT_EQ(SendMessageW(box, CB_GETLBTEXT, WPARAM(-1), LPARAM(L"")), CB_ERR);
    EXPECT_EQ(SendMessageW(box, CB_GETCURSEL, 0, 0), CB_ERR) << "adding items chooses none";
    // A deletion answers with the number of items left. Removing b from a, b, c, d leaves 3 and
    // moves c up to index 1, so index 3 is then out of range.
    EXPECT_EQ(SendMessageW(box, CB_DELETESTRING, 1, 0), 3);
    EXPECT_EQ(Item(1), L"c");
    EXPECT_EQ(SendMessageW(box, CB_DELETESTRING, 3, 0), CB_ERR);
    EXPECT_EQ(BoxText(), L"typed");
}

// A list refilled while the user types: the text, the caret and the selection stay, also
// when the text is one of the items and when the chosen item goes.
TEST_F(UiComboBox, ChangingTheListLeavesTheEditTextCaretAndSelection) {
    QLineEdit* edit = widget->lineEdit();
    SetWindowTextW(box, L"10.0.0.7");
    edit->setCursorPosition(3);
    // Equal to the text being typed, a case where the widget might pick the item and move the
    // caret.
    Add(L"10.0.0.7");
    Add(L"10.0.0.8");
    EXPECT_EQ(BoxText(), L"10.0.0.7");
    EXPECT_EQ(edit->cursorPosition(), 3);

    edit->setSelection(6, -3);  // "0.0" chosen from its end: the caret at 3
    SendMessageW(box, CB_RESETCONTENT, 0, 0);
    Add(L"10.0.0.9");
    EXPECT_EQ(SendMessageW(box, CB_GETCOUNT, 0, 0), 1);
    EXPECT_EQ(BoxText(), L"10.0.0.7");
    EXPECT_EQ(edit->selectedText(), QStringLiteral("0.0"));
    EXPECT_EQ(edit->cursorPosition(), 3);

    // The refilled list has one item and none chosen, so Down goes to index 0. Emptying the list
    // next removes the very item the edit text came from.
    Press(Qt::Key_Down);  // chooses the item
    ASSERT_EQ(BoxText(), L"10.0.0.9");
    edit->setCursorPosition(1);
    SendMessageW(box, CB_RESETCONTENT, 0, 0);
    EXPECT_EQ(BoxText(), L"10.0.0.9") << "the chosen item's going empties nothing";
    EXPECT_EQ(edit->cursorPosition(), 1);
    EXPECT_EQ(SendMessageW(box, CB_GETCOUNT, 0, 0), 0);
}

TEST_F(UiComboBox, TheUsersChoiceTypingFocusAndEnterReachTheDialog) {
    Add(L"first");
    Add(L"second");
    // Nothing is chosen yet, so the two presses choose index 0 and then index 1, with one
    // CBN_SELCHANGE each.
    Press(Qt::Key_Down);
    Press(Qt::Key_Down);
    std::vector<Command> chosen;
    for (const Command& command : commands)
        if (command.id == 30 && command.code == CBN_SELCHANGE) chosen.push_back(command);
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[0].text, L"first") << "the item's text is in the edit before the dialog hears of it";
    EXPECT_EQ(chosen[1].text, L"second");
    EXPECT_EQ(SendMessageW(box, CB_GETCURSEL, 0, 0), 1);

    commands.clear();
    SetWindowTextW(box, L"set");
    EXPECT_TRUE(CodesOf(30).empty()) << "a text the program writes is no edit of the user's";
    widget->lineEdit()->setFocus();
    Press(Qt::Key_X, "x");
    EXPECT_EQ(CodesOf(30), std::vector<WORD>{CBN_EDITCHANGE});
    Press(Qt::Key_Return);
    EXPECT_EQ(CodesOf(IDOK), std::vector<WORD>{BN_CLICKED}) << "Enter in the box";

    ShowWindow(dialog, SW_SHOW);
    // The dialog has to be active before focus changes can reach its controls, so the test waits
    // for that.
    ASSERT_TRUE(platform_testing::PumpUntil([&] { return ui::FindWindow(dialog)->widget->isActiveWindow(); }, 10000));
    // Puts the focus elsewhere before the record is cleared, so that the box really gains it in
    // the next call and sends CBN_SETFOCUS.
    SetFocus(GetDlgItem(dialog, 31));
    commands.clear();
    SetFocus(box);
    EXPECT_TRUE(SendMessageW(box, CB_SHOWDROPDOWN, TRUE, 0));
    EXPECT_EQ(SendMessageW(box, CB_GETDROPPEDSTATE, 0, 0), TRUE);
    SendMessageW(box, CB_SHOWDROPDOWN, FALSE, 0);
    EXPECT_EQ(SendMessageW(box, CB_GETDROPPEDSTATE, 0, 0), FALSE);
    SetFocus(GetDlgItem(dialog, 31));
    // Exactly one gain and one loss: a popup that took the focus would add a second pair in
    // between.
    EXPECT_EQ(CodesOf(30), (std::vector<WORD>{CBN_SETFOCUS, CBN_KILLFOCUS}))
        << "its own list opening and closing is no loss of the focus";
}

TEST_F(UiComboBox, PostMessageRunsLaterFromEveryThread) {
    EXPECT_TRUE(PostMessageW(dialog, WM_APP + 3, 0, 0));
    EXPECT_TRUE(posted.empty()) << "not while its poster runs";
    std::thread worker([&] { EXPECT_TRUE(PostMessageW(dialog, WM_APP + 4, 0, 0)); });
    // Joined before any message is pumped, so both are already queued, the main thread's first,
    // and the order checked below is certain.
    worker.join();
    ASSERT_TRUE(platform_testing::PumpUntil([] { return posted.size() == 2; }, 10000));
    EXPECT_EQ(posted, (std::vector<UINT>{WM_APP + 3, WM_APP + 4}));
}

}  // namespace
