// What the main dialog's buttons and menu commands do.
#include "banner/banner.h"
#include "core/app_state.h"
#include "core/settings.h"
#include "core/user_messages.h"
#include "core/version.h"
#include "discovery/discovery.h"
#include "resources/resource_ids.h"
#include "selection/directory_chooser.h"
#include "selection/selection_dialog.h"
#include "shell/main_dialog.h"
#include "shell/window_face.h"
#include "transfer/sender.h"

namespace {

// The handler of the dialog that covers the main window: the main window opens one at
// a time, on its own thread.
DLGPROC coveringHandler = nullptr;

// Records the dialog as the covering one as it is set up, so that a batch's percent
// reaches its title (shell/window_face.cpp), then lets its own handler run.
INT_PTR CoveringDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) appState.coveringDialog.store(dialog);
    return coveringHandler(dialog, message, wParam, lParam);
}

void RunCoveringDialog(HWND owner, WORD templateId, DLGPROC handler) {
    coveringHandler = handler;
    DialogBoxParamW(appState.instance, MAKEINTRESOURCEW(templateId), owner, CoveringDialogProc, 0);
    appState.coveringDialog.store(nullptr);
}

}  // namespace

void ChooseFiles(HWND dialog) { RunCoveringDialog(dialog, IDD_SELECTION, SelectionDialogProc); }

void ChooseDirectory(HWND dialog) { RunCoveringDialog(dialog, IDD_CHOOSER, DirectoryChooserProc); }

// Saves the recipient for the next start, then starts the batch; the sender reads the
// box again itself.
void SendToRecipient(HWND dialog) {
    if (GetWindowTextLengthW(GetDlgItem(dialog, IDC_RECIPIENT)) == 0) {
        ShowError(LoadResString(IDS_SPECIFY_RECIPIENT));
        return;
    }
    // A settings file that cannot be written costs only the remembered address.
    WriteSettingText(ipSetting, AddressBoxText(dialog, IDC_RECIPIENT));
    StartSend();
}

// Closing the connections makes a worker blocked on them fail out and finish; the worker
// that ends switches Send and Stop back. A receive broken off ends with a reset, so its
// sender never takes it for a batch stored whole.
void StopTransfer(HWND dialog) {
    RequestStop();
    SetDlgItemTextW(dialog, IDC_STATUS, LoadResString(IDS_CANCELED).c_str());
}

// Every peer that hears the request answers with its address.
void RequestAddresses() { SendDiscovery("request"); }

void ShowAbout(HWND dialog) {
    MessageBoxW(dialog, PELICAN_PROGRAM_NAME L"\nVersion " PELICAN_PROGRAM_VERSION L"\n\nby Larkspur", L"About", MB_OK);
}

// Until the banner thread has the ad, the banner shows nothing and a tap does nothing.
void OpenBannerLink() {
    if (Advertisiment* advert = appState.advert.load()) advert->openLink();
}
