// The banner tests' main dialog.
#include "banner/tests/support/banner_dialog.h"

#include "banner/banner_state.h"
#include "core/app_state.h"
#include "platform/aygshell.h"
#include "platform/entry.h"
#include "platform/ui_internal.h"
#include "resources/resource_ids.h"
#include "resources/resource_parts.h"

namespace {

// Only the start message is handled, to add the menu bar; FALSE leaves the other messages to the
// dialog's default handling.
INT_PTR BannerDialogProc(HWND dialog, UINT message, WPARAM, LPARAM) {
    if (message != WM_INITDIALOG) return FALSE;
    SHMENUBARINFO menuBar{};
    menuBar.cbSize = sizeof menuBar;
    menuBar.hwndParent = dialog;
    menuBar.nToolBarId = IDR_MAIN_MENUBAR;
    menuBar.hInstRes = &programResources;
    SHCreateMenuBar(&menuBar);
    return TRUE;
}

}  // namespace

HWND OpenBannerDialog() {
    {
        // The rectangle is shared with other threads, so it is cleared under its lock. The inner
        // block frees the lock before the dialog is created.
        std::lock_guard<std::mutex> guard(dialogRectLock);
        appState.dialogRect = RECT{};
    }
    HWND dialog = CreateDialogIndirectParamW(&programResources, &mainDialogTemplate, nullptr, BannerDialogProc, 0);
    appState.mainWindow = dialog;
    return dialog;
}

QRect PlaceOf(HWND dialog, int id) {
    std::shared_ptr<ui::Window> control = ui::FindWindow(GetDlgItem(dialog, id));
    // An id without a window or widget gives an empty rectangle, not a failure.
    return control != nullptr && control->widget != nullptr ? control->widget->geometry() : QRect();
}

// IsWindowVisible also looks at the parents, so a control in a hidden dialog counts as not shown.
bool Shown(HWND dialog, int id) { return IsWindowVisible(GetDlgItem(dialog, id)) != FALSE; }

QRect ClientArea(HWND dialog) {
    RECT client{};
    GetClientRect(dialog, &client);
    // A client rectangle starts at (0, 0), so its right and bottom are the width and the height.
    return QRect(0, 0, client.right, client.bottom);
}
