// The list box: a column of texts, sorted or not, with one selection or marks
// (LBS_MULTIPLESEL); LB_* messages, a double-click (or Enter) as LBN_DBLCLK, and the
// keys its dialog may take (NM_KEYDOWN).
#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

#include "platform/ui_control_kinds.h"

namespace ui {

namespace {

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
        if (NotifyKeyDown(handle_, event)) {
            event->accept();
            return;
        }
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

// LBS_USETABSTOPS: an item's text after its last tab is drawn right-aligned at the
// visible end of the row (the file browser's sizes), the rest before it, cut with "..."
// when it does not fit. The item's text stays whole: LB_GETTEXT returns it with the tab.
class TabColumnDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QString text = index.data(Qt::DisplayRole).toString();
        qsizetype tab = text.lastIndexOf(QLatin1Char('\t'));
        auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
        if (tab < 0 || view == nullptr) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem row(option);
        initStyleOption(&row, index);
        row.rect.setRight(view->viewport()->width() - 1);
        QString column = text.mid(tab + 1);
        QFontMetrics metrics(row.font);
        int columnWidth = column.isEmpty() ? 0 : metrics.horizontalAdvance(column) + 12;
        row.text = metrics.elidedText(text.left(tab), Qt::ElideRight, std::max(row.rect.width() - columnWidth - 8, 0));
        view->style()->drawControl(QStyle::CE_ItemViewItem, &row, painter, view);
        if (column.isEmpty()) return;
        painter->save();
        painter->setFont(row.font);
        bool selected = (option.state & QStyle::State_Selected) != 0;
        painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(row.rect.adjusted(0, 0, -6, 0), int(Qt::AlignRight | Qt::AlignVCenter), column);
        painter->restore();
    }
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

QWidget* MakeListBox(DWORD style, const QString&, QWidget* parent, HWND handle) {
    auto* list = new ListBoxWidget(handle, parent);
    list->setSelectionMode((style & LBS_MULTIPLESEL) ? QAbstractItemView::MultiSelection
                                                     : QAbstractItemView::SingleSelection);
    list->setVerticalScrollBarPolicy((style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    if (style & LBS_USETABSTOPS) {
        // The column stands at the visible end, so the rows never scroll sideways.
        list->setItemDelegate(new TabColumnDelegate(list));
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    return list;
}

void ConnectListBox(Window& control) {
    HWND handle = control.handle;
    QObject::connect(static_cast<QListWidget*>(control.widget.data()), &QListWidget::itemDoubleClicked,
                     [handle](QListWidgetItem* item) {
                         std::shared_ptr<Window> list = FindWindow(handle);
                         if (list == nullptr) return;
                         auto* widget = static_cast<QListWidget*>(list->widget.data());
                         widget->setCurrentItem(item, QItemSelectionModel::NoUpdate);
                         SendCommand(*list, LBN_DBLCLK);
                     });
}

}  // namespace

const ControlKind LIST_BOX_CONTROL{MakeListBox, ConnectListBox, ListBoxMessage};

}  // namespace ui
