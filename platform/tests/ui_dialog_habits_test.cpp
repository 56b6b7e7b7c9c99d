// A dialog's desktop habits: Escape as Cancel (and as the Back key in the main window),
// F10 for the menu, Tab through every tab stop and the soft keys, the keyboard on a
// picture button, Enter in an edit box, the sizing frame's smallest size and tooltips.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "platform/aygshell.h"
#include "platform/control_tips.h"
#include "platform/key_testing.h"
#include "platform/testing.h"
#include "platform/ui_internal.h"

namespace {

// Presses keys on real dialogs and checks which messages their procedure gets. The tables up to
// resources form a complete set of templates: two dialogs, one menu bar with two soft keys and one
// popup menu. Proc appends every message to seen, and the tests ask Count how often an exact
// message came to a given dialog. The fixture makes the dialogs and bars, and destroys in TearDown
// what it made. Sizes, tooltips and the focus are read back from the layer or from the Qt widgets
// instead.
const StringTemplate strings[] = {{1, L"Quit"}, {2, L"Menu"}};
// The second number picks a text from strings and the fourth a menu: key 202 reads Menu and opens
// menu 300, while key 201 reads Quit and has no menu.
const MenuBarButtonTemplate keys[] = {
    {201, 1, MENUBAR_BUTTON_ENABLED, 0, 0},
    {202, 2, MENUBAR_BUTTON_ENABLED, 300, 0},
};
const MenuBarTemplate bar = {50, keys, 2};
const MenuBarTemplate* const bars[] = {&bar};
const MenuItemTemplate commands[] = {{301, L"Open"}, {302, L"Send"}};
const PopupTemplate popups[] = {{L"Commands", commands, 2}};
const MenuTemplate menu = {300, popups, 1};
const MenuTemplate* const menus[] = {&menu};

constexpr DWORD CHILD = WS_CHILD | WS_VISIBLE;
// In template order: which is the tab order of those that are tab stops.
const DialogItemTemplate items[] = {
    {10, CONTROL_EDIT, CHILD | WS_BORDER | WS_TABSTOP, L"", 5, 5, 60, 12, 0},
    {11, CONTROL_STATIC_TEXT, CHILD, L"label", 5, 20, 40, 8, 0},
    {12, CONTROL_STATIC_PICTURE, CHILD | SS_NOTIFY | WS_TABSTOP, nullptr, 70, 5, 16, 16, 0},
    {13, CONTROL_BUTTON, CHILD | WS_TABSTOP, L"Press", 5, 30, 40, 14, 0},
    {14, CONTROL_STATIC_PICTURE, CHILD | SS_NOTIFY, nullptr, 50, 30, 16, 16, 0},
    {15, CONTROL_EDIT, CHILD | ES_READONLY, L"read", 5, 50, 60, 12, 0},
};
// The last number has to match the length of the item array, as do the counts in the other tables
// here.
const DLGTEMPLATE fixedTemplate = {920, WS_POPUP | WS_CAPTION, L"Habits", 100, 80, L"MS Shell Dlg", 8, items, 6};
// A sizing frame; one control reaches past the template's width.
const DialogItemTemplate wideItems[] = {
    {20, CONTROL_STATIC_TEXT, CHILD, L"a", 7, 9, 40, 8, 0},
    {21, CONTROL_EDIT, CHILD | WS_BORDER, L"", 30, 30, 100, 12, 0},
};
const DLGTEMPLATE sizingTemplate = {
    921, WS_POPUP | WS_CAPTION | WS_THICKFRAME, L"Sizing", 120, 90, L"MS Shell Dlg", 8, wideItems, 2};
const DLGTEMPLATE* const dialogs[] = {&fixedTemplate, &sizingTemplate};
// Each array is followed by its length, so a new template needs its count raised too.
const ResourceTable resources = {dialogs, 2, bars, 1, menus, 1, strings, 2, nullptr, 0, nullptr};

struct Seen {
    HWND dialog;
    UINT message;
    WPARAM wParam;
};
std::vector<Seen> seen;

// Records first, then ends the dialog on Cancel with 7. That differs from IDCANCEL, so a test that
// sees 7 knows this handler ran and the layer did not close the dialog by itself.
INT_PTR Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    seen.push_back({dialog, message, wParam});
    if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) EndDialog(dialog, 7);
    return message == WM_INITDIALOG || message == WM_COMMAND;
}

