// The list box, the report list and the tree: what the selection dialogs rely on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <QTreeWidget>

#include "platform/commctrl.h"
#include "platform/testing.h"
#include "platform/ui_internal.h"

namespace {

// Checks the list box, the report list and the tree through the window messages a dialog would
// send, and through mouse events or calls on the Qt widget behind the handle where the user's part
// is played. Proc files commands and notifications in notices. On an expansion it also runs
// onExpanded while the tree is still notifying, so a test can change the nodes at that moment.
// UiTree builds on UiLists and puts its tree into the same dialog, which takes the tree with it
// when destroyed. Both globals are reset before each dialog is created.
const DialogItemTemplate items[] = {
    {20, CONTROL_LISTBOX, LBS_SORT | LBS_MULTIPLESEL | LBS_NOTIFY | WS_VSCROLL, nullptr, 5, 5, 100, 60, 0},
    {21, CONTROL_LISTVIEW, LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SORTASCENDING, nullptr, 5, 70, 100, 60, 0},
    {22, CONTROL_LISTBOX, 0, nullptr, 110, 5, 40, 40, 0},
};
// The closing 3 is the length of items and has to change with it.
const DLGTEMPLATE listTemplate = {920, WS_POPUP | WS_CAPTION, L"Lists", 160, 140, L"MS Shell Dlg", 8, items, 3};

// One record serves both messages: a WM_COMMAND leaves code, action and item at zero, and a
// WM_NOTIFY leaves currentItem at 0.
struct Notice {
    UINT message;
    WPARAM wParam;
    UINT code;
    UINT action;
    HTREEITEM item;
    LRESULT currentItem;  // LB_GETCURSEL at the double-click
};
std::vector<Notice> notices;
// Called inside the expansion notification, as the directory chooser fills a node.
std::function<void(HWND tree, HTREEITEM node)> onExpanded;

INT_PTR Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) {
        // Asked while the command is being handled, since a later click could move the focus
        // before the test looks.
        LRESULT current = SendMessageW(GetDlgItem(dialog, LOWORD(wParam)), LB_GETCURSEL, 0, 0);
        notices.push_back({message, wParam, 0, 0, nullptr, current});
    }
    if (message == WM_NOTIFY) {
        auto* tree = reinterpret_cast<NMTREEVIEWW*>(lParam);
        notices.push_back({message, wParam, tree->hdr.code, tree->action, tree->itemNew.hItem, 0});
        // The notice is filed before the callback runs, so anything the callback sets off is
        // recorded after the expansion that caused it. Collapsing does not call it.
        if (tree->action == TVE_EXPAND && onExpanded) onExpanded(tree->hdr.hwndFrom, tree->itemNew.hItem);
    }
    return message == WM_INITDIALOG;
}

// LB_GETTEXT is not told the size of the buffer, so the texts read here must stay below 64
// characters. A bad index gives a negative length, which becomes "(none)" instead of a huge
// size_t.
std::wstring ListBoxText(HWND list, int index) {
    WCHAR text[64];
    LRESULT length = SendMessageW(list, LB_GETTEXT, WPARAM(index), LPARAM(text));
    return length < 0 ? L"(none)" : std::wstring(text, size_t(length));
}

