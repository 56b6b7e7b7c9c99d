// The list view (report view): rows of columns, an optional small image per row, and
// the selection; LVM_* messages, and the keys its dialog may take (NM_KEYDOWN).
#include <QHeaderView>
#include <QKeyEvent>
#include <QTreeWidget>

#include <algorithm>
#include <cstring>

#include "platform/ui_control_kinds.h"

namespace ui {

namespace {

// Tells the list's dialog that the user opened its row (code NM_DBLCLK or NM_RETURN);
// true when the dialog took it.
bool NotifyOpen(HWND handle, UINT code) {
    // Looking the handle up on each call lets a control that is already gone give false, and the
    // shared pointer keeps the Window alive while its dialog handles the notice.
    std::shared_ptr<Window> control = FindWindow(handle);
    if (control == nullptr) return false;
    NMHDR notice{};
    notice.hwndFrom = control->handle;
    notice.idFrom = UINT_PTR(control->id);
    notice.code = code;
    return DeliverToDialog(control->parent, WM_NOTIFY, WPARAM(control->id), LPARAM(&notice)) != 0;
}

class ListViewWidget : public QTreeWidget {
public:
    ListViewWidget(HWND handle, QWidget* parent) : QTreeWidget(parent), handle_(handle) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        // The dialog is asked first. NotifyKeyDown returns false for Enter, which then goes out as
        // NM_RETURN. A key the dialog takes stops here; one it lets pass reaches the tree widget's
        // own handling below.
        if (NotifyKeyDown(handle_, event) || (enter && NotifyOpen(handle_, NM_RETURN))) {
            event->accept();
            return;
        }
        QTreeWidget::keyPressEvent(event);
    }

private:
    HWND handle_;
};

void RefreshRowIcon(Window& control, QTreeWidgetItem* row) {
    QVariant image = row->data(0, ROLE_IMAGE);
    row->setIcon(0, image.isValid() ? IconOf(control.images, image.toInt(), -1) : QIcon());
}

// The search begins after start, so -1 takes in row 0. With five rows of which 1 and 4 are
// selected, LVNI_SELECTED from 2 gives 4, and from 4 gives -1. Passing each result back as start
// walks the whole selection.
int NextRow(QTreeWidget* list, int start, UINT flags) {
    for (int row = std::max(start + 1, 0); row < list->topLevelItemCount(); ++row)
        if ((flags & LVNI_SELECTED) == 0 || list->topLevelItem(row)->isSelected()) return row;
    return -1;
}

// The list view's messages, one helper each; ListViewMessage only dispatches.
LRESULT SetListImages(Window& control, QTreeWidget* list, WPARAM which, HIMAGELIST images) {
    if (which != LVSIL_SMALL) return 0;
    // This must come before the loop: RefreshRowIcon reads the new list from control.
    HIMAGELIST previous = TakeImageList(control, list, images);
    for (int i = 0; i < list->topLevelItemCount(); ++i) RefreshRowIcon(control, list->topLevelItem(i));
    return LRESULT(previous);
}

LRESULT InsertListColumn(Window& control, QTreeWidget* list, WPARAM wanted, const LVCOLUMNW* column) {
    if (column == nullptr) return -1;
    // The view starts with one unnamed column, which the first insertion takes.
    int index = 0;
    // control.columns counts the inserted columns, while the widget has one from the start. The
    // first call therefore fills column 0 whatever position was wanted. With one column counted, a
    // wanted 5 is clamped to 1 and lands at the end.
    if (control.columns > 0) {
        index = std::clamp(int(wanted), 0, control.columns);
        list->model()->insertColumn(index);
    }
    ++control.columns;
    if (column->mask & LVCF_TEXT) list->headerItem()->setText(index, ToQString(column->pszText));
    if (column->mask & LVCF_WIDTH) list->setColumnWidth(index, column->cx);
    return index;
}

LRESULT InsertListRow(Window& control, QTreeWidget* list, const LVITEMW* item) {
    if (item == nullptr) return -1;
    // In a list of three rows, an iItem of 1000 becomes 3 and the row is appended. The caller has
    // to go on with the returned index, not the one it asked for.
    int index = std::clamp(item->iItem, 0, list->topLevelItemCount());
    auto* newRow = new QTreeWidgetItem();
    if (item->mask & LVIF_TEXT) newRow->setText(0, ToQString(item->pszText));
    // The tree widget owns the row from here on and deletes it on clear().
    list->insertTopLevelItem(index, newRow);
    if (item->mask & LVIF_IMAGE) {
        newRow->setData(0, ROLE_IMAGE, item->iImage);
        RefreshRowIcon(control, newRow);
    }
    // Selection belongs to the view, so setSelected has an effect only once the row is inserted.
    if ((item->mask & LVIF_STATE) && (item->stateMask & LVIS_SELECTED))
        newRow->setSelected((item->state & LVIS_SELECTED) != 0);
    return index;
}

LRESULT SetListRowText(QTreeWidgetItem* row, const LVITEMW* item) {
    if (row == nullptr || item == nullptr || item->iSubItem < 0) return FALSE;
    row->setText(item->iSubItem, ToQString(item->pszText));
    return TRUE;
}

LRESULT GetListRowText(QTreeWidgetItem* row, LVITEMW* item) {
    if (row == nullptr || item == nullptr) return 0;
    return CopyOut(ToWide(row->text(item->iSubItem)), item->pszText, item->cchTextMax);
}

LRESULT GetListRow(QTreeWidget* list, LVITEMW* item) {
    if (item == nullptr) return FALSE;
    // The row comes from iItem here, not from wParam as in LVM_GETITEMTEXTW. Only the fields named
    // in mask are written back.
    QTreeWidgetItem* target = item->iItem >= 0 ? list->topLevelItem(item->iItem) : nullptr;
    if (target == nullptr) return FALSE;
    if (item->mask & LVIF_IMAGE) {
        QVariant image = target->data(0, ROLE_IMAGE);
        item->iImage = image.isValid() ? image.toInt() : -1;
    }
    if (item->mask & LVIF_TEXT)
        CopyOut(ToWide(target->text(std::max(item->iSubItem, 0))), item->pszText, item->cchTextMax);
    if (item->mask & LVIF_STATE) item->state = target->isSelected() ? (LVIS_SELECTED & item->stateMask) : 0;
    return TRUE;
}

// Row -1 stands for every row.
LRESULT SetListRowState(QTreeWidget* list, INT_PTR rowIndex, const LVITEMW* item) {
    if (item == nullptr || (item->stateMask & LVIS_SELECTED) == 0) return TRUE;
    bool select = (item->state & LVIS_SELECTED) != 0;
    if (rowIndex == -1) {
        for (int i = 0; i < list->topLevelItemCount(); ++i) list->topLevelItem(i)->setSelected(select);
        return TRUE;
    }
    QTreeWidgetItem* row = int(rowIndex) >= 0 ? list->topLevelItem(int(rowIndex)) : nullptr;
    if (row == nullptr) return FALSE;
    // The other rows keep their selection; a caller that wants just this one selected clears them
    // first with row -1.
    row->setSelected(select);
    return TRUE;
}

LRESULT ListViewMessage(Window& control, UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
    auto* list = qobject_cast<QTreeWidget*>(control.widget.data());
    if (list == nullptr) return 0;
    handled = true;
    int rowIndex = int(INT_PTR(wParam));
    // An index without a row gives null, which the text helpers check. Messages that use wParam
    // for something else ignore row.
    QTreeWidgetItem* row = rowIndex >= 0 ? list->topLevelItem(rowIndex) : nullptr;
    auto* item = reinterpret_cast<LVITEMW*>(lParam);
    switch (message) {
        case LVM_GETITEMCOUNT: return list->topLevelItemCount();
        // clear() drops the rows but keeps the header, so control.columns still holds.
        case LVM_DELETEALLITEMS: list->clear(); return TRUE;
        case LVM_GETNEXTITEM: return NextRow(list, rowIndex, UINT(lParam));
        case LVM_SETIMAGELIST: return SetListImages(control, list, wParam, HIMAGELIST(lParam));
        case LVM_SETEXTENDEDLISTVIEWSTYLE: return 0;  // rows are always selected whole
        case LVM_INSERTCOLUMNW:
            return InsertListColumn(control, list, wParam, reinterpret_cast<const LVCOLUMNW*>(lParam));
        case LVM_INSERTITEMW: return InsertListRow(control, list, item);
        case LVM_SETITEMTEXTW: return SetListRowText(row, item);
        case LVM_GETITEMTEXTW: return GetListRowText(row, item);
        case LVM_GETITEMW: return GetListRow(list, item);
        case LVM_SETITEMSTATE: return SetListRowState(list, INT_PTR(wParam), item);
    }
    handled = false;
    return 0;
}

QWidget* MakeListView(DWORD, const QString&, QWidget* parent, HWND handle) {
    auto* list = new ListViewWidget(handle, parent);
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setAllColumnsShowFocus(true);
    // InsertListColumn counts on this single column being there for its first call to take. Its
    // title is emptied because Qt would show a number.
    list->setColumnCount(1);
    list->headerItem()->setText(0, QString());
    // Otherwise Qt would widen the last column to fill the view, overriding the width given with
    // LVCF_WIDTH.
    list->header()->setStretchLastSection(false);
    return list;
}

void ConnectListView(Window& control) {
    HWND handle = control.handle;
    QObject::connect(static_cast<QTreeWidget*>(control.widget.data()), &QTreeWidget::itemDoubleClicked,
                     [handle](QTreeWidgetItem*, int) { NotifyOpen(handle, NM_DBLCLK); });
}

}  // namespace

const ControlKind LIST_VIEW_CONTROL{MakeListView, ConnectListView, ListViewMessage};

}  // namespace ui