// Compares the whole wParam, so a command counts only with both its id and its notification code
// right.
int Count(HWND dialog, UINT message, WPARAM wParam) {
    int count = 0;
    for (const Seen& s : seen) count += s.dialog == dialog && s.message == message && s.wParam == wParam;
    return count;
}

// The window must still exist, as its record is used without a check.
QWidget* WidgetOf(HWND window) { return ui::FindWindow(window)->widget; }

// Keeps every dialog from Make in a list for TearDown, which also clears the dialog hook so that
// it cannot act on the next test's dialogs. A modal dialog is not in the list and has to end
// within its test.
class UiDialogHabits : public testing::Test {
protected:
    void SetUp() override { seen.clear(); }
    void TearDown() override {
        platform_testing::SetDialogHook(nullptr);
        for (HWND dialog : made) DestroyWindow(dialog);
    }
    HWND Make(const DLGTEMPLATE& dialogTemplate, HWND owner = nullptr) {
        HWND dialog = CreateDialogIndirectParamW(&resources, &dialogTemplate, owner, Proc, 0);
        made.push_back(dialog);
        return dialog;
    }
    // Gives the dialog the soft keys and then takes the Back key over for it. The same flags go in
    // both halves of the last argument, one half saying which flags to change and the other their
    // new values, so the dialog is told of the key by WM_HOTKEY. Null means the bar could not be
    // made.
    HWND MakeBar(HWND dialog) {
        SHMENUBARINFO info{};
        info.cbSize = sizeof info;
        info.hwndParent = dialog;
        info.nToolBarId = 50;
        info.hInstRes = &resources;
        if (!SHCreateMenuBar(&info)) return nullptr;
        DWORD flags = SHMBOF_NODEFAULT | SHMBOF_NOTIFY;
        SendMessageW(info.hwndMB, SHCMBM_OVERRIDEKEY, VK_TBACK, MAKELPARAM(flags, flags));
        return info.hwndMB;
    }
    std::vector<HWND> made;
};

const WPARAM CANCEL = MAKEWPARAM(IDCANCEL, BN_CLICKED);

TEST_F(UiDialogHabits, EscapeIsCancelInADialogWithAnOwnerAndTheBackKeyInTheMainWindow) {
    HWND main = Make(fixedTemplate);
    ASSERT_NE(MakeBar(main), nullptr);
    // Same template and same bar as the main window, so the owner is the one difference that can
    // explain the different results for Escape.
    HWND owned = Make(fixedTemplate, main);
    ASSERT_NE(MakeBar(owned), nullptr);

    // Pressed in an edit box, which leaves Escape to its dialog.
    SetFocus(GetDlgItem(main, 10));
    platform_testing::PressKey(main, VK_ESCAPE);
    EXPECT_EQ(Count(main, WM_HOTKEY, 0), 1);
    EXPECT_EQ(Count(main, WM_COMMAND, CANCEL), 0);
    EXPECT_TRUE(IsWindow(main));

    SetFocus(GetDlgItem(owned, 10));
    platform_testing::PressKey(owned, VK_ESCAPE);
    EXPECT_EQ(Count(owned, WM_HOTKEY, 0), 0) << "the owned dialog took the Back key over, but Escape is its Cancel";
    EXPECT_EQ(Count(owned, WM_COMMAND, CANCEL), 1);
    INT_PTR code = 0;
    // The code given to EndDialog is read back through the test helper, since a modeless dialog
    // has no call that returns it.
    EXPECT_TRUE(platform_testing::DialogEndCode(owned, &code));
    EXPECT_EQ(code, 7);
}

TEST_F(UiDialogHabits, EscapeEndsAModalDialogAsItsCancelDoes) {
    HWND main = Make(fixedTemplate);
    // DialogBoxIndirectParamW does not return until the dialog ends, so the key has to be pressed
    // from a hook that runs meanwhile.
    platform_testing::SetDialogHook([](HWND dialog, WORD) { platform_testing::PressKey(dialog, VK_ESCAPE); });
    EXPECT_EQ(DialogBoxIndirectParamW(&resources, &fixedTemplate, main, Proc, 0), 7);
    EXPECT_TRUE(IsWindow(main));
}

