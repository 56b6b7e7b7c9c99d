// The keys a list's dialog may take before the list acts on them (NM_KEYDOWN): the
// dialog decides what a key means there (up a folder, remove a row), the list only says
// which key came.
#include <QKeyEvent>

#include "platform/commctrl.h"
#include "platform/ui_control_kinds.h"

namespace ui {

namespace {

UINT VirtualKeyOf(int key) {
    switch (key) {
        case Qt::Key_Backspace: return VK_BACK;
        case Qt::Key_Delete: return VK_DELETE;
        case Qt::Key_Up: return VK_UP;
        case Qt::Key_Down: return VK_DOWN;
    }
    return 0;
}

}  // namespace

bool NotifyKeyDown(HWND handle, const QKeyEvent* event) {
    UINT key = event ? VirtualKeyOf(event->key()) : 0;
    if (key == 0) return false;
    std::shared_ptr<Window> control = FindWindow(handle);
    if (control == nullptr) return false;
    NMKEY notice{};
    notice.hdr.hwndFrom = control->handle;
    notice.hdr.idFrom = UINT_PTR(control->id);
    notice.hdr.code = NM_KEYDOWN;
    notice.nVKey = key;
    notice.uFlags = (event->modifiers() & Qt::AltModifier) ? KF_ALTDOWN : 0;
    return DeliverToDialog(control->parent, WM_NOTIFY, WPARAM(control->id), LPARAM(&notice)) != 0;
}

}  // namespace ui
