// The edit box: one line of text, read-only or not, that tells its dialog when it
// gains or loses the focus. Enter in it sends the dialog IDOK, the command a dialog gets
// for Enter; the dialog's handler decides what it means there.
#include <QEvent>
#include <QLineEdit>

#include "platform/ui_control_kinds.h"

namespace ui {

namespace {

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

QWidget* MakeEdit(DWORD style, const QString& text, QWidget* parent, HWND handle) {
    auto* edit = new QLineEdit(text, parent);
    edit->setReadOnly((style & ES_READONLY) != 0);
    edit->setFrame((style & WS_BORDER) != 0);
    edit->installEventFilter(new FocusWatcher(handle, edit));
    return edit;
}

void ConnectEdit(Window& control) {
    HWND handle = control.handle;
    QObject::connect(static_cast<QLineEdit*>(control.widget.data()), &QLineEdit::returnPressed, [handle] {
        if (std::shared_ptr<Window> edit = FindWindow(handle))
            DeliverToDialog(edit->parent, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
}

}  // namespace

const ControlKind EDIT_CONTROL{MakeEdit, ConnectEdit, nullptr};

}  // namespace ui