TEST_F(UiDialogHabits, EscapeDismissesAMessageBoxAsItsOk) {
    // MessageBoxW blocks in an event loop of its own, where this timer still fires. It repeats
    // because the box may not be up at the first tick, and the cast skips ticks that find no
    // message box.
    QTimer presser;
    QObject::connect(&presser, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(box, &escape);
        }
    });
    presser.start(10);
    EXPECT_EQ(MessageBoxW(nullptr, L"Pelican Courier", L"About", MB_OK), IDOK);
}

TEST_F(UiDialogHabits, F10DropsTheMenuKeysMenuDown) {
    HWND plain = Make(fixedTemplate);
    EXPECT_TRUE(platform_testing::PressKey(plain, VK_F10));  // no menu bar: nothing to open

    HWND dialog = Make(fixedTemplate);
    HWND menuBar = MakeBar(dialog);
    ASSERT_NE(menuBar, nullptr);
    // Index 1 is the second soft key, the one with the menu.
    QMenu* dropDown = ui::FindMenu(ui::FindWindow(menuBar)->keys.at(1).menu)->menu;
    // Pressed on the push button, to show that F10 works from whichever control has the keyboard
    // and not just on the dialog itself.
    EXPECT_TRUE(platform_testing::PressKey(GetDlgItem(dialog, 13), VK_F10));
    EXPECT_TRUE(dropDown->isVisible());
    dropDown->hide();
    EXPECT_EQ(Count(dialog, WM_COMMAND, MAKEWPARAM(301, 0)) + Count(dialog, WM_COMMAND, MAKEWPARAM(302, 0)), 0)
        << "F10 chooses nothing by itself";
}

TEST_F(UiDialogHabits, TabReachesEveryTabStopInTemplateOrderThenTheSoftKeys) {
    HWND dialog = Make(fixedTemplate);
    ASSERT_NE(MakeBar(dialog), nullptr);
    SetFocus(GetDlgItem(dialog, 10));
    // Six stops, so the sixth Tab comes back to the edit box it began from. Controls 11 and 14
    // have no WS_TABSTOP and are passed over.
    std::vector<std::wstring> order = platform_testing::TabOrder(dialog, 6);
    // The read-only box without WS_TABSTOP is one too: the toolkit's edit boxes always are.
    EXPECT_EQ(order, (std::vector<std::wstring>{L"10", L"12", L"13", L"15", L"Quit", L"Menu"}));
    EXPECT_EQ(WidgetOf(dialog)->focusWidget(), WidgetOf(GetDlgItem(dialog, 10))) << "and round again";
}

TEST_F(UiDialogHabits, SpaceAndEnterOnAPictureThatReportsClicksAreAClick) {
    HWND dialog = Make(fixedTemplate);
    const WPARAM clicked = MAKEWPARAM(12, STN_CLICKED);
    QWidget* picture = WidgetOf(GetDlgItem(dialog, 12));
    // Pictures 12 and 14 both report clicks, and of the two just 12 has WS_TABSTOP, so that style
    // decides whether Tab can reach them.
    EXPECT_TRUE(picture->focusPolicy() & Qt::TabFocus);
    EXPECT_FALSE(WidgetOf(GetDlgItem(dialog, 14))->focusPolicy() & Qt::TabFocus) << "not a tab stop";
    HWND handle = GetDlgItem(dialog, 12);
    platform_testing::PressKey(handle, VK_SPACE);
    platform_testing::PressKey(handle, VK_RETURN);
    platform_testing::PressKey(handle, VK_SPACE, platform_testing::KEY_REPEAT);  // a held key clicks once
    platform_testing::PressKey(handle, VK_A);
    // One click for Space and one for Enter. The repeated Space and the letter A add none.
    EXPECT_EQ(Count(dialog, WM_COMMAND, clicked), 2);
}

TEST_F(UiDialogHabits, EnterInAnEditBoxIsTheDialogsIdOk) {
    HWND dialog = Make(fixedTemplate);
    const WPARAM ok = MAKEWPARAM(IDOK, BN_CLICKED);
    platform_testing::PressKey(GetDlgItem(dialog, 10), VK_RETURN);
    platform_testing::PressKey(GetDlgItem(dialog, 15), VK_RETURN);
    platform_testing::PressKey(GetDlgItem(dialog, 13), VK_RETURN);  // a button is not an edit box
    // One for each edit box, the read-only one included, and none for the button. Proc does
    // nothing on IDOK, so the dialog is still there afterwards.
    EXPECT_EQ(Count(dialog, WM_COMMAND, ok), 2);
    EXPECT_TRUE(IsWindow(dialog));
}

