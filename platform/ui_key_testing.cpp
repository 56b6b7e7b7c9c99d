// Keys for tests, sent to the widgets as the toolkit delivers the keyboard's.
#include "platform/key_testing.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>

#include "platform/commctrl.h"
#include "platform/ui_internal.h"

using namespace ui;

namespace {

// Gives 0 for a key outside the table. PressKey treats 0 as a refusal and sends nothing, so a test
// that needs another key must have its case added here.
int QtKeyOf(UINT virtualKey) {
    switch (virtualKey) {
        case VK_TAB: return Qt::Key_Tab;
        case VK_RETURN: return Qt::Key_Return;
        case VK_ESCAPE: return Qt::Key_Escape;
        case VK_SPACE: return Qt::Key_Space;
        case VK_F10: return Qt::Key_F10;
        case VK_A: return Qt::Key_A;
        case VK_BACK: return Qt::Key_Backspace;
        case VK_DELETE: return Qt::Key_Delete;
        case VK_UP: return Qt::Key_Up;
        case VK_DOWN: return Qt::Key_Down;
        default: return 0;
    }
}

// sendEvent delivers to exactly the widget it is given, so for a dialog the child holding the
// focus is picked here. A dialog without one gets the key itself; a null widget is passed on for
// PressKey to refuse.
QWidget* KeyTarget(const Window& window) {
    QWidget* widget = window.widget;
    if (widget != nullptr && window.kind == KIND_DIALOG && widget->focusWidget() != nullptr)
        return widget->focusWidget();
    return widget;
}

void Press(QWidget* widget, int key, int flags) {
    QPointer<QWidget> target = widget;  // the key may end the dialog (its widget goes later)
    QString text = key == Qt::Key_Space ? QStringLiteral(" ") : QString();
    bool autoRepeat = (flags & platform_testing::KEY_REPEAT) != 0;
    Qt::KeyboardModifiers modifiers = (flags & platform_testing::KEY_ALT) != 0 ? Qt::AltModifier : Qt::NoModifier;
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text, autoRepeat);
    // The handlers run before sendEvent returns, so anything the press sets off has already
    // happened when the release is considered.
    QApplication::sendEvent(target.data(), &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text, autoRepeat);
    if (!target.isNull()) QApplication::sendEvent(target.data(), &release);
}

}  // namespace

namespace platform_testing {

// True means the key was sent, not that a widget made use of it.
bool PressKey(HWND window, UINT virtualKey, int flags) {
    return OnUiThread<bool>(false, [&] {
        std::shared_ptr<Window> found = FindWindow(window);
        int key = QtKeyOf(virtualKey);
        QWidget* target = found != nullptr ? KeyTarget(*found) : nullptr;
        if (target == nullptr || key == 0) return false;
        Press(target, key, flags);
        return true;
    });
}

// Asks the top-level window which child has its focus, so the answer does not depend on the
// desktop having made that window active.
bool HasFocusInItsWindow(HWND control) {
    return OnUiThread<bool>(false, [&] {
        std::shared_ptr<Window> window = FindWindow(control);
        if (window == nullptr || window->widget == nullptr) return false;
        return window->widget->window()->focusWidget() == window->widget;
    });
}

// Walks with real Tab presses from wherever the focus is now, so it also moves the dialog's focus.
// Controls 101 and 102 followed by a bar button "Menu" give {"101", "102", "Menu"} for three
// steps; more steps can list a stop again once Tab wraps round.
std::vector<std::wstring> TabOrder(HWND dialog, int steps) {
    return OnUiThread<std::vector<std::wstring>>({}, [&] {
        std::vector<std::wstring> order;
        std::shared_ptr<Window> found = FindWindow(dialog);
        if (found == nullptr || found->widget == nullptr) return order;
        for (int step = 0; step < steps; ++step) {
            QWidget* focus = found->widget->focusWidget();
            if (focus == nullptr) break;
            std::shared_ptr<Window> control = WindowOfWidget(focus);
            auto* button = qobject_cast<QPushButton*>(focus);
            if (control != nullptr)
                order.push_back(std::to_wstring(control->id));
            else
                order.push_back(button != nullptr ? ToWide(button->text()) : std::wstring());
            Press(focus, Qt::Key_Tab, platform_testing::KEY_PLAIN);
        }
        return order;
    });
}

}  // namespace platform_testing
