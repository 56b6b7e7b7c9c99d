// The keys a dialog answers itself: Escape (Cancel, or the handheld's Back key) and F10
// (the menu).
#include "platform/ui_dialog_keys.h"

#include <QKeyEvent>

namespace ui {

bool DialogKeyPressed(HWND handle, int key) {
    std::shared_ptr<Window> dialog = FindWindow(handle);
    if (dialog == nullptr) return false;
    switch (key) {
        case Qt::Key_Escape:
            if (dialog->owner != nullptr)
                DeliverToDialog(handle, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            else if (dialog->backKeyTaken)
                DeliverToDialog(handle, WM_HOTKEY, 0, MAKELPARAM(0, VK_TBACK));
            return true;
        case Qt::Key_F10: return OpenMenuKey(*dialog);
        default: return false;
    }
}

}  // namespace ui
