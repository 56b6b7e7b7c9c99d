// The push button: a click is BN_CLICKED to its dialog.
#include <QPushButton>

#include "platform/ui_control_kinds.h"

namespace ui {

namespace {

QWidget* MakeButton(DWORD, const QString& text, QWidget* parent, HWND) {
    auto* button = new QPushButton(text, parent);
    button->setAutoDefault(false);  // Enter presses nothing
    button->setDefault(false);
    return button;
}

void ConnectButton(Window& control) {
    HWND handle = control.handle;
    QObject::connect(static_cast<QPushButton*>(control.widget.data()), &QPushButton::clicked, [handle] {
        if (std::shared_ptr<Window> button = FindWindow(handle)) SendCommand(*button, BN_CLICKED);
    });
}

}  // namespace

const ControlKind BUTTON_CONTROL{MakeButton, ConnectButton, nullptr};

}  // namespace ui