TEST_F(UiDialogHabits, ASizingFrameKeepsEveryControlsRoomAndAPlainDialogHasNoSmallestSize) {
    HWND sizing = Make(sizingTemplate);
    // The edit reaches to 130 units, past the template's 120: its left margin of 7 is kept
    // beyond it; the height is the template's, which holds every control.
    RECT smallest{0, 0, 130 + 7, 90};
    // Turns the 137 by 90 dialog units into pixels in place, for comparison with the client area
    // below.
    ASSERT_TRUE(MapDialogRect(sizing, &smallest));
    RECT window{};
    GetWindowRect(sizing, &window);
    // Asks for far less than the smallest size. The request is not refused but held at the limit,
    // so the client area must come out exactly that large.
    MoveWindow(sizing, window.left, window.top, 20, 20, TRUE);
    RECT client{};
    GetClientRect(sizing, &client);
    EXPECT_EQ(client.right, smallest.right);
    EXPECT_EQ(client.bottom, smallest.bottom);
    // Larger goes, and the handler hears the size.
    MoveWindow(sizing, window.left, window.top, 600, 500, TRUE);
    // Lets the events already waiting run, so that the window's record has the new size when it is
    // read below.
    platform_testing::PumpFor(0);
    GetClientRect(sizing, &client);
    EXPECT_GT(client.right, smallest.right);
    std::shared_ptr<ui::Window> record = ui::FindWindow(sizing);
    EXPECT_EQ(record->lastWidth, client.right);

    HWND plain = Make(fixedTemplate);
    GetWindowRect(plain, &window);
    // The same request on a dialog without WS_THICKFRAME, which may shrink below its template's
    // size.
    MoveWindow(plain, window.left, window.top, 20, 20, TRUE);
    GetClientRect(plain, &client);
    RECT templateSize{0, 0, 100, 80};
    MapDialogRect(plain, &templateSize);
    EXPECT_LT(client.right, templateSize.right) << "the layer's old way, for the dialogs that ask nothing else";
}

TEST_F(UiDialogHabits, MapDialogRectMapsEachValueAsTheControlsWerePlaced) {
    HWND dialog = Make(fixedTemplate);
    // The last two values are a width and a height, not edges. That works because each value is
    // scaled by itself, without regard to the others, and the result can be compared directly with
    // the control's geometry.
    RECT place{70, 5, 16, 16};  // control 12: x, y, width, height
    ASSERT_TRUE(MapDialogRect(dialog, &place));
    QRect geometry = WidgetOf(GetDlgItem(dialog, 12))->geometry();
    EXPECT_EQ(QRect(place.left, place.top, place.right, place.bottom), geometry);
    EXPECT_FALSE(MapDialogRect(GetDlgItem(dialog, 12), &place)) << "a control has no dialog units";
}

TEST_F(UiDialogHabits, TooltipsAreSetReadAndTakenAway) {
    HWND dialog = Make(fixedTemplate);
    HWND picture = GetDlgItem(dialog, 12);
    EXPECT_TRUE(SetControlTip(picture, L"Ask the network"));
    EXPECT_EQ(WidgetOf(picture)->toolTip(), QStringLiteral("Ask the network"));
    EXPECT_EQ(platform_testing::ControlTip(picture), L"Ask the network");
    // A null text removes the tip, which then reads back as empty. A destroyed control also reads
    // as empty, but there setting a tip fails.
    EXPECT_TRUE(SetControlTip(picture, nullptr));
    EXPECT_EQ(platform_testing::ControlTip(picture), L"");
    DestroyWindow(dialog);
    EXPECT_FALSE(SetControlTip(picture, L"gone"));
    EXPECT_EQ(platform_testing::ControlTip(picture), L"");
}

TEST_F(UiDialogHabits, GetFocusNamesTheControlThatHasTheFocus) {
    HWND dialog = Make(fixedTemplate);
    // Waits until the dialog is active, because a control in an inactive window does not hold the
    // keyboard focus and GetFocus could not name it.
    ASSERT_TRUE(platform_testing::PumpUntil([&] { return WidgetOf(dialog)->isActiveWindow(); }, 5000));
    SetFocus(GetDlgItem(dialog, 13));
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 13));
    SetFocus(GetDlgItem(dialog, 10));
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 10));
}

}  // namespace
