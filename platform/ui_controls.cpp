// The controls of a dialog: which Qt widget stands for which kind, the notifications
// they send their dialog, and the messages of the progress bar, picture, list view,
// list box and tree view.
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

#include <cstring>

#include "platform/ui_internal.h"

namespace ui {

namespace {

// A label that reports clicks (SS_NOTIFY) to its dialog as STN_CLICKED.
class ClickLabel : public QLabel {
public:
    ClickLabel(HWND handle, QWidget* parent) : QLabel(parent), handle_(handle) {}

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        QLabel::mouseReleaseEvent(event);
        if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
        std::shared_ptr<Window> control = FindWindow(handle_);
        if (control != nullptr && (control->style & SS_NOTIFY) != 0) SendCommand(*control, STN_CLICKED);
    }

private:
    HWND handle_;
};

// Tells an edit's dialog when the edit gains or loses the focus.
class FocusWatcher : public QObject {
public:
    FocusWatcher(HWND handle, QObject* parent) : QObject(parent), handle_(handle) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            std::shared_ptr<Window> control = FindWindow(handle_);
            if (control != nullptr)
                SendCommand(*control, event->type() == QEvent::FocusIn ? EN_SETFOCUS : EN_KILLFOCUS);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    HWND handle_;
};

constexpr int ROLE_HANDLE = Qt::UserRole;
constexpr int ROLE_IMAGE = Qt::UserRole + 1;
constexpr int ROLE_SELECTED_IMAGE = Qt::UserRole + 2;

QIcon IconOf(HIMAGELIST list, int image, int selectedImage) {
    QImage normal = ImageAt(list, image);
    if (normal.isNull()) return QIcon();
    QIcon icon(QPixmap::fromImage(normal));
    QImage selected = ImageAt(list, selectedImage);
    if (!selected.isNull()) icon.addPixmap(QPixmap::fromImage(selected), QIcon::Selected);
    return icon;
}

void ApplyImageListSize(QAbstractItemView* view, HIMAGELIST list) {
    if (ImageList* images = FindImageList(list)) view->setIconSize(QSize(images->width, images->height));
}

// ---- Progress bar ----

void ShowProgress(Window& control) {
    auto* bar = qobject_cast<QProgressBar*>(control.widget.data());
    if (bar == nullptr) return;
    // An empty range would make Qt draw a busy bar; the handheld shows an empty one.
    if (control.rangeHigh <= control.rangeLow) {
        bar->setRange(0, 1);
        bar->setValue(0);
    } else {
        bar->setRange(control.rangeLow, control.rangeHigh);
        bar->setValue(control.position);
    }
}

LRESULT ProgressMessage(Window& control, UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
    handled = true;
    switch (message) {
        case PBM_SETRANGE: {
            LRESULT previous = MAKELPARAM(control.rangeLow, control.rangeHigh);
            control.rangeLow = LOWORD(lParam);
            control.rangeHigh = HIWORD(lParam);
            control.position =
                std::clamp(control.position, control.rangeLow, std::max(control.rangeLow, control.rangeHigh));
            ShowProgress(control);
            return previous;
        }
        case PBM_SETPOS: {
            LRESULT previous = control.position;
            control.position = std::clamp(int(wParam), control.rangeLow, std::max(control.rangeLow, control.rangeHigh));
            ShowProgress(control);
            return previous;
        }
        case PBM_GETPOS: return control.position;
        case PBM_GETRANGE: return wParam ? control.rangeLow : control.rangeHigh;
    }
    handled = false;
    return 0;
}

// ---- Picture ----

LRESULT PictureMessage(Window& control, UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
    if (message != STM_SETIMAGE || wParam != IMAGE_BITMAP) return 0;
    handled = true;
    HBITMAP previous = control.bitmap;
    control.bitmap = HandleOf<HBITMAP>(uintptr_t(lParam));
    if (auto* label = qobject_cast<QLabel*>(control.widget.data())) {
        QImage image = BitmapImage(control.bitmap);
        if (image.isNull())
            label->clear();
        else
            label->setPixmap(QPixmap::fromImage(image));
    }
    return LRESULT(NumberOf(previous));
}

// ---- List view ----

void RefreshRowIcon(Window& control, QTreeWidgetItem* row) {
    QVariant image = row->data(0, ROLE_IMAGE);
    row->setIcon(0, image.isValid() ? IconOf(control.images, image.toInt(), -1) : QIcon());
}

int NextRow(QTreeWidget* list, int start, UINT flags) {
    for (int row = std::max(start + 1, 0); row < list->topLevelItemCount(); ++row)
        if ((flags & LVNI_SELECTED) == 0 || list->topLevelItem(row)->isSelected()) return row;
    return -1;
}

// The list view's messages, one helper each; ListViewMessage only dispatches.
LRESULT SetListImages(Window& control, QTreeWidget* list, WPARAM which, HIMAGELIST images) {
    if (which != LVSIL_SMALL) return 0;
    HIMAGELIST previous = control.images;
    control.images = images;
    ApplyImageListSize(list, control.images);
    for (int i = 0; i < list->topLevelItemCount(); ++i) RefreshRowIcon(control, list->topLevelItem(i));
    return LRESULT(previous);
}

LRESULT InsertListColumn(Window& control, QTreeWidget* list, WPARAM wanted, const LVCOLUMNW* column) {
    if (column == nullptr) return -1;
    // The view starts with one unnamed column, which the first insertion takes.
    int index = 0;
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
    int index = std::clamp(item->iItem, 0, list->topLevelItemCount());
    auto* newRow = new QTreeWidgetItem();
    if (item->mask & LVIF_TEXT) newRow->setText(0, ToQString(item->pszText));
    list->insertTopLevelItem(index, newRow);
    if (item->mask & LVIF_IMAGE) {
        newRow->setData(0, ROLE_IMAGE, item->iImage);
        RefreshRowIcon(control, newRow);
    }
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
    row->setSelected(select);
    return TRUE;
}

LRESULT ListViewMessage(Window& control, UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
    auto* list = qobject_cast<QTreeWidget*>(control.widget.data());
    if (list == nullptr) return 0;
    handled = true;
    int rowIndex = int(INT_PTR(wParam));
    QTreeWidgetItem* row = rowIndex >= 0 ? list->topLevelItem(rowIndex) : nullptr;
    auto* item = reinterpret_cast<LVITEMW*>(lParam);
    switch (message) {
        case LVM_GETITEMCOUNT: return list->topLevelItemCount();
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

// ---- List box ----

// The list box under the keyboard. Typing moves the focus to the next item that begins
// with the typed text, and nothing more: in a list of marks (LBS_MULTIPLESEL) an item is
// marked only by a tap or the space bar, never by typing or by moving with the arrows.
// Enter on an item tells a notifying list box's dialog of a double-click on it, so a
// keyboard user opens an item as a double tap does.
class ListBoxWidget : public QListWidget {
public:
    ListBoxWidget(HWND handle, QWidget* parent) : QListWidget(parent), handle_(handle) {}

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index, const QEvent* event) const override {
        if (selectionMode() == QAbstractItemView::MultiSelection &&
            (event == nullptr ||
             (event->type() == QEvent::KeyPress && static_cast<const QKeyEvent*>(event)->key() != Qt::Key_Space)))
            return QItemSelectionModel::NoUpdate;
        return QListWidget::selectionCommand(index, event);
    }

    void keyPressEvent(QKeyEvent* event) override {
        bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        std::shared_ptr<Window> control = enter ? FindWindow(handle_) : nullptr;
        if (control != nullptr && (control->style & LBS_NOTIFY) != 0 && currentItem() != nullptr) {
            event->accept();
            SendCommand(*control, LBN_DBLCLK);
            return;
        }
        QListWidget::keyPressEvent(event);
    }

private:
    HWND handle_;
};

int SortedPlace(QListWidget* list, const QString& text) {
    for (int row = 0; row < list->count(); ++row)
        if (QString::compare(text, list->item(row)->text(), Qt::CaseInsensitive) < 0) return row;
    return list->count();
}

LRESULT ListBoxMessage(Window& control, UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
    auto* list = qobject_cast<QListWidget*>(control.widget.data());
    if (list == nullptr) return 0;
    handled = true;
    bool multiple = (control.style & LBS_MULTIPLESEL) != 0;
    int index = int(INT_PTR(wParam));
    QListWidgetItem* item = index >= 0 ? list->item(index) : nullptr;
    switch (message) {
        case LB_ADDSTRING: {
            QString text = ToQString(reinterpret_cast<LPCWSTR>(lParam));
            int row = (control.style & LBS_SORT) ? SortedPlace(list, text) : list->count();
            list->insertItem(row, text);
            return row;
        }
        case LB_RESETCONTENT: list->clear(); return 0;
        case LB_GETCOUNT: return list->count();
        case LB_GETTEXT:
            if (item == nullptr || lParam == 0) return LB_ERR;
            {
                std::wstring text = ToWide(item->text());
                std::copy(text.begin(), text.end(), reinterpret_cast<LPWSTR>(lParam));
                reinterpret_cast<LPWSTR>(lParam)[text.size()] = L'\0';
                return LRESULT(text.size());
            }
        case LB_GETTEXTLEN: return item == nullptr ? LB_ERR : LRESULT(ToWide(item->text()).size());
        case LB_SETSEL: {
            int row = int(INT_PTR(lParam));
            if (row == -1) {
                for (int i = 0; i < list->count(); ++i) list->item(i)->setSelected(wParam != 0);
                return 0;
            }
            if (list->item(row) == nullptr) return LB_ERR;
            list->item(row)->setSelected(wParam != 0);
            return 0;
        }
        case LB_GETSEL: return item == nullptr ? LB_ERR : (item->isSelected() ? 1 : 0);
        case LB_GETCURSEL:
            if (multiple) return list->currentRow() >= 0 ? list->currentRow() : LB_ERR;
            for (int i = 0; i < list->count(); ++i)
                if (list->item(i)->isSelected()) return i;
            return LB_ERR;
        case LB_SETCURSEL:
            if (item == nullptr) {
                if (!multiple) list->clearSelection();
                list->setCurrentRow(-1, QItemSelectionModel::NoUpdate);
                return index == -1 ? 0 : LB_ERR;
            }
            list->setCurrentRow(index, multiple ? QItemSelectionModel::NoUpdate : QItemSelectionModel::ClearAndSelect);
            return index;
        case LB_GETSELCOUNT: {
            int count = 0;
            for (int i = 0; i < list->count(); ++i) count += list->item(i)->isSelected() ? 1 : 0;
            return count;
        }
        case LB_GETSELITEMS: {
            auto* out = reinterpret_cast<int*>(lParam);
            int room = int(wParam), count = 0;
            for (int i = 0; i < list->count() && count < room && out != nullptr; ++i)
                if (list->item(i)->isSelected()) out[count++] = i;
            return count;
        }
    }
    handled = false;
    return 0;
}

// ---- Tree view ----

QTreeWidgetItem* TreeItem(Window& control, HTREEITEM handle) {
    auto found = control.treeItems.find(NumberOf(handle));
    return found == control.treeItems.end() ? nullptr : found->second;
}

HTREEITEM TreeHandle(QTreeWidgetItem* item) {
    return item == nullptr ? nullptr : HandleOf<HTREEITEM>(item->data(0, ROLE_HANDLE).value<qulonglong>());
}

void ForgetTreeItems(Window& control, QTreeWidgetItem* item) {
    for (int i = 0; i < item->childCount(); ++i) ForgetTreeItems(control, item->child(i));
    control.treeItems.erase(NumberOf(TreeHandle(item)));
}

void RefreshTreeIcon(Window& control, QTreeWidgetItem* item) {
    QVariant image = item->data(0, ROLE_IMAGE), selected = item->data(0, ROLE_SELECTED_IMAGE);
    item->setIcon(
        0, IconOf(control.images, image.isValid() ? image.toInt() : -1, selected.isValid() ? selected.toInt() : -1));
}

void RefreshTreeIcons(Window& control, QTreeWidgetItem* item) {
    RefreshTreeIcon(control, item);
    for (int i = 0; i < item->childCount(); ++i) RefreshTreeIcons(control, item->child(i));
}

void ApplyTreeItem(Window& control, QTreeWidgetItem* item, const TVITEMW& values) {
    if (values.mask & TVIF_TEXT) item->setText(0, ToQString(values.pszText));
    if (values.mask & TVIF_IMAGE) item->setData(0, ROLE_IMAGE, values.iImage);
    if (values.mask & TVIF_SELECTEDIMAGE) item->setData(0, ROLE_SELECTED_IMAGE, values.iSelectedImage);
    if (values.mask & (TVIF_IMAGE | TVIF_SELECTEDIMAGE)) RefreshTreeIcon(control, item);
}

QTreeWidgetItem* SelectedTreeItem(QTreeWidget* tree) {
    QList<QTreeWidgetItem*> selected = tree->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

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
    int place = count;
    if (insert->hInsertAfter == TVI_FIRST) {
        place = 0;
    } else if (insert->hInsertAfter == TVI_SORT) {
        for (place = 0; place < count; ++place)
            if (QString::compare(text, childAt(place)->text(0), Qt::CaseInsensitive) < 0) break;
    } else if (insert->hInsertAfter != TVI_LAST && insert->hInsertAfter != nullptr) {
        QTreeWidgetItem* after = TreeItem(control, insert->hInsertAfter);
        for (int i = 0; i < count; ++i)
            if (childAt(i) == after) place = i + 1;
    }

    auto* item = new QTreeWidgetItem();
    HTREEITEM handle = HandleOf<HTREEITEM>(NewHandleNumber());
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
    if (handle == TVI_ROOT || handle == nullptr) {
        control.treeItems.clear();
        tree->clear();
        return TRUE;
    }
    QTreeWidgetItem* item = TreeItem(control, handle);
    if (item == nullptr) return FALSE;
    ForgetTreeItems(control, item);
    delete item;
    return TRUE;
}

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
    std::memcpy(&wanted, rect, sizeof wanted);
    QTreeWidgetItem* item = TreeItem(control, wanted);
    if (item == nullptr) return FALSE;
    QRect area = tree->visualItemRect(item);
    if (area.isEmpty()) return FALSE;
    *rect = RECT{area.left(), area.top(), area.right() + 1, area.bottom() + 1};
    return TRUE;
}

LRESULT SetTreeImages(Window& control, QTreeWidget* tree, WPARAM which, HIMAGELIST images) {
    if (which != TVSIL_NORMAL) return 0;
    HIMAGELIST previous = control.images;
    control.images = images;
    ApplyImageListSize(tree, control.images);
    for (int i = 0; i < tree->topLevelItemCount(); ++i) RefreshTreeIcons(control, tree->topLevelItem(i));
    return LRESULT(previous);
}

QTreeWidgetItem* NextSibling(QTreeWidget* tree, QTreeWidgetItem* item) {
    QTreeWidgetItem* parent = item->parent();
    int place = parent != nullptr ? parent->indexOfChild(item) : tree->indexOfTopLevelItem(item);
    return parent != nullptr ? parent->child(place + 1) : tree->topLevelItem(place + 1);
}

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
    values->cChildren = item->childCount();
    return TRUE;
}

