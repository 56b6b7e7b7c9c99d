// The keys a list tells its dialog of (NM_KEYDOWN) before acting on them, and the tree's
// selection change (TVN_SELCHANGED): what the selection dialogs build their keyboard
// and their path lines on.
#include <gtest/gtest.h>

#include <vector>

#include "platform/commctrl.h"
#include "platform/key_testing.h"
#include "platform/testing.h"

namespace {

// Presses keys in a list box and a report list, and selects nodes in a tree, to check which
// WM_NOTIFY notices reach the dialog and what its answer does to the list. Proc files the notices
// in the globals keys and selections, and answers a key notice by comparing it with takenKey. A
// test therefore sets takenKey first, presses, and then reads the vectors. The globals outlive a
// test, so the fixture clears them before it creates the dialog, and the tree test clears
// selections itself.
const DialogItemTemplate items[] = {
    {20, CONTROL_LISTBOX, LBS_MULTIPLESEL | LBS_NOTIFY | WS_VSCROLL, nullptr, 5, 5, 100, 60, 0},
    {21, CONTROL_LISTVIEW, LVS_REPORT | LVS_SHOWSELALWAYS, nullptr, 5, 70, 100, 60, 0},
};
const DLGTEMPLATE listTemplate = {922, WS_POPUP | WS_CAPTION, L"Keys", 160, 140, L"MS Shell Dlg", 8, items, 2};

// Holds copies of the fields, because the NMKEY behind lParam belongs to the sender and is read
// during the notification only.
struct KeyNotice {
    UINT_PTR from;
    UINT key;
    UINT flags;
};
std::vector<KeyNotice> keys;
std::vector<HTREEITEM> selections;
UINT takenKey = 0;  // the key the dialog takes; the rest it lets pass

// A nonzero answer to NM_KEYDOWN takes the key from the list. With takenKey at 0 no key pressed
// here matches, so the list goes on to act on it.
INT_PTR Proc(HWND, UINT message, WPARAM, LPARAM lParam) {
    if (message != WM_NOTIFY) return message == WM_INITDIALOG;
    auto* header = reinterpret_cast<const NMHDR*>(lParam);
    // Every notice starts with an NMHDR, so the code is read through that before the cast to the
    // larger structure it stands for. A cleared selection arrives as a null hItem.
    if (header->code == TVN_SELCHANGEDW)
        selections.push_back(reinterpret_cast<const NMTREEVIEWW*>(lParam)->itemNew.hItem);
    if (header->code != NM_KEYDOWN) return FALSE;
    auto* key = reinterpret_cast<const NMKEY*>(lParam);
    keys.push_back({key->hdr.idFrom, key->nVKey, key->uFlags});
    return key->nVKey == takenKey;
}

class UiListKeys : public testing::Test {
protected:
    void SetUp() override {
        keys.clear();
        selections.clear();
        takenKey = 0;
        dialog = CreateDialogIndirectParamW(nullptr, &listTemplate, nullptr, Proc, 0);
        ASSERT_NE(dialog, nullptr);
        listBox = GetDlgItem(dialog, 20);
        listView = GetDlgItem(dialog, 21);
        for (const wchar_t* text : {L"a", L"b", L"c"}) SendMessageW(listBox, LB_ADDSTRING, 0, LPARAM(text));
        LVCOLUMNW column{};
        // A report list lays its rows out in columns, so one goes in before the rows; its width is
        // enough for these tests.
        column.mask = LVCF_WIDTH;
        column.cx = 80;
        SendMessageW(listView, LVM_INSERTCOLUMNW, 0, LPARAM(&column));
        for (int row = 0; row < 3; ++row) {
            WCHAR text[] = L"row";
            LVITEMW item{};
            item.mask = LVIF_TEXT;
            item.iItem = row;
            item.pszText = text;
            SendMessageW(listView, LVM_INSERTITEMW, 0, LPARAM(&item));
        }
    }
    void TearDown() override { DestroyWindow(dialog); }
    HWND dialog = nullptr, listBox = nullptr, listView = nullptr;
};

TEST_F(UiListKeys, BothListsTellTheirDialogOfTheKeysWithAlt) {
    struct Press {
        HWND list;
        UINT key;
        bool alt;
    };
    for (const Press& press : {Press{listBox, VK_BACK, false}, Press{listBox, VK_UP, true},
                               Press{listView, VK_DELETE, false}, Press{listView, VK_DOWN, false}}) {
        // Emptied for each press, so that a size of 1 below means one notice for this press and
        // not a sum over the earlier ones.
        keys.clear();
        platform_testing::PressKey(press.list, press.key,
                                   press.alt ? platform_testing::KEY_ALT : platform_testing::KEY_PLAIN);
        ASSERT_EQ(keys.size(), 1u) << press.key;
        EXPECT_EQ(keys[0].from, UINT_PTR(GetDlgCtrlID(press.list)));
        EXPECT_EQ(keys[0].key, press.key);
        EXPECT_EQ(keys[0].flags, press.alt ? UINT(KF_ALTDOWN) : 0u);
    }
}

// A key the dialog takes does nothing more in the list; one it lets pass moves the focus
// as ever. Enter stays the list box's double-click, not a key notice.
TEST_F(UiListKeys, AKeyTheDialogTakesIsNotTheListsAnyMore) {
    // Gives the focus a known start: the Down that is taken must leave it at 0, and the next one,
    // let pass, must bring it to 1.
    SendMessageW(listBox, LB_SETCURSEL, 0, 0);
    takenKey = VK_DOWN;
    platform_testing::PressKey(listBox, VK_DOWN);
    EXPECT_EQ(SendMessageW(listBox, LB_GETCURSEL, 0, 0), 0);
    takenKey = 0;
    platform_testing::PressKey(listBox, VK_DOWN);
    EXPECT_EQ(SendMessageW(listBox, LB_GETCURSEL, 0, 0), 1);
    // Both Down presses were recorded, the taken one too, so they have to go before Enter can be
    // shown to add nothing.
    keys.clear();
    platform_testing::PressKey(listBox, VK_RETURN);
    EXPECT_TRUE(keys.empty());
}

TEST(UiTreeSelection, TellsTheDialogOfEachNewSelection) {
    selections.clear();
    HWND dialog = CreateDialogIndirectParamW(nullptr, &listTemplate, nullptr, Proc, 0);
    ASSERT_NE(dialog, nullptr);
    HWND tree = CreateWindowExW(0, WC_TREEVIEWW, L"", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, dialog,
                                HMENU(UINT_PTR(23)), nullptr, nullptr);
    TVINSERTSTRUCTW insert{};
    insert.hParent = TVI_ROOT;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT;
    WCHAR text[] = L"node";
    insert.item.pszText = text;
    auto node = HTREEITEM(SendMessageW(tree, TVM_INSERTITEMW, 0, LPARAM(&insert)));
    ASSERT_NE(node, nullptr);
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, LPARAM(node));
    // A null item clears the selection, and that counts as a change too: the dialog hears of node
    // first and then of null.
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, 0);
    EXPECT_EQ(selections, (std::vector<HTREEITEM>{node, nullptr}));
    DestroyWindow(dialog);
}

}  // namespace