// The point is in viewport coordinates, as visualItemRect gives them, and the events go to the
// viewport because that is where Qt's item views take the mouse. A double-click is press, release,
// double-click, release, so the row also gets an ordinary click first.
void Click(QWidget* viewport, QPoint at, bool twice) {
    QPointF local(at), global(viewport->mapToGlobal(at));
    auto send = [&](QEvent::Type type) {
        // The second button argument is the state after the event: a release leaves no button
        // down, the other types leave the left one down.
        QMouseEvent event(type, local, global, Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        // sendEvent delivers before it returns, so the event may live on the stack and the list
        // has reacted by the time Click ends.
        QApplication::sendEvent(viewport, &event);
    };
    send(QEvent::MouseButtonPress);
    send(QEvent::MouseButtonRelease);
    if (twice) {
        send(QEvent::MouseButtonDblClick);
        send(QEvent::MouseButtonRelease);
    }
}

class UiLists : public testing::Test {
protected:
    void SetUp() override {
        notices.clear();
        // The callbacks capture locals of their test by reference, so one left over from an
        // earlier test would reach into a dead frame.
        onExpanded = nullptr;
        dialog = CreateDialogIndirectParamW(nullptr, &listTemplate, nullptr, Proc, 0);
        ASSERT_NE(dialog, nullptr);
    }
    void TearDown() override { DestroyWindow(dialog); }
    HWND dialog = nullptr;
};

TEST_F(UiLists, SortedListBoxFilesItemsCaseInsensitivelyAndReportsTheirPlaces) {
    HWND list = GetDlgItem(dialog, 20);
    EXPECT_EQ(SendMessageW(list, LB_ADDSTRING, 0, LPARAM(L"beta")), 0);
    EXPECT_EQ(SendMessageW(list, LB_ADDSTRING, 0, LPARAM(L"Alpha")), 0);
    EXPECT_EQ(SendMessageW(list, LB_ADDSTRING, 0, LPARAM(L"/Music")), 0) << "directories, marked by '/', come first";
    EXPECT_EQ(SendMessageW(list, LB_ADDSTRING, 0, LPARAM(L"gamma")), 3);
    // The list is /Music, Alpha, beta, gamma at this point. ALPHA equals Alpha when case is
    // ignored and goes in behind it, at 2.
    EXPECT_EQ(SendMessageW(list, LB_ADDSTRING, 0, LPARAM(L"ALPHA")), 2) << "equal texts keep their arrival order";
    std::vector<std::wstring> shown;
    for (int i = 0; i < SendMessageW(list, LB_GETCOUNT, 0, 0); ++i) shown.push_back(ListBoxText(list, i));
    EXPECT_EQ(shown, (std::vector<std::wstring>{L"/Music", L"Alpha", L"ALPHA", L"beta", L"gamma"}));
    EXPECT_EQ(SendMessageW(list, LB_GETTEXTLEN, 4, 0), 5);
    // Index 9 is past the five items, so the call has to fail before it touches the text pointer,
    // which is null here.
    EXPECT_EQ(SendMessageW(list, LB_GETTEXT, 9, LPARAM(nullptr)), LB_ERR);

    HWND plain = GetDlgItem(dialog, 22);
    SendMessageW(plain, LB_ADDSTRING, 0, LPARAM(L"z"));
    EXPECT_EQ(SendMessageW(plain, LB_ADDSTRING, 0, LPARAM(L"a")), 1) << "an unsorted list appends";
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 0);
}

TEST_F(UiLists, MultipleSelectionListBoxTogglesOnEachClickAndReportsADoubleClick) {
    HWND list = GetDlgItem(dialog, 20);
    for (const wchar_t* text : {L"a", L"b", L"c", L"d"}) SendMessageW(list, LB_ADDSTRING, 0, LPARAM(text));
    // The cast is unchecked and relies on the layer using a QListWidget for a list box.
    auto* widget = static_cast<QListWidget*>(ui::FindWindow(list)->widget.data());
    // Looks the rectangle up at each call, so it follows the layout of the moment.
    auto centre = [&](int row) { return widget->visualItemRect(widget->item(row)).center(); };

    Click(widget->viewport(), centre(3), false);
    Click(widget->viewport(), centre(1), false);
    Click(widget->viewport(), centre(2), false);
    Click(widget->viewport(), centre(2), false);  // the second click takes it out again
    EXPECT_EQ(SendMessageW(list, LB_GETSELCOUNT, 0, 0), 2);
    // Filled with -1, which is no index, so an entry the call failed to write would show.
    int selected[4] = {-1, -1, -1, -1};
    EXPECT_EQ(SendMessageW(list, LB_GETSELITEMS, 4, LPARAM(selected)), 2);
    EXPECT_EQ(selected[0], 1) << "in index order, not click order";
    EXPECT_EQ(selected[1], 3);
    // Two items are selected but there is room for one, so one is written and the count returned
    // is 1.
    EXPECT_EQ(SendMessageW(list, LB_GETSELITEMS, 1, LPARAM(selected)), 1) << "no more than the room";

    // Index -1 means all items. Taking item 0 out again then leaves items 1 to 3 selected, which
    // the checks further down rely on.
    SendMessageW(list, LB_SETSEL, TRUE, -1);
    EXPECT_EQ(SendMessageW(list, LB_GETSELCOUNT, 0, 0), 4);
    SendMessageW(list, LB_SETSEL, FALSE, 0);
    EXPECT_EQ(SendMessageW(list, LB_GETSEL, 0, 0), 0);
    EXPECT_EQ(SendMessageW(list, LB_GETSEL, 1, 0), 1);

    // The single clicks above may have left notices of their own, so what is looked at next must
    // come from the double-click.
    notices.clear();
    Click(widget->viewport(), centre(0), true);
    ASSERT_FALSE(notices.empty());
    // Only the last notice matters, as the first click of the pair may report something too. The
    // reference holds until the next notice is added to the vector.
    const Notice& last = notices.back();
    EXPECT_EQ(last.wParam, MAKEWPARAM(20, LBN_DBLCLK));
    EXPECT_EQ(last.currentItem, 0) << "LB_GETCURSEL names the item double-clicked";

    // Item 2 is still selected from the LB_SETSEL above, and moving the focus to it must neither
    // clear nor toggle that.
    SendMessageW(list, LB_SETCURSEL, 2, 0);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(SendMessageW(list, LB_GETSEL, 2, 0), 1) << "focusing an item leaves its selection as it was";
}

