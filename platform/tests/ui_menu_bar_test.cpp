// The soft-key menu bar, its drop-down, the menu calls, the Back key and the
// full-screen set-up with its Done button.
#include <gtest/gtest.h>

#include <vector>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

#include "platform/aygshell.h"
#include "platform/testing.h"
#include "platform/ui_internal.h"

namespace {

// Builds menu bars from static resource tables on an empty dialog, works them by Qt clicks, key
// events and menu calls, and checks what the dialog is sent. A bar's buttons refer by number to
// the strings and to a popup of the menu, and the resource table ties these together for
// SHCreateMenuBar. Proc files every message in messagesSeen and the WM_COMMAND parameters in
// commandsSeen as well. Creating and sizing windows adds messages too, so a test that looks for a
// later one clears the vectors first.
const StringTemplate strings[] = {{1, L"Quit"}, {2, L"Menu"}, {3, L"Hidden"}};
// The fields are the command, the string number, the state, the menu number and the popup's place
// in it. So 202 shows "Menu" and opens popup 1 of menu 300, while 201 has no menu and simply sends
// its command.
const MenuBarButtonTemplate twoKeys[] = {
    {201, 1, MENUBAR_BUTTON_ENABLED, 0, 0},
    {202, 2, MENUBAR_BUTTON_ENABLED, 300, 1},
};
const MenuBarButtonTemplate hiddenLeft[] = {
    {203, 3, MENUBAR_BUTTON_HIDDEN, 0, 0},
    {204, 1, MENUBAR_BUTTON_ENABLED, 0, 0},
};
const MenuBarTemplate twoKeysBar = {50, twoKeys, 2};
const MenuBarTemplate hiddenLeftBar = {51, hiddenLeft, 2};
const MenuBarTemplate* const bars[] = {&twoKeysBar, &hiddenLeftBar};
// Stands at place 0 so that a bar which ignored the popup index would show item 299 and be found
// out.
const MenuItemTemplate firstPopup[] = {{299, L"Unused"}};
const MenuItemTemplate commands[] = {{301, L"Open"}, {302, L"Send"}};
const PopupTemplate popups[] = {{L"First", firstPopup, 1}, {L"Commands", commands, 2}};
const MenuTemplate menu = {300, popups, 2};
const MenuTemplate* const menus[] = {&menu};
const DLGTEMPLATE emptyTemplate = {910, WS_POPUP | WS_CAPTION, L"Menu test", 120, 100, L"MS Shell Dlg", 8, nullptr, 0};
const DLGTEMPLATE* const dialogs[] = {&emptyTemplate};
// Each table is followed by its length, which has to be kept in step with the array.
const ResourceTable resources = {dialogs, 1, bars, 2, menus, 1, strings, 3, nullptr, 0, nullptr};

std::vector<WPARAM> commandsSeen;
std::vector<UINT> messagesSeen;

INT_PTR Proc(HWND, UINT message, WPARAM wParam, LPARAM) {
    messagesSeen.push_back(message);
    if (message == WM_COMMAND) commandsSeen.push_back(wParam);
    return message == WM_INITDIALOG || message == WM_COMMAND;
}

class UiMenuBar : public testing::Test {
protected:
    void SetUp() override {
        commandsSeen.clear();
        messagesSeen.clear();
        dialog = CreateDialogIndirectParamW(&resources, &emptyTemplate, nullptr, Proc, 0);
        ASSERT_NE(dialog, nullptr);
    }
    void TearDown() override {
        DestroyWindow(dialog);
        DestroyWindow(other);
    }
    // Returns null when the bar is refused, as for a number not in bars. The bar belongs to the
    // fixture's dialog, and the tests do not destroy it themselves.
    HWND MakeBar(UINT id) {
        SHMENUBARINFO info{};
        info.cbSize = sizeof info;
        info.hwndParent = dialog;
        info.nToolBarId = id;
        info.hInstRes = &resources;
        return SHCreateMenuBar(&info) ? info.hwndMB : nullptr;
    }
    // An index past the last key throws from at(), and a key whose widget is not a QPushButton
    // gives null.
    QPushButton* Key(HWND bar, size_t index) {
        return qobject_cast<QPushButton*>(ui::FindWindow(bar)->keys.at(index).button.data());
    }
    // The menu handle travels in the button's lParam. Null means either that the bar does not know
    // the command or that the key has no menu.
    HMENU DropDown(HWND bar, int command) {
        TBBUTTONINFO button{};
        button.cbSize = sizeof button;
        button.dwMask = TBIF_LPARAM;
        if (SendMessageW(bar, TB_GETBUTTONINFO, WPARAM(command), LPARAM(&button)) < 0) return nullptr;
        return HMENU(button.lParam);
    }
    HWND dialog = nullptr;
    HWND other = nullptr;
};

TEST_F(UiMenuBar, KeysShowTheirTextsAndSendTheirCommands) {
    HWND bar = MakeBar(50);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(SHFindMenuBar(dialog), bar);
    EXPECT_EQ(Key(bar, 0)->text(), QStringLiteral("Quit"));
    EXPECT_EQ(Key(bar, 1)->text(), QStringLiteral("Menu"));

    Key(bar, 0)->click();
    HMENU commandMenu = DropDown(bar, 202);
    ASSERT_NE(commandMenu, nullptr);
    EXPECT_EQ(DropDown(bar, 201), nullptr) << "a plain key has no drop-down";
    // Place 1 of the popup is 302, "Send". Triggering its action is what a choice by the user
    // does, without opening the menu and its loop.
    ui::FindMenu(commandMenu)->items.at(1).second->trigger();
    EXPECT_EQ(commandsSeen, (std::vector<WPARAM>{MAKEWPARAM(201, 0), MAKEWPARAM(302, 0)}));
    EXPECT_EQ(platform_testing::MenuItemText(commandMenu, 301), L"Open") << "the popup of subMenuIndex 1";
    // 299 sits in the popup at place 0, which this menu must not contain, so no text is found.
    EXPECT_EQ(platform_testing::MenuItemText(commandMenu, 299), L"");
}

TEST_F(UiMenuBar, HiddenKeyIsNotShownAndAMissingDefinitionIsRefused) {
    HWND bar = MakeBar(51);
    ASSERT_NE(bar, nullptr);
    // isHidden tells whether the key itself was hidden; isVisible would also be false for a shown
    // key while a window above it is not showing.
    EXPECT_TRUE(Key(bar, 0)->isHidden());
    EXPECT_FALSE(Key(bar, 1)->isHidden());
    EXPECT_EQ(MakeBar(99), nullptr);
}

TEST_F(UiMenuBar, MenuItemsAreEnabledAndRenamedByCommand) {
    HMENU commandMenu = DropDown(MakeBar(50), 202);
    // The call returns the state before the change: enabled here, and grayed when the item is
    // enabled again below. An unknown command gives -1.
    EXPECT_EQ(EnableMenuItem(commandMenu, 302, MF_BYCOMMAND | MF_GRAYED), MF_ENABLED);
    EXPECT_FALSE(platform_testing::MenuItemEnabled(commandMenu, 302));
    EXPECT_TRUE(platform_testing::MenuItemEnabled(commandMenu, 301));
    EXPECT_EQ(EnableMenuItem(commandMenu, 302, MF_BYCOMMAND | MF_ENABLED), MF_GRAYED);
    EXPECT_TRUE(platform_testing::MenuItemEnabled(commandMenu, 302));
    EXPECT_EQ(EnableMenuItem(commandMenu, 999, MF_GRAYED), -1);

    MENUITEMINFOW item{};
    item.cbSize = sizeof item;
    item.fMask = MIIM_TYPE | MIIM_DATA;
    item.fType = MFT_STRING;
    WCHAR text[] = L"Choose files";
    item.dwTypeData = text;
    EXPECT_TRUE(SetMenuItemInfoW(commandMenu, 301, FALSE, &item));
    EXPECT_EQ(platform_testing::MenuItemText(commandMenu, 301), L"Choose files");
    EXPECT_FALSE(SetMenuItemInfoW(commandMenu, 999, FALSE, &item));

    // Room for five characters and the terminator, so "Choose files" must come back cut to "Choos"
    // and still be terminated.
    WCHAR back[6];
    MENUITEMINFOW read{};
    read.cbSize = sizeof read;
    read.fMask = MIIM_TYPE;
    read.dwTypeData = back;
    read.cch = 6;
    // TRUE makes the 0 a place and not a command; the item there is 301, renamed above.
    EXPECT_TRUE(GetMenuItemInfoW(commandMenu, 0, TRUE, &read)) << "by position";
    EXPECT_STREQ(back, L"Choos");
}

TEST_F(UiMenuBar, EscapeSendsTheHotKeyOnlyOnceTheBarTookTheBackKeyOver) {
    HWND bar = MakeBar(50);
    QWidget* window = ui::FindWindow(dialog)->widget;
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Sent before the override, this one must produce no hot key. The total of 1 counted at the
    // end covers both presses, so it would be 2 if this one had sent its own.
    QApplication::sendEvent(window, &escape);
    DWORD flags = SHMBOF_NODEFAULT | SHMBOF_NOTIFY;
    // The low word is the mask of flags to change and the high word their values, so passing the
    // same flags twice switches both on.
    EXPECT_TRUE(SendMessageW(bar, SHCMBM_OVERRIDEKEY, VK_TBACK, MAKELPARAM(flags, flags)));
    // Pressed while an edit has the focus: the edit lets it through to its dialog.
    HWND edit = CreateWindowExW(0, L"Edit", L"", WS_CHILD | WS_VISIBLE | WS_BORDER, 2, 2, 80, 20, dialog,
                                HMENU(UINT_PTR(40)), nullptr, nullptr);
    ASSERT_NE(edit, nullptr);
    QApplication::sendEvent(ui::FindWindow(edit)->widget, &escape);
    int hotKeys = 0;
    for (UINT message : messagesSeen) hotKeys += message == WM_HOTKEY;
    EXPECT_EQ(hotKeys, 1);
    // Taken over, the key is left to the dialog's own handling, so Escape must not have closed the
    // window.
    EXPECT_TRUE(IsWindow(dialog));
}

TEST_F(UiMenuBar, FullScreenDialogTakesTheMainWindowsPlaceAndDoneSendsIdOk) {
    // The full-screen size is taken from the main window, so the test makes sense only if this
    // dialog is that window.
    ASSERT_EQ(ui::MainWindow(), dialog);
    // A place and size the second dialog would not get by itself, so that equal rectangles show
    // they were copied.
    MoveWindow(dialog, 40, 30, 300, 400, TRUE);
    other = CreateDialogIndirectParamW(&resources, &emptyTemplate, dialog, Proc, 0);
    SHINITDLGINFO init{SHIDIM_FLAGS, other, SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN};
    ASSERT_TRUE(SHInitDialog(&init));
    RECT mainRect{}, otherRect{};
    GetWindowRect(dialog, &mainRect);
    GetWindowRect(other, &otherRect);
    EXPECT_EQ(otherRect.left, mainRect.left);
    EXPECT_EQ(otherRect.top, mainRect.top);
    EXPECT_EQ(otherRect.right, mainRect.right);
    EXPECT_EQ(otherRect.bottom, mainRect.bottom);

    QPushButton* done = ui::FindWindow(other)->bottomBar->findChild<QPushButton*>();
    ASSERT_NE(done, nullptr);
    EXPECT_FALSE(done->isHidden());
    // Drops what the set-up may have sent, so that the list compared below holds the click on Done
    // alone.
    commandsSeen.clear();
    done->click();
    EXPECT_EQ(commandsSeen, std::vector<WPARAM>{MAKEWPARAM(IDOK, BN_CLICKED)});
    EXPECT_TRUE(SHSipPreference(other, SIP_DOWN));
}

TEST_F(UiMenuBar, ClientAreaEndsAboveTheBarAndSizeChangesAreReported) {
    RECT before{};
    GetClientRect(dialog, &before);
    MakeBar(50);
    RECT after{};
    GetClientRect(dialog, &after);
    EXPECT_EQ(after.bottom, before.bottom) << "the window grows by the bar, the client area keeps its room";
    // Creating the dialog and adding the bar may have reported sizes already; the WM_SIZE looked
    // for must come from MoveWindow.
    messagesSeen.clear();
    MoveWindow(dialog, 0, 0, 400, 500, TRUE);
    platform_testing::PumpFor(20);
    GetClientRect(dialog, &after);
    EXPECT_NE(std::find(messagesSeen.begin(), messagesSeen.end(), UINT(WM_SIZE)), messagesSeen.end());
    RECT window{};
    GetWindowRect(dialog, &window);
    EXPECT_EQ(window.right - window.left, 400) << "MoveWindow places the whole window, frame included";
    EXPECT_EQ(window.bottom - window.top, 500);
    // The width may be equal, as a frame can have no width at the sides, but the height must be
    // smaller because the bar takes part of the 500.
    EXPECT_LE(after.right, 400);
    EXPECT_LT(after.bottom, 500);
}

}  // namespace
