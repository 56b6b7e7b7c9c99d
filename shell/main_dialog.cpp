// The main dialog's handler and its set-up.
#include "shell/main_dialog.h"

#include "banner/banner.h"
#include "core/app_state.h"
#include "core/download_folder.h"
#include "core/face.h"
#include "core/settings.h"
#include "core/text_helpers.h"
#include "core/user_messages.h"
#include "discovery/discovery.h"
#include "discovery/own_address.h"
#include "platform/commctrl.h"
#include "platform/control_tips.h"
#include "platform/winbase.h"
#include "resources/resource_ids.h"
#include "shell/dropped_paths.h"
#include "shell/start_paths.h"
#include "shell/window_face.h"
#include "transfer/receiver.h"

void StartThread(LPTHREAD_START_ROUTINE routine) {
    HANDLE thread = CreateThread(nullptr, 0, routine, nullptr, 0, nullptr);
    if (thread) CloseHandle(thread);
}

namespace {

bool CreateMainMenuBar(HWND dialog) {
    SHMENUBARINFO menuBar{};
    menuBar.cbSize = sizeof menuBar;
    menuBar.hwndParent = dialog;
    menuBar.dwFlags = 0;
    menuBar.nToolBarId = IDR_MAIN_MENUBAR;
    menuBar.hInstRes = appState.instance;
    menuBar.nBmpId = 0;
    menuBar.cBmpImages = 0;
    if (!SHCreateMenuBar(&menuBar)) return false;

    // The "Menu" soft key carries its drop-down menu as the button's data.
    TBBUTTONINFO button{};
    button.cbSize = sizeof button;
    button.dwMask = TBIF_LPARAM;
    SendMessageW(menuBar.hwndMB, TB_GETBUTTONINFO, IDM_MENU, reinterpret_cast<LPARAM>(&button));
    appState.commandMenu = reinterpret_cast<HMENU>(button.lParam);
    return true;
}

// The Back key (Escape here) then only sends the dialog WM_HOTKEY, on press and release.
void TakeOverBackKey(HWND dialog) {
    const WORD flags = SHMBOF_NODEFAULT | SHMBOF_NOTIFY;
    SendMessageW(SHFindMenuBar(dialog), SHCMBM_OVERRIDEKEY, VK_TBACK, MAKELPARAM(flags, flags));
}

void SetTexts(HWND dialog) {
    SetWindowTextW(dialog, L"Pelican Courier");
    SetDlgItemTextW(dialog, IDC_STOP, LoadResString(IDS_STOP).c_str());
    SetDlgItemTextW(dialog, IDC_SEND, LoadResString(IDS_SEND_FILE).c_str());
    SetDlgItemTextW(dialog, IDC_OWN_IP_LABEL, LoadResString(IDS_YOUR_IP).c_str());
    SetDlgItemTextW(dialog, IDC_RECIPIENT_LABEL, LoadResString(IDS_RECIPIENT_IP).c_str());
    SetDlgItemTextW(dialog, IDC_STORE_PATH_LABEL, LoadResString(IDS_STORE_PATH).c_str());

    HMENU menu = appState.commandMenu;
    SetMenuItemText(menu, IDM_CHOOSE_FILES, LoadResString(IDS_CHOOSE_FILES));
    SetMenuItemText(menu, IDM_SEND, LoadResString(IDS_SEND_FILE));
    SetMenuItemText(menu, IDM_STOP, LoadResString(IDS_STOP));
    SetMenuItemText(menu, IDM_REQUEST_IP, LoadResString(IDS_REQUEST_IP));
    SetMenuItemText(menu, IDM_CHOOSE_DIRECTORY, LoadResString(IDS_CHOOSE_DIRECTORY));
    SetMenuItemText(menu, IDM_HISTORY, LoadResString(IDS_HISTORY));
    SetMenuItemText(menu, IDM_PAUSE_RECEIVING, LoadResString(IDS_PAUSE_RECEIVING));
    SetMenuItemText(menu, IDM_ABOUT, LoadResString(IDS_ABOUT));
}

// On a desktop the pointer may rest on a button: the picture button and the two "..."
// buttons say what they do.
void SetTips(HWND dialog) {
    SetControlTip(GetDlgItem(dialog, IDC_REQUEST_IP), LoadResString(IDS_TIP_REQUEST_IP).c_str());
    SetControlTip(GetDlgItem(dialog, IDC_CHOOSE_FILES), LoadResString(IDS_TIP_CHOOSE_FILES).c_str());
    SetControlTip(GetDlgItem(dialog, IDC_CHOOSE_DIRECTORY), LoadResString(IDS_TIP_CHOOSE_DIRECTORY).c_str());
}

// Enter reaches the dialog as IDOK from an edit box: in the recipient box it presses
// "Send file", as the user who has just typed an address means, and like the button it
// does nothing while a transfer has Send disabled; in the other boxes it does nothing.
void OnEnter(HWND dialog) {
    if (GetFocus() == GetDlgItem(dialog, IDC_RECIPIENT) && IsWindowEnabled(GetDlgItem(dialog, IDC_SEND)))
        SendToRecipient(dialog);
}

void ShowOwnAddress(HWND dialog) {
    std::wstring address;
    if (GetOwnWirelessAddress(address)) SetDlgItemTextW(dialog, IDC_OWN_IP, address.c_str());
}

// Each value is taken on its own: a missing or oversized one leaves its box empty.
void LoadSettings(HWND dialog) {
    std::wstring text;
    // With no saved store path the box shows the first start's folder; the setting is
    // written only when the user chooses a folder.
    if (ReadSettingText(directorySetting, text))
        SetDlgItemTextW(dialog, IDC_STORE_PATH, text.c_str());
    else
        SetDlgItemTextW(dialog, IDC_STORE_PATH, Widen(FirstStartStorePath()).c_str());
    if (ReadSettingText(ipSetting, text)) SetDlgItemTextW(dialog, IDC_RECIPIENT, text.c_str());
    if (ReadSettingText(lastFileSetting, text) && !text.empty()) browsePath = text;
}

void SetUpMainDialog(HWND dialog) {
    // Worker threads address the main dialog through mainWindow, also while another
    // dialog has taken mainDialog.
    appState.mainWindow = dialog;
    SetFace(MainWindowFace());
    if (!InitMainDialog(dialog)) {
        EndDialog(dialog, -1);
        return;
    }
    // A paused start opens no listener; its receiver only says so in the status line.
    bool paused = StartsPaused();
    SetUpPauseItem(paused);
    DragAcceptFiles(dialog, TRUE);
    if (appState.sendOnly) {
        SetDlgItemTextW(dialog, IDC_STATUS, LoadResString(IDS_RECEIVING_BY_SERVICE).c_str());
    } else {
        appState.listenerSettled.store(false);
        StartThread(ListenThread);
    }
    SetTips(dialog);
    ShowOwnAddress(dialog);
    LoadSettings(dialog);
    SetSendEnabled(true);
    SendMessageW(GetDlgItem(dialog, IDC_PROGRESS), PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    // Peers answer a "notify" at once, over the transfer port: it goes out once the
    // receiver listens there. A window that only sends has no answers to wait for.
    // A paused window would only have the answers refused.
    if (!appState.sendOnly && !paused) StartThread(NotifyWhenListeningThread);
}

// The selection dialogs change the counts while they are open, so the line is redrawn
// whenever this dialog comes back (or goes away).
void RefreshSelectionLine(HWND dialog) {
    std::wstring line =
        appState.selectedFiles != 0 || appState.selectedFolders != 0
            ? FormatText(LoadResString(IDS_SELECTED_COUNTS).c_str(), appState.selectedFiles, appState.selectedFolders)
            : LoadResString(IDS_SELECT_FILES);
    SetDlgItemTextW(dialog, IDC_SELECTION_LINE, line.c_str());
}

void OnActivate(HWND dialog, WORD state) {
    if (state != WA_INACTIVE) SetFocus(dialog);
    RefreshSelectionLine(dialog);
}

// The recipient box raises the input panel while it has the focus (as a drop-down it
// says so with the combo box's codes), and a peer chosen from its list leaves only the
// address in it.
void OnRecipientNotification(HWND dialog, WORD code) {
    if (code == EN_SETFOCUS || code == CBN_SETFOCUS)
        SHSipPreference(dialog, SIP_UP);
    else if (code == EN_KILLFOCUS || code == CBN_KILLFOCUS)
        SHSipPreference(dialog, SIP_DOWN);
    else if (code == CBN_SELCHANGE)
        OnPeerChosen(dialog);
}

INT_PTR OnCommand(HWND dialog, WORD command, WORD code) {
    switch (command) {
        case IDM_EXIT: EndDialog(dialog, 0); return TRUE;
        case IDOK: OnEnter(dialog); return TRUE;
        case IDM_CHOOSE_FILES:
        case IDC_CHOOSE_FILES: ChooseFiles(dialog); return TRUE;
        case IDM_SEND:
        case IDC_SEND: SendToRecipient(dialog); return TRUE;
        case IDC_REQUEST_IP:
        case IDM_REQUEST_IP: RequestAddresses(); return TRUE;
        case IDC_RECIPIENT: OnRecipientNotification(dialog, code); return TRUE;
        case IDC_CHOOSE_DIRECTORY:
        case IDM_CHOOSE_DIRECTORY: ChooseDirectory(dialog); return TRUE;
        case IDM_STOP:
        case IDC_STOP: StopTransfer(dialog); return TRUE;
        case IDM_HISTORY: ShowHistory(dialog); return TRUE;
        case IDM_PAUSE_RECEIVING: TogglePauseReceiving(dialog); return TRUE;
        case IDM_ABOUT: ShowAbout(dialog); return TRUE;
        case IDC_BANNER_TITLE:
        case IDC_BANNER_CONTENT:
        case IDC_BANNER_PICTURE: OpenBannerLink(); return TRUE;
        default: return FALSE;
    }
}

}  // namespace

bool InitMainDialog(HWND dialog) {
    if (!CreateMainMenuBar(dialog)) return false;

    SHINITDLGINFO setUp{};
    setUp.dwMask = SHIDIM_FLAGS;
    setUp.hDlg = dialog;
    setUp.dwFlags = SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN;
    if (!SHInitDialog(&setUp)) return false;

    TakeOverBackKey(dialog);
    SetTexts(dialog);
    // Last, so that a refused set-up has started no thread.
    StartThread(BannerThread);
    return true;
}

void SetMenuItemText(HMENU menu, UINT command, const std::wstring& text) {
    std::wstring buffer = text;
    MENUITEMINFOW item{};
    item.cbSize = sizeof item;
    item.fMask = MIIM_TYPE | MIIM_DATA;
    item.fType = MFT_STRING;
    item.dwItemData = 0;
    item.dwTypeData = buffer.data();
    item.cch = UINT(buffer.size());
    SetMenuItemInfoW(menu, command, FALSE, &item);
}

INT_PTR MainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    appState.mainDialog = dialog;
    switch (message) {
        case WM_INITDIALOG:
            SetUpMainDialog(dialog);
            // The paths of the program's command line, selected before the dialog shows.
            // Those refused are named in a box: the receiver, starting now, takes the
            // status line at once.
            if (lParam != 0) {
                std::wstring refused = SelectStartPaths(*reinterpret_cast<const StartMessage*>(lParam));
                if (!refused.empty()) ShowError(refused);
            }
            RefreshSelectionLine(dialog);
            return TRUE;
        case WM_COPYDATA: {
            INT_PTR taken = OnStartMessage(dialog, reinterpret_cast<const COPYDATASTRUCT*>(lParam));
            RefreshSelectionLine(dialog);
            return taken;
        }
        case WM_DROPFILES:
            OnDroppedFiles(dialog, HDROP(wParam));
            RefreshSelectionLine(dialog);
            return TRUE;
        case WM_ACTIVATE: OnActivate(dialog, LOWORD(wParam)); return TRUE;
        case WM_SIZE: LayOutMainDialog(dialog, LOWORD(lParam)); return FALSE;
        case WM_COMMAND: return OnCommand(dialog, LOWORD(wParam), HIWORD(wParam));
        case WM_CLOSE: EndDialog(dialog, 0); return TRUE;
        case WM_NOTIFY_PEERS: SendDiscovery("notify"); return TRUE;
        case WM_PEERS_CHANGED: ShowPeers(dialog); return TRUE;
        case WM_SETTINGCHANGE:
        case WM_HOTKEY: return TRUE;
        default: return FALSE;
    }
}