TEST_F(UiLists, ReportListKeepsRowsWhereInsertedAndListsTheSelectedInIndexOrder) {
    HWND list = GetDlgItem(dialog, 21);
    const wchar_t* headers[] = {L"Name", L"Size", L"Path"};
    for (int column = 0; column < 3; ++column) {
        LVCOLUMNW info{};
        info.mask = LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        // The widths are 60, 61 and 62, so a width given to the wrong column would be noticed:
        // column 1 must show 61.
        info.cx = 60 + column;
        info.pszText = const_cast<LPWSTR>(headers[column]);
        info.iSubItem = column;
        EXPECT_EQ(SendMessageW(list, LVM_INSERTCOLUMNW, WPARAM(column), LPARAM(&info)), column);
    }
    auto* widget = static_cast<QTreeWidget*>(ui::FindWindow(list)->widget.data());
    EXPECT_EQ(widget->columnCount(), 3);
    EXPECT_EQ(widget->headerItem()->text(2), QStringLiteral("Path"));
    EXPECT_EQ(widget->columnWidth(1), 61);

    // As the selection dialog fills it: each row at index 0 with only its image, then texts.
    for (int i = 0; i < 3; ++i) {
        LVITEMW row{};
        row.mask = LVIF_IMAGE;
        row.iImage = i;
        // Inserting at 0 pushes the earlier rows down. After three rounds file2 is at 0, file1 at
        // 1 and file0 at 2, whatever the ascending sort style might suggest.
        int index = int(SendMessageW(list, LVM_INSERTITEMW, 0, LPARAM(&row)));
        EXPECT_EQ(index, 0);
        std::wstring name = L"file" + std::to_wstring(i);
        LVITEMW text{};
        // The row comes from wParam, so only the column and the text are filled in. Column 2 is
        // written while column 1 stays empty.
        text.iSubItem = 2;
        text.pszText = name.data();
        EXPECT_TRUE(SendMessageW(list, LVM_SETITEMTEXTW, WPARAM(index), LPARAM(&text)));
    }
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 3);
    // Exactly the room for "file2" and its terminator; the 5 returned does not count the
    // terminator.
    WCHAR text[6];
    LVITEMW read{};
    read.iSubItem = 2;
    read.pszText = text;
    read.cchTextMax = 6;
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMTEXTW, 0, LPARAM(&read)), 5);
    EXPECT_STREQ(text, L"file2");
    LVITEMW image{};
    image.mask = LVIF_IMAGE;
    image.iItem = 2;
    EXPECT_TRUE(SendMessageW(list, LVM_GETITEMW, 0, LPARAM(&image)));
    EXPECT_EQ(image.iImage, 0) << "the first row inserted moved down to index 2";

    EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED), -1);
    LVITEMW select{};
    // stateMask names the bits to change and state gives their new values, so other state bits of
    // the row are left alone.
    select.stateMask = LVIS_SELECTED;
    select.state = LVIS_SELECTED;
    // Row 2 is selected before row 0, so finding 0 first shows that the search goes by index and
    // not by order of selection.
    SendMessageW(list, LVM_SETITEMSTATE, 2, LPARAM(&select));
    SendMessageW(list, LVM_SETITEMSTATE, 0, LPARAM(&select));
    // The search begins after the given index: -1 starts before the first row, 0 leads on to 2,
    // and 2 finds nothing more.
    EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED), 0);
    EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, 0, LVNI_SELECTED), 2);
    EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, 2, LVNI_SELECTED), -1);

    HIMAGELIST icons = ImageList_Create(16, 16, ILC_COLORDDB | ILC_MASK, 0, 1);
    EXPECT_EQ(SendMessageW(list, LVM_SETIMAGELIST, LVSIL_SMALL, LPARAM(icons)), 0);
    // Setting a null list hands the icons back and detaches them, so the list view holds no handle
    // to them once they are destroyed.
    EXPECT_EQ(HIMAGELIST(SendMessageW(list, LVM_SETIMAGELIST, LVSIL_SMALL, 0)), icons)
        << "the previous list comes back";
    ImageList_Destroy(icons);

    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 0);
}

