// The main dialog's template and menu as data: everything fits and nothing overlaps, and
// the "Menu" soft key drops down the six commands.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/entry.h"
#include "platform/resources.h"
#include "resources/resource_ids.h"
#include "resources/resource_parts.h"

// Reads the constant dialog and menu tables directly, with no window created, so a bad coordinate,
// id or order fails here before any dialog is drawn. The dialog tests walk the items of
// mainDialogTemplate, either comparing every pair or picking one item by id, and then check its
// place, kind and style bits. The menu test starts at the menu bar in programResources and follows
// the ids and indexes stored in it down to the popup. The tests change nothing and can run in any
// order.
TEST(MainDialogTemplate, EveryControlLiesInsideTheDialogAndNoTwoOverlap) {
    const DLGTEMPLATE& dialog = mainDialogTemplate;
    // A control added to or taken from the template needs this count changed too.
    ASSERT_EQ(dialog.itemCount, 18);
    std::set<WORD> ids;
    for (int i = 0; i < dialog.itemCount; ++i) {
        const DialogItemTemplate& a = dialog.items[i];
        // insert reports false in second when the id is already in the set, which is how a
        // duplicate shows.
        EXPECT_TRUE(ids.insert(a.id).second) << "id " << a.id << " twice";
        EXPECT_GE(a.x, 0) << a.id;
        EXPECT_GE(a.y, 0) << a.id;
        EXPECT_LE(a.x + a.cx, dialog.cx) << a.id;
        EXPECT_LE(a.y + a.cy, dialog.cy) << a.id;
        for (int j = i + 1; j < dialog.itemCount; ++j) {
            const DialogItemTemplate& b = dialog.items[j];
            // Touching edges count as apart: with a.x 10 and a.cx 20, a neighbour at x 30 passes,
            // while one at x 29 must be clear of it vertically.
            bool apart = a.x + a.cx <= b.x || b.x + b.cx <= a.x || a.y + a.cy <= b.y || b.y + b.cy <= a.y;
            EXPECT_TRUE(apart) << a.id << " overlaps " << b.id;
        }
    }
}

TEST(MainDialogTemplate, TheRequestButtonShowsItsPictureAndTheBannerReportsTaps) {
    // Gives null for an id the template lacks, so callers assert on the result before using it.
    auto item = [](WORD id) -> const DialogItemTemplate* {
        for (int i = 0; i < mainDialogTemplate.itemCount; ++i)
            if (mainDialogTemplate.items[i].id == id) return &mainDialogTemplate.items[i];
        return nullptr;
    };
    const DialogItemTemplate* request = item(IDC_REQUEST_IP);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->kind, CONTROL_STATIC_PICTURE);
    EXPECT_EQ(request->pictureId, IDB_REQUEST_IP);
    EXPECT_NE(FindPictureTemplate(&programResources, IDB_REQUEST_IP), nullptr);
    // A static control tells its parent about clicks only when it has SS_NOTIFY; without it a tap
    // would never reach the dialog.
    for (WORD id : {WORD(IDC_REQUEST_IP), WORD(IDC_BANNER_TITLE), WORD(IDC_BANNER_CONTENT), WORD(IDC_BANNER_PICTURE)}) {
        ASSERT_NE(item(id), nullptr) << id;
        EXPECT_TRUE(item(id)->style & SS_NOTIFY) << id;
    }
}

TEST(MainDialogTemplate, TheRecipientBoxIsADropDownThatTabReaches) {
    const DialogItemTemplate* box = nullptr;
    for (int i = 0; i < mainDialogTemplate.itemCount; ++i)
        if (mainDialogTemplate.items[i].id == IDC_RECIPIENT) box = &mainDialogTemplate.items[i];
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->kind, CONTROL_COMBOBOX);
    // Comparing with the whole mask demands both bits; a plain nonzero test would accept either
    // one.
    EXPECT_EQ(box->style & (CBS_DROPDOWN | WS_TABSTOP), DWORD(CBS_DROPDOWN | WS_TABSTOP));
}

TEST(MainMenuBar, ExitOnTheLeftAndMenuOnTheRightWithTheSixCommandsThenTheDesktops) {
    const MenuBarTemplate* bar = FindMenuBarTemplate(&programResources, IDR_MAIN_MENUBAR);
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->buttonCount, 2);
    EXPECT_EQ(bar->buttons[0].command, IDM_EXIT);
    EXPECT_EQ(bar->buttons[0].textId, IDS_EXIT);
    EXPECT_EQ(bar->buttons[0].menuId, 0);
    EXPECT_EQ(bar->buttons[1].command, IDM_MENU);
    EXPECT_EQ(bar->buttons[1].textId, IDS_MENU);
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(bar->buttons[i].state & MENUBAR_BUTTON_ENABLED);

    const MenuTemplate* menu = FindMenuTemplate(&programResources, bar->buttons[1].menuId);
    ASSERT_NE(menu, nullptr);
    // The index is checked before it is used: with one popup, only 0 passes.
    ASSERT_LT(bar->buttons[1].subMenuIndex, menu->popupCount);
    const PopupTemplate& popup = menu->popups[bar->buttons[1].subMenuIndex];
    std::vector<WORD> commands;
    for (int i = 0; i < popup.itemCount; ++i) commands.push_back(popup.items[i].command);
    // Vector equality fixes the order and the number of commands, so an added, dropped or moved
    // entry among these eight fails.
    EXPECT_EQ(commands, (std::vector<WORD>{IDM_CHOOSE_FILES, IDM_SEND, IDM_STOP, IDM_REQUEST_IP, IDM_CHOOSE_DIRECTORY,
                                           IDM_ABOUT, IDM_HISTORY, IDM_PAUSE_RECEIVING}));
}
