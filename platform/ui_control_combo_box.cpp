// The combo box (CBS_DROPDOWN): an edit box the user types into, with a list under it
// that drops down. Its window text is the edit text. The list is only an offer: filling
// or emptying it never changes the edit text, its caret or its selection, so a list
// refreshed while the user types leaves the typing alone, and nothing is completed or
// added to the list from what is typed. Choosing an item (a tap in the opened list, or
// the arrow keys) puts the item's text into the edit text and then tells the dialog
// CBN_SELCHANGE; the dialog may write another text. Like the edit box it tells its
// dialog when it gains or loses the focus (CBN_SETFOCUS, CBN_KILLFOCUS; not when its
// own list opens), and Enter in it sends the dialog IDOK.
#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QScrollBar>

#include <algorithm>

#include "platform/commctrl.h"
#include "platform/ui_control_kinds.h"

namespace ui {

namespace {

// Tells the box's dialog when the box gains or loses the focus, once each way: its own
// list taking the keyboard while it is open is no loss.
class FocusWatcher : public QObject {
public:
    FocusWatcher(HWND handle, QComboBox* box) : QObject(box), handle_(handle), box_(box) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        bool in = event->type() == QEvent::FocusIn;
        bool out = event->type() == QEvent::FocusOut &&
                   static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason && !box_->view()->isVisible();
        if ((in || out) && in != focused_) {
            focused_ = in;
            std::shared_ptr<Window> control = FindWindow(handle_);
            if (control != nullptr) SendCommand(*control, in ? CBN_SETFOCUS : CBN_KILLFOCUS);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    HWND handle_;
    QComboBox* box_;
    bool focused_ = false;
};

// The list that drops down is as wide as its longest item (at least as the box), so an
// item is never cut short in the middle.
class ComboBoxWidget : public QComboBox {
public:
    using QComboBox::QComboBox;

    void showPopup() override {
        QAbstractItemView* list = view();
        list->setTextElideMode(Qt::ElideNone);
        list->setMinimumWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth() +
                              (count() > maxVisibleItems() ? list->verticalScrollBar()->sizeHint().width() : 0));
        QComboBox::showPopup();
    }
};

// Runs change on the list and then gives the edit text, caret and selection back as
// they were, and leaves no item chosen when none was: the toolkit's box chooses its
// first item when it arrives, and writes a chosen item's text into the edit.
template <typename F>
LRESULT KeepingEditText(QComboBox* box, F change) {
    QLineEdit* edit = box->lineEdit();
    QString text = edit->text();
    int caret = edit->cursorPosition();
    int selectionStart = edit->selectionStart();
    int selectionLength = int(edit->selectedText().size());
    bool chosen = box->currentIndex() >= 0;
    LRESULT result = change();
    // Items that arrive make no choice, as the list's first did in the toolkit's box.
    if (!chosen && box->currentIndex() >= 0) box->setCurrentIndex(-1);
    if (edit->text() != text) edit->setText(text);
    if (selectionStart >= 0 && selectionLength > 0) {
        // The caret ends where it was: at the selection's start or at its end.
        if (caret == selectionStart)
            edit->setSelection(selectionStart + selectionLength, -selectionLength);
        else
            edit->setSelection(selectionStart, selectionLength);
    } else {
        edit->deselect();
        edit->setCursorPosition(caret);
    }
    return result;
}

LRESULT CopyItemText(const QString& shown, LPARAM out) {
    std::wstring text = ToWide(shown);
    std::copy(text.begin(), text.end(), reinterpret_cast<LPWSTR>(out));
    reinterpret_cast<LPWSTR>(out)[text.size()] = L'\0';
    return LRESULT(text.size());
}

LRESULT ComboBoxMessage(Window& control, UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
    auto* box = qobject_cast<QComboBox*>(control.widget.data());
    if (box == nullptr) return 0;
    handled = true;
    int index = int(INT_PTR(wParam));
    bool exists = index >= 0 && index < box->count();
    switch (message) {
        case CB_ADDSTRING:
        case CB_INSERTSTRING: {
            if (lParam == 0) return CB_ERR;
            int row = message == CB_ADDSTRING || index == -1 ? box->count() : index;
            if (row < 0 || row > box->count()) return CB_ERR;
            QString text = ToQString(reinterpret_cast<LPCWSTR>(lParam));
            return KeepingEditText(box, [&] {
                box->insertItem(row, text);
                return LRESULT(row);
            });
        }
        case CB_DELETESTRING:
            if (!exists) return CB_ERR;
            return KeepingEditText(box, [&] {
                box->removeItem(index);
                return LRESULT(box->count());
            });
        case CB_RESETCONTENT:
            return KeepingEditText(box, [&] {
                box->clear();
                return LRESULT(0);
            });
        case CB_GETCOUNT: return box->count();
        case CB_GETCURSEL: return box->currentIndex() >= 0 ? box->currentIndex() : CB_ERR;
        case CB_GETLBTEXT:
            if (!exists || lParam == 0) return CB_ERR;
            return CopyItemText(box->itemText(index), lParam);
        case CB_GETLBTEXTLEN: return exists ? LRESULT(ToWide(box->itemText(index)).size()) : CB_ERR;
        case CB_SHOWDROPDOWN:
            if (wParam != 0)
                box->showPopup();
            else
                box->hidePopup();
            return TRUE;
        case CB_GETDROPPEDSTATE: return box->view()->isVisible() ? TRUE : FALSE;
    }
    handled = false;
    return 0;
}

QWidget* MakeComboBox(DWORD, const QString& text, QWidget* parent, HWND handle) {
    auto* box = new ComboBoxWidget(parent);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setCompleter(nullptr);
    box->setMaxVisibleItems(12);
    box->setEditText(text);
    box->installEventFilter(new FocusWatcher(handle, box));
    return box;
}

void ConnectComboBox(Window& control) {
    HWND handle = control.handle;
    auto* box = static_cast<QComboBox*>(control.widget.data());
    QObject::connect(box->lineEdit(), &QLineEdit::returnPressed, [handle] {
        if (std::shared_ptr<Window> found = FindWindow(handle))
            DeliverToDialog(found->parent, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    QObject::connect(box->lineEdit(), &QLineEdit::textEdited, [handle] {
        if (std::shared_ptr<Window> found = FindWindow(handle)) SendCommand(*found, CBN_EDITCHANGE);
    });
    QObject::connect(box, &QComboBox::activated, [handle] {
        if (std::shared_ptr<Window> found = FindWindow(handle)) SendCommand(*found, CBN_SELCHANGE);
    });
}

}  // namespace

const ControlKind COMBO_BOX_CONTROL{MakeComboBox, ConnectComboBox, ComboBoxMessage};

}  // namespace ui