// A null parent means the top level. TVI_SORT places the node among its siblings by name, so
// callers may insert in any order.
HTREEITEM Insert(HWND tree, HTREEITEM parent, const wchar_t* name) {
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent != nullptr ? parent : TVI_ROOT;
    insert.hInsertAfter = TVI_SORT;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    insert.item.pszText = const_cast<LPWSTR>(name);
    insert.item.iImage = 0;
    insert.item.iSelectedImage = 2;
    return HTREEITEM(SendMessageW(tree, TVM_INSERTITEMW, 0, LPARAM(&insert)));
}

// For TVGN_ROOT and TVGN_CARET the item plays no part and callers pass null. A null result means
// there is no such node.
HTREEITEM Next(HWND tree, UINT relation, HTREEITEM item) {
    return HTREEITEM(SendMessageW(tree, TVM_GETNEXTITEM, relation, LPARAM(item)));
}

// Walks the siblings from first onwards and does not go down into children. A null first gives an
// empty vector, and names must fit 31 characters.
std::vector<std::wstring> Names(HWND tree, HTREEITEM first) {
    std::vector<std::wstring> names;
    for (HTREEITEM item = first; item != nullptr; item = Next(tree, TVGN_NEXT, item)) {
        WCHAR text[32];
        TVITEMW read{};
        read.mask = TVIF_HANDLE | TVIF_TEXT;
        read.hItem = item;
        read.pszText = text;
        read.cchTextMax = 32;
        SendMessageW(tree, TVM_GETITEMW, 0, LPARAM(&read));
        names.push_back(text);
    }
    return names;
}

class UiTree : public UiLists {
protected:
    void SetUp() override {
        // The base class must create the dialog first, because the tree is made as its child.
        UiLists::SetUp();
        tree = CreateWindowExW(0, WC_TREEVIEWW, L"Select directory",
                               WS_CHILD | WS_VISIBLE | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT, 6,
                               6, 200, 200, dialog, HMENU(UINT_PTR(127)), nullptr, nullptr);
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(GetDlgItem(dialog, 127), tree);
    }
    HWND tree = nullptr;
};

TEST_F(UiTree, SortedInsertionAndNavigation) {
    HTREEITEM music = Insert(tree, nullptr, L"Music");
    Insert(tree, nullptr, L"apps");
    Insert(tree, nullptr, L"Zoo");
    HTREEITEM rock = Insert(tree, music, L"Rock");
    Insert(tree, music, L"Jazz");
    // Ignoring case puts apps before Music; comparing character codes would put it last, behind
    // Zoo.
    EXPECT_EQ(Names(tree, Next(tree, TVGN_ROOT, nullptr)), (std::vector<std::wstring>{L"apps", L"Music", L"Zoo"}));
    EXPECT_EQ(Names(tree, Next(tree, TVGN_CHILD, music)), (std::vector<std::wstring>{L"Jazz", L"Rock"}));
    EXPECT_EQ(Next(tree, TVGN_PARENT, rock), music);
    EXPECT_EQ(Next(tree, TVGN_PARENT, music), nullptr);
    EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 5);

    EXPECT_EQ(Next(tree, TVGN_CARET, nullptr), nullptr) << "nothing selected until a node is";
    EXPECT_TRUE(SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, LPARAM(rock)));
    EXPECT_EQ(Next(tree, TVGN_CARET, nullptr), rock);

    EXPECT_TRUE(SendMessageW(tree, TVM_DELETEITEM, 0, LPARAM(music)));
    // Music goes with Jazz and Rock, so three of the five nodes are gone and apps and Zoo remain.
    EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(Next(tree, TVGN_PARENT, rock), nullptr) << "a deleted node's children go with it";
    // rock is a stale handle by now. The tree has to recognise it as unknown and refuse, not
    // follow it.
    EXPECT_FALSE(SendMessageW(tree, TVM_DELETEITEM, 0, LPARAM(rock)));
    SendMessageW(tree, TVM_DELETEITEM, 0, LPARAM(TVI_ROOT));
    EXPECT_EQ(Next(tree, TVGN_ROOT, nullptr), nullptr);
}