LRESULT TreeMessage(Window& control, UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
    auto* tree = qobject_cast<QTreeWidget*>(control.widget.data());
    if (tree == nullptr) return 0;
    handled = true;
    HTREEITEM handle = HandleOf<HTREEITEM>(uintptr_t(lParam));
    switch (message) {
        case TVM_INSERTITEMW: return InsertTreeItem(control, tree, reinterpret_cast<const TVINSERTSTRUCTW*>(lParam));
        case TVM_DELETEITEM: return DeleteTreeItem(control, tree, handle);
        case TVM_EXPAND: return ExpandTreeItem(control, wParam, handle);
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

QWidget* MakeWidget(WindowKind kind, DWORD style, const QString& text, QWidget* parent, HWND handle) {
    switch (kind) {
        case KIND_EDIT: {
            auto* edit = new QLineEdit(text, parent);
            edit->setReadOnly((style & ES_READONLY) != 0);
            edit->setFrame((style & WS_BORDER) != 0);
            edit->installEventFilter(new FocusWatcher(handle, edit));
            return edit;
        }
        case KIND_BUTTON: {
            auto* button = new QPushButton(text, parent);
            button->setAutoDefault(false);  // Enter presses nothing
            button->setDefault(false);
            return button;
        }
        case KIND_STATIC_TEXT: {
            auto* label = new ClickLabel(handle, parent);
            label->setText(text);
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(true);
            label->setAlignment(((style & SS_CENTER) ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
            return label;
        }
        case KIND_STATIC_PICTURE: {
            auto* label = new ClickLabel(handle, parent);
            label->setAlignment(Qt::AlignCenter);
            if (style & SS_SUNKEN) label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            return label;
        }
        case KIND_PROGRESS: {
            auto* bar = new QProgressBar(parent);
            bar->setTextVisible(false);
            bar->setRange(0, 100);
            bar->setValue(0);
            return bar;
        }
        case KIND_LISTVIEW: {
            auto* list = new QTreeWidget(parent);
            list->setRootIsDecorated(false);
            list->setItemsExpandable(false);
            list->setUniformRowHeights(true);
            list->setSelectionMode(QAbstractItemView::ExtendedSelection);
            list->setSelectionBehavior(QAbstractItemView::SelectRows);
            list->setAllColumnsShowFocus(true);
            list->setColumnCount(1);
            list->headerItem()->setText(0, QString());
            list->header()->setStretchLastSection(false);
            return list;
        }
        case KIND_LISTBOX: {
            auto* list = new ListBoxWidget(handle, parent);
            list->setSelectionMode((style & LBS_MULTIPLESEL) ? QAbstractItemView::MultiSelection
                                                             : QAbstractItemView::SingleSelection);
            list->setVerticalScrollBarPolicy((style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
            return list;
        }
        case KIND_TREEVIEW: {
            auto* tree = new QTreeWidget(parent);
            tree->setHeaderHidden(true);
            tree->setColumnCount(1);
            tree->setSelectionMode(QAbstractItemView::SingleSelection);
            tree->setRootIsDecorated((style & TVS_LINESATROOT) != 0);
            tree->setDragEnabled(false);
            return tree;
        }
        default: return nullptr;
    }
}

void Connect(Window& control) {
    HWND handle = control.handle;
    switch (control.kind) {
        case KIND_BUTTON:
            QObject::connect(static_cast<QPushButton*>(control.widget.data()), &QPushButton::clicked, [handle] {
                if (std::shared_ptr<Window> button = FindWindow(handle)) SendCommand(*button, BN_CLICKED);
            });
            break;
        case KIND_LISTBOX:
            QObject::connect(static_cast<QListWidget*>(control.widget.data()), &QListWidget::itemDoubleClicked,
                             [handle](QListWidgetItem* item) {
                                 std::shared_ptr<Window> list = FindWindow(handle);
                                 if (list == nullptr) return;
                                 auto* widget = static_cast<QListWidget*>(list->widget.data());
                                 widget->setCurrentItem(item, QItemSelectionModel::NoUpdate);
                                 SendCommand(*list, LBN_DBLCLK);
                             });
            break;
        case KIND_TREEVIEW: {
            auto* tree = static_cast<QTreeWidget*>(control.widget.data());
            QObject::connect(tree, &QTreeWidget::itemExpanded,
                             [handle](QTreeWidgetItem* item) { NotifyExpansion(handle, item, true); });
            QObject::connect(tree, &QTreeWidget::itemCollapsed,
                             [handle](QTreeWidgetItem* item) { NotifyExpansion(handle, item, false); });
            break;
        }
        default: break;
    }
}

}  // namespace

HWND CreateControl(Window& dialog, WindowKind kind, int id, DWORD style, const std::wstring& text, QRect pixels,
                   WORD pictureId) {
    if (dialog.client == nullptr) return nullptr;
    std::shared_ptr<Window> control = NewWindow(kind, nullptr, dialog.handle);
    control->id = id;
    control->style = style;
    control->text = text;
    QWidget* widget = MakeWidget(kind, style, QString::fromStdWString(text), dialog.client, control->handle);
    if (widget == nullptr) {
        ForgetWindow(control->handle);
        return nullptr;
    }
    control->widget = widget;
    widget->setGeometry(pixels);
    if (style & WS_DISABLED) widget->setEnabled(false);
    // Template controls are shown unless hidden; WS_VISIBLE is the run-time switch.
    widget->setVisible(true);
    if (kind == KIND_STATIC_PICTURE && pictureId != 0) {
        QImage picture = PictureImage(dialog.instance, pictureId);
        if (!picture.isNull()) static_cast<QLabel*>(widget)->setPixmap(QPixmap::fromImage(picture));
    }
    Connect(*control);
    return control->handle;
}

LRESULT ControlMessage(Window& control, UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
    handled = false;
    switch (control.kind) {
        case KIND_PROGRESS: return ProgressMessage(control, message, wParam, lParam, handled);
        case KIND_STATIC_PICTURE: return PictureMessage(control, message, wParam, lParam, handled);
        case KIND_LISTVIEW: return ListViewMessage(control, message, wParam, lParam, handled);
        case KIND_LISTBOX: return ListBoxMessage(control, message, wParam, lParam, handled);
        case KIND_TREEVIEW: return TreeMessage(control, message, wParam, lParam, handled);
        default: return 0;
    }
}

}  // namespace ui
