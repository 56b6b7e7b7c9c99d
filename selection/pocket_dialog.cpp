// Set-up shared by the selection dialog, the file browser and the directory chooser.
#include "selection/pocket_dialog.h"

#include "core/app_state.h"
#include "platform/aygshell.h"

// The steps run in a fixed order: the Back key override is sent to the menu bar, so the bar must
// exist first.
bool SetUpPocketDialog(HWND dialog, UINT menuBarId) {
    SHINITDLGINFO init{};
    init.dwMask = SHIDIM_FLAGS;
    init.hDlg = dialog;
    init.dwFlags = SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN;
    if (!SHInitDialog(&init)) return false;

    SHMENUBARINFO bar{};
    bar.cbSize = sizeof bar;
    bar.hwndParent = dialog;
    bar.dwFlags = SHCMBF_HIDESIPBUTTON;
    bar.nToolBarId = menuBarId;
    bar.hInstRes = appState.instance;
    // After this failure the dialog handle is dead, so a caller must return without touching its
    // controls.
    if (!SHCreateMenuBar(&bar)) {
        MessageBoxW(dialog, L"Menubar failed", L"Error!", MB_OK);
        DestroyWindow(dialog);
        return false;
    }

    // The same bits go in both halves of the parameter: one half says which flags change, the
    // other gives their new values.
    DWORD flags = SHMBOF_NODEFAULT | SHMBOF_NOTIFY;
    SendMessageW(SHFindMenuBar(dialog), SHCMBM_OVERRIDEKEY, VK_TBACK, MAKELPARAM(flags, flags));
    return true;
}

// Blocks until the user dismisses the box; the dialog takes no input meanwhile.
void ShowDialogError(HWND dialog, const std::wstring& text) {
    MessageBoxW(dialog, text.c_str(), L"Error!", MB_OK | MB_ICONERROR);
}
