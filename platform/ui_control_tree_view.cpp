// The tree view: items under items, each with its pictures, expanded or not; TVM_*
// messages, TVN_ITEMEXPANDED to its dialog when the user opens or closes one, and
// TVN_SELCHANGED when the selected node changes.
#include <QTreeWidget>

#include <cstring>
#include <vector>

#include "platform/ui_control_kinds.h"

namespace ui {

namespace {

// Turns a handle into its node through control.treeItems, which InsertTreeItem fills and
// DeleteTreeItem empties. A handle that is not in the map gives nullptr, so a node already deleted
// is noticed without touching its memory.
QTreeWidgetItem* TreeItem(Window& control, HTREEITEM handle) {
    auto found = control.treeItems.find(NumberOf(handle));
    return found == control.treeItems.end() ? nullptr : found->second;
}

// The way back: the handle is read from the node's own data, where InsertTreeItem stored it as a
// qulonglong. A null node gives a null handle, which lets NextTreeItem and NotifySelection pass on
// "none" without a check.
HTREEITEM TreeHandle(QTreeWidgetItem* item) {
    return item == nullptr ? nullptr : HandleOf<HTREEITEM>(item->data(0, ROLE_HANDLE).value<qulonglong>());
}

// Takes a node and everything below it out of the map. It has to run while the nodes still exist,
// since each handle is read from its node.
void ForgetTreeItems(Window& control, QTreeWidgetItem* item) {
    for (int i = 0; i < item->childCount(); ++i) ForgetTreeItems(control, item->child(i));
    control.treeItems.erase(NumberOf(TreeHandle(item)));
}

// A picture number that was never set counts as -1 here, unlike in GetTreeItem, which reports it
// as 0.
void RefreshTreeIcon(Window& control, QTreeWidgetItem* item) {
    QVariant image = item->data(0, ROLE_IMAGE), selected = item->data(0, ROLE_SELECTED_IMAGE);
    item->setIcon(
        0, IconOf(control.images, image.isValid() ? image.toInt() : -1, selected.isValid() ? selected.toInt() : -1));
}

void RefreshTreeIcons(Window& control, QTreeWidgetItem* item) {
    RefreshTreeIcon(control, item);
    for (int i = 0; i < item->childCount(); ++i) RefreshTreeIcons(control, item->child(i));
}

// Writes just the fields that the mask names; the others keep their values. The icon is built from
// both picture numbers together, so it is refreshed once, after both are stored.
void ApplyTreeItem(Window& control, QTreeWidgetItem* item, const TVITEMW& values) {
    if (values.mask & TVIF_TEXT) item->setText(0, ToQString(values.pszText));
    if (values.mask & TVIF_IMAGE) item->setData(0, ROLE_IMAGE, values.iImage);
    if (values.mask & TVIF_SELECTEDIMAGE) item->setData(0, ROLE_SELECTED_IMAGE, values.iSelectedImage);
    if (values.mask & (TVIF_IMAGE | TVIF_SELECTEDIMAGE)) RefreshTreeIcon(control, item);
}

// Asks for the selection and not for Qt's current item, which can remain after clearSelection.
QTreeWidgetItem* SelectedTreeItem(QTreeWidget* tree) {
    QList<QTreeWidgetItem*> selected = tree->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

// Returns the new node's handle, or 0 when the structure is null or names a parent that is not in
// the map.
LRESULT InsertTreeItem(Window& control, QTreeWidget* tree, const TVINSERTSTRUCTW* insert) {
    if (insert == nullptr) return 0;
    QTreeWidgetItem* parent = nullptr;
    if (insert->hParent != nullptr && insert->hParent != TVI_ROOT) {
        parent = TreeItem(control, insert->hParent);
        if (parent == nullptr) return 0;
    }
    int count = parent != nullptr ? parent->childCount() : tree->topLevelItemCount();
    auto childAt = [&](int i) { return parent != nullptr ? parent->child(i) : tree->topLevelItem(i); };
    QString text = (insert->item.mask & TVIF_TEXT) ? ToQString(insert->item.pszText) : QString();
    // The end is the default place. It serves TVI_LAST and null, and also an hInsertAfter that is
    // unknown or lies under another parent.
    int place = count;
    if (insert->hInsertAfter == TVI_FIRST) {
        place = 0;
    } else if (insert->hInsertAfter == TVI_SORT) {
        // Stops at the first sibling that sorts after the new text: "banana" among "apple" and
        // "Cherry" passes 0, stops at 1 and goes between them. Equal texts go behind those already
        // there, and without a stop place ends as count. The siblings must already be in order for
        // this to hold.
        for (place = 0; place < count; ++place)
            if (QString::compare(text, childAt(place)->text(0), Qt::CaseInsensitive) < 0) break;
    } else if (insert->hInsertAfter != TVI_LAST && insert->hInsertAfter != nullptr) {
        QTreeWidgetItem* after = TreeItem(control, insert->hInsertAfter);
        // After the second of three siblings (i = 1) the place is 2, so the third moves down.
        for (int i = 0; i < count; ++i)
            if (childAt(i) == after) place = i + 1;
    }

    auto* item = new QTreeWidgetItem();
    HTREEITEM handle = HandleOf<HTREEITEM>(NewHandleNumber());
    // The node gets its handle, text and icon while still outside the tree, so it is complete when
    // the view first sees it.
    item->setData(0, ROLE_HANDLE, qulonglong(NumberOf(handle)));
    ApplyTreeItem(control, item, insert->item);
    if (parent != nullptr)
        parent->insertChild(place, item);
    else
        tree->insertTopLevelItem(place, item);
    control.treeItems[NumberOf(handle)] = item;
    return LRESULT(NumberOf(handle));
}

// The tree's messages, one helper each; TreeMessage only dispatches.
LRESULT DeleteTreeItem(Window& control, QTreeWidget* tree, HTREEITEM handle) {
    // Root or null empties the whole tree. The map is cleared first, so a handler called while the
    // nodes go cannot reach a freed one by its handle.
    if (handle == TVI_ROOT || handle == nullptr) {
        control.treeItems.clear();
        tree->clear();
        return TRUE;
    }
    QTreeWidgetItem* item = TreeItem(control, handle);
    if (item == nullptr) return FALSE;
    // Deleting a node also deletes its children and may change the selection, which notifies the
    // dialog. The handles of the whole branch therefore leave the map before the delete.
    ForgetTreeItems(control, item);
    delete item;
    return TRUE;
}

// TRUE says that the handle was known, not that anything changed: opening a node that is already
// open sends no notification.
LRESULT ExpandTreeItem(Window& control, WPARAM action, HTREEITEM handle) {
    QTreeWidgetItem* item = TreeItem(control, handle);
    if (item == nullptr) return FALSE;
    // The view's signal sends the expansion notification.
    if ((action & TVE_EXPAND) != 0)
        item->setExpanded(true);
    else if ((action & TVE_COLLAPSE) != 0)
        item->setExpanded(false);
    return TRUE;
}

LRESULT TreeItemRect(Window& control, QTreeWidget* tree, RECT* rect) {
    if (rect == nullptr) return FALSE;
    HTREEITEM wanted;  // the caller puts the item at the start of the rectangle
    // Copied out bytewise because the memory is declared as a RECT, and before the result
    // overwrites it.
    std::memcpy(&wanted, rect, sizeof wanted);
    QTreeWidgetItem* item = TreeItem(control, wanted);
    if (item == nullptr) return FALSE;
    QRect area = tree->visualItemRect(item);
    // A node inside a closed parent has no visible area, so the caller gets FALSE and its
    // rectangle stays as it was. QRect's right and bottom are the last pixels inside, RECT's lie
    // one past them: left 10 and width 20 give right() 29, stored as 30.
    if (area.isEmpty()) return FALSE;
    *rect = RECT{area.left(), area.top(), area.right() + 1, area.bottom() + 1};
    return TRUE;
}

// Swaps the list and returns the previous one. Icons already made hold pictures of the old list,
// so every node is rebuilt from its stored numbers.
LRESULT SetTreeImages(Window& control, QTreeWidget* tree, WPARAM which, HIMAGELIST images) {
    if (which != TVSIL_NORMAL) return 0;
    HIMAGELIST previous = TakeImageList(control, tree, images);
    for (int i = 0; i < tree->topLevelItemCount(); ++i) RefreshTreeIcons(control, tree->topLevelItem(i));
    return LRESULT(previous);
}

QTreeWidgetItem* NextSibling(QTreeWidget* tree, QTreeWidgetItem* item) {
    QTreeWidgetItem* parent = item->parent();
    int place = parent != nullptr ? parent->indexOfChild(item) : tree->indexOfTopLevelItem(item);
    // Past the last sibling Qt returns nullptr, which becomes the answer 0.
    return parent != nullptr ? parent->child(place + 1) : tree->topLevelItem(place + 1);
}

// Answers 0 for no such node, an unknown handle or a relation not listed here. TVGN_ROOT and
// TVGN_CARET ignore the handle passed in.
LRESULT NextTreeItem(Window& control, QTreeWidget* tree, WPARAM relation, HTREEITEM handle) {
    QTreeWidgetItem* item = TreeItem(control, handle);
    QTreeWidgetItem* found = nullptr;
    switch (relation) {
        case TVGN_ROOT: found = tree->topLevelItem(0); break;
        case TVGN_CARET: found = SelectedTreeItem(tree); break;
        case TVGN_CHILD:
            if (handle == nullptr || handle == TVI_ROOT)
                found = tree->topLevelItem(0);
            else if (item != nullptr)
                found = item->child(0);
            break;
        case TVGN_PARENT:
            if (item != nullptr) found = item->parent();
            break;
        case TVGN_NEXT:
            if (item != nullptr) found = NextSibling(tree, item);
            break;
    }
    return LRESULT(NumberOf(TreeHandle(found)));
}

LRESULT SelectTreeItem(Window& control, QTreeWidget* tree, WPARAM which, HTREEITEM handle) {
    if (which != TVGN_CARET) return FALSE;
    // Clearing a selection reaches the dialog as TVN_SELCHANGED with a null hItem.
    if (handle == nullptr) {
        tree->clearSelection();
        return TRUE;
    }
    QTreeWidgetItem* item = TreeItem(control, handle);
    if (item == nullptr) return FALSE;
    // Its closed ancestors open first, outermost first, each notifying the
    // dialog, whose handler may refill a node and so delete this one: the node
    // is looked up again by its handle after each, and a node gone is not selected.
    std::vector<HTREEITEM> ancestors;
    // The walk goes upwards but inserts at the front: for C under B under A it meets B, then A,
    // and leaves A, B. Handles are kept instead of pointers, because a pointer could not show that
    // its node was deleted.
    for (QTreeWidgetItem* up = item->parent(); up != nullptr; up = up->parent())
        ancestors.insert(ancestors.begin(), TreeHandle(up));
    for (HTREEITEM ancestor : ancestors)
        if (QTreeWidgetItem* up = TreeItem(control, ancestor); up != nullptr && !up->isExpanded())
            up->setExpanded(true);
    item = TreeItem(control, handle);
    if (item == nullptr) return FALSE;
    tree->setCurrentItem(item);
    item->setSelected(true);
    tree->scrollToItem(item);
    return TRUE;
}

LRESULT SetTreeItem(Window& control, const TVITEMW* values) {
    if (values == nullptr) return FALSE;
    // hItem is used whether or not the mask has TVIF_HANDLE.
    QTreeWidgetItem* item = TreeItem(control, values->hItem);
    if (item == nullptr) return FALSE;
    ApplyTreeItem(control, item, *values);
    return TRUE;
}

LRESULT GetTreeItem(Window& control, TVITEMW* values) {
    if (values == nullptr) return FALSE;
    QTreeWidgetItem* item = TreeItem(control, values->hItem);
    if (item == nullptr) return FALSE;
    if (values->mask & TVIF_TEXT) CopyOut(ToWide(item->text(0)), values->pszText, values->cchTextMax);
    QVariant image = item->data(0, ROLE_IMAGE), selected = item->data(0, ROLE_SELECTED_IMAGE);
    if (values->mask & TVIF_IMAGE) values->iImage = image.isValid() ? image.toInt() : 0;
    if (values->mask & TVIF_SELECTEDIMAGE) values->iSelectedImage = selected.isValid() ? selected.toInt() : 0;
    if (values->mask & TVIF_STATE) values->state = item->isExpanded() ? TVIS_EXPANDED : 0;
    // Filled in whatever the mask says, with the real number of direct children.
    values->cChildren = item->childCount();
    return TRUE;
}

// A message listed here counts as handled even when its helper fails and returns 0; for others
// handled goes back to false.
LRESULT TreeMessage(Window& control, UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
    auto* tree = qobject_cast<QTreeWidget*>(control.widget.data());
    if (tree == nullptr) return 0;
    handled = true;
    HTREEITEM handle = HandleOf<HTREEITEM>(uintptr_t(lParam));
    switch (message) {
        case TVM_INSERTITEMW: return InsertTreeItem(control, tree, reinterpret_cast<const TVINSERTSTRUCTW*>(lParam));
        case TVM_DELETEITEM: return DeleteTreeItem(control, tree, handle);
        case TVM_EXPAND: return ExpandTreeItem(control, wParam, handle);
        // Counts nodes at every depth, and is right only while the map matches the tree.
        case TVM_GETCOUNT: return LRESULT(control.treeItems.size());
        case TVM_GETITEMRECT: return TreeItemRect(control, tree, reinterpret_cast<RECT*>(lParam));
        case TVM_SETIMAGELIST: return SetTreeImages(control, tree, wParam, HIMAGELIST(lParam));
        case TVM_GETNEXTITEM: return NextTreeItem(control, tree, wParam, handle);
        case TVM_SELECTITEM: return SelectTreeItem(control, tree, wParam, handle);
        case TVM_SETITEMW: return SetTreeItem(control, reinterpret_cast<const TVITEMW*>(lParam));
        case TVM_GETITEMW: return GetTreeItem(control, reinterpret_cast<TVITEMW*>(lParam));
    }
    handled = false;
    return 0;
}

// Runs inside Qt's signal. The shared pointer keeps the control's record alive even if the handler
// destroys the dialog, and the notice lives on this stack, so its address is good only during the
// call.
void NotifyExpansion(HWND treeHandle, QTreeWidgetItem* item, bool expanded) {
    std::shared_ptr<Window> control = FindWindow(treeHandle);
    if (control == nullptr) return;
    NMTREEVIEWW notice{};
    notice.hdr.hwndFrom = treeHandle;
    notice.hdr.idFrom = UINT_PTR(control->id);
    notice.hdr.code = TVN_ITEMEXPANDEDW;
    notice.action = expanded ? TVE_EXPAND : TVE_COLLAPSE;
    notice.itemNew.mask = TVIF_HANDLE | TVIF_STATE;
    notice.itemNew.hItem = TreeHandle(item);
    notice.itemNew.state = expanded ? TVIS_EXPANDED : 0;
    DeliverToDialog(control->parent, WM_NOTIFY, WPARAM(control->id), LPARAM(&notice));
}

// Reports just the new selection; itemOld stays zero.
void NotifySelection(HWND treeHandle) {
    std::shared_ptr<Window> control = FindWindow(treeHandle);
    if (control == nullptr) return;
    auto* tree = qobject_cast<QTreeWidget*>(control->widget.data());
    if (tree == nullptr) return;
    NMTREEVIEWW notice{};
    notice.hdr.hwndFrom = treeHandle;
    notice.hdr.idFrom = UINT_PTR(control->id);
    notice.hdr.code = TVN_SELCHANGEDW;
    notice.itemNew.mask = TVIF_HANDLE;
    notice.itemNew.hItem = TreeHandle(SelectedTreeItem(tree));
    DeliverToDialog(control->parent, WM_NOTIFY, WPARAM(control->id), LPARAM(&notice));
}

QWidget* MakeTreeView(DWORD style, const QString&, QWidget* parent, HWND) {
    auto* tree = new QTreeWidget(parent);
    tree->setHeaderHidden(true);
    tree->setColumnCount(1);
    // SelectedTreeItem relies on this: at most one node is selected, so the first is the only one.
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setRootIsDecorated((style & TVS_LINESATROOT) != 0);
    tree->setDragEnabled(false);
    return tree;
}

// Needs control.widget to be set already. The lambdas capture the handle, not the control, because
// the widget is deleted later than its record is forgotten; FindWindow then finds nothing and the
// signal is dropped.
void ConnectTreeView(Window& control) {
    HWND handle = control.handle;
    auto* tree = static_cast<QTreeWidget*>(control.widget.data());
    QObject::connect(tree, &QTreeWidget::itemExpanded,
                     [handle](QTreeWidgetItem* item) { NotifyExpansion(handle, item, true); });
    QObject::connect(tree, &QTreeWidget::itemCollapsed,
                     [handle](QTreeWidgetItem* item) { NotifyExpansion(handle, item, false); });
    // Fires for selections made by TVM_SELECTITEM as well as by the user.
    QObject::connect(tree, &QTreeWidget::itemSelectionChanged, [handle] { NotifySelection(handle); });
}

}  // namespace

const ControlKind TREE_VIEW_CONTROL{MakeTreeView, ConnectTreeView, TreeMessage};

}  // namespace ui
