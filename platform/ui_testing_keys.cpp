// Keys for tests: a key event sent to a control's widget, as the window system sends it.
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "platform/commctrl.h"
#include "platform/testing_keys.h"
#include "platform/ui_internal.h"

namespace platform_testing {

namespace {

constexpr UINT VK_RETURN_KEY = 0x0D;

int QtKeyOf(UINT virtualKey) {
    switch (virtualKey) {
        case VK_BACK: return Qt::Key_Backspace;
        case VK_DELETE: return Qt::Key_Delete;
        case VK_UP: return Qt::Key_Up;
        case VK_DOWN: return Qt::Key_Down;
        case VK_RETURN_KEY: return Qt::Key_Return;
    }
    return 0;
}

}  // namespace

void PressKey(HWND control, UINT virtualKey, bool alt) {
    std::shared_ptr<ui::Window> window = ui::FindWindow(control);
    int key = QtKeyOf(virtualKey);
    if (window == nullptr || window->widget == nullptr || key == 0) return;
    Qt::KeyboardModifiers modifiers = alt ? Qt::AltModifier : Qt::NoModifier;
    QString text = virtualKey == VK_RETURN_KEY ? QStringLiteral("\r") : QString();
    QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(window->widget.data(), &down);
    // The press may have ended the dialog and with it the widget.
    if (window->widget == nullptr) return;
    QKeyEvent up(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(window->widget.data(), &up);
}

bool HasFocusInItsWindow(HWND control) {
    std::shared_ptr<ui::Window> window = ui::FindWindow(control);
    if (window == nullptr || window->widget == nullptr) return false;
    return window->widget->window()->focusWidget() == window->widget;
}

}  // namespace platform_testing