TEST_F(UiTree, ExpandingByMessageOrByTheUserNotifiesTheDialogAndChildrenAddedThenShow) {
    HTREEITEM card = Insert(tree, nullptr, L"Card");
    // A child is needed from the start, so that there is something to expand; the callback swaps
    // it for the real content.
    HTREEITEM placeholder = Insert(tree, card, L"Inbox");
    onExpanded = [&](HWND view, HTREEITEM node) {
        SendMessageW(view, TVM_DELETEITEM, 0, LPARAM(placeholder));
        Insert(view, node, L"Outbox");
        Insert(view, node, L"Inbox");
    };
    EXPECT_TRUE(SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, LPARAM(card)));
    // Deleting and inserting nodes inside the callback must not send further notices, so one
    // expansion gives one.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].message, UINT(WM_NOTIFY));
    EXPECT_EQ(notices[0].code, UINT(TVN_ITEMEXPANDEDW));
    EXPECT_EQ(notices[0].action, UINT(TVE_EXPAND));
    EXPECT_EQ(notices[0].item, card);
    EXPECT_EQ(Names(tree, Next(tree, TVGN_CHILD, card)), (std::vector<std::wstring>{L"Inbox", L"Outbox"}));
    TVITEMW state{};
    state.mask = TVIF_HANDLE | TVIF_STATE;
    state.hItem = card;
    SendMessageW(tree, TVM_GETITEMW, 0, LPARAM(&state));
    EXPECT_TRUE(state.state & TVIS_EXPANDED);
    auto* widget = static_cast<QTreeWidget*>(ui::FindWindow(tree)->widget.data());
    // Qt lays the tree out when events are handled, and an item not laid out has an empty
    // rectangle. child(1) is Outbox, second in sorted order.
    platform_testing::PumpFor(10);
    EXPECT_FALSE(widget->visualItemRect(widget->topLevelItem(0)->child(1)).isEmpty()) << "the new children are drawn";

    // The placeholder is already deleted, so the callback must not run for the second expansion.
    onExpanded = nullptr;
    widget->collapseItem(widget->topLevelItem(0));  // the user's click on the button
    widget->expandItem(widget->topLevelItem(0));
    ASSERT_EQ(notices.size(), 3u);
    EXPECT_EQ(notices[1].action, UINT(TVE_COLLAPSE));
    EXPECT_EQ(notices[2].action, UINT(TVE_EXPAND));
    EXPECT_EQ(notices[2].item, card);
}

// Selecting a node expands its collapsed ancestors, and the directory chooser refills a
// node when it expands: the node being selected may be gone by then.
TEST_F(UiTree, SelectingANodeThatItsAncestorsExpansionReplacedFailsAndSelectsNothing) {
    HTREEITEM card = Insert(tree, nullptr, L"Card");
    HTREEITEM photos = Insert(tree, card, L"Photos");
    HTREEITEM placeholder = Insert(tree, photos, L"2010");
    onExpanded = [&](HWND view, HTREEITEM node) {
        // Card opens on the way to Photos and must keep its children, so only the expansion of
        // Photos refills.
        if (node != photos) return;
        while (HTREEITEM child = Next(view, TVGN_CHILD, node)) SendMessageW(view, TVM_DELETEITEM, 0, LPARAM(child));
        Insert(view, node, L"2010");
    };
    platform_testing::PumpFor(10);
    // Selecting 2010 opens Card and then Photos, whose callback deletes that very node. The tree
    // has to check the handle again after expanding, and then fail.
    EXPECT_FALSE(SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, LPARAM(placeholder)));
    EXPECT_EQ(Next(tree, TVGN_CARET, nullptr), nullptr);
    HTREEITEM refilled = Next(tree, TVGN_CHILD, photos);
    ASSERT_NE(refilled, nullptr);
    // The new node has the same text, but its handle must differ, or the old handle would quietly
    // name the new node.
    EXPECT_NE(refilled, placeholder);

    // With both ancestors open no expansion takes place, so nothing is refilled and the selection
    // stays.
    EXPECT_TRUE(SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, LPARAM(refilled))) << "its ancestors are open now";
    EXPECT_EQ(Next(tree, TVGN_CARET, nullptr), refilled);
}

}  // namespace
