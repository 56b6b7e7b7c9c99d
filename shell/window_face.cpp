// The main window as the engine's face.
#include "shell/window_face.h"

#include <mutex>

#include "core/app_state.h"
#include "core/download_folder.h"
#include "core/reason_texts.h"
#include "core/settings.h"
#include "core/text_helpers.h"
#include "core/user_messages.h"
#include "discovery/discovery.h"
#include "platform/aygshell.h"
#include "platform/commctrl.h"
#include "resources/resource_ids.h"
#include "selection/analysis.h"
#include "shell/batch_notification.h"

namespace {

// Worker threads address the main dialog through mainWindow, also while a selection
// dialog is open.
HWND MainWindow() { return appState.mainWindow.load(); }

class WindowFace : public Face {
public:
    std::string Recipient() override { return Narrow(AddressBoxText(MainWindow(), IDC_RECIPIENT)); }

    bool RecipientEmpty() override {
        WCHAR text[2];
        return GetDlgItemTextW(MainWindow(), IDC_RECIPIENT, text, 2) == 0;
    }

    void OfferRecipient(const std::string& address, bool replace) override {
        HWND box = GetDlgItem(MainWindow(), IDC_RECIPIENT);
        if (replace || GetWindowTextLengthW(box) == 0) SetWindowTextW(box, Widen(address).c_str());
    }

    std::string StorePath() override {
        WCHAR text[MAX_PATH];
        UINT length = GetDlgItemTextW(MainWindow(), IDC_STORE_PATH, text, MAX_PATH);
        return Narrow(std::wstring(text, length));
    }

    std::string UnchosenStorePath() override { return FirstStartStorePath(); }

    std::string OwnAddress() override { return Narrow(AddressBoxText(MainWindow(), IDC_OWN_IP)); }

    void ShowStatus(const std::wstring& text) override {
        if (IsRestingStatus(text)) {
            std::lock_guard<std::mutex> held(lock_);
            restingStatus_ = text;
        }
        SetDlgItemTextW(MainWindow(), IDC_STATUS, text.c_str());
    }

    void ShowPercent(int percent) override {
        SendMessageW(GetDlgItem(MainWindow(), IDC_PROGRESS), PBM_SETPOS, WPARAM(percent), 0);
    }

    // The window shows the bar and the rate only.
    void ShowProgress(const TransferProgress&) override {}
    void FileDone(bool, const std::string&, int64_t, bool) override {}

    void ShowError(const std::wstring& text) override {
        MessageBoxW(appState.mainDialog.load(), text.c_str(), L"Error!", MB_OK | MB_TOPMOST | MB_ICONERROR);
    }

    void SetSendEnabled(bool enabled) override {
        HWND dialog = MainWindow();
        EnableMenuItem(appState.commandMenu, IDM_SEND, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
        EnableMenuItem(appState.commandMenu, IDM_STOP, MF_BYCOMMAND | (enabled ? MF_GRAYED : MF_ENABLED));
        EnableWindow(GetDlgItem(dialog, IDC_SEND), enabled);
        EnableWindow(GetDlgItem(dialog, IDC_STOP), !enabled);
    }

    std::shared_ptr<SendList> Analyse(std::vector<std::string> paths, bool* whole) override {
        return RunAnalysis(MainWindow(), std::move(paths), whole);
    }

    // A batch that made no connection ends in the "Error!" box: its text, and under it
    // why in words. Once the box is dismissed, the status line and the bar are back at
    // rest, unless a receive has taken them meanwhile. Every other end has shown its
    // status line already. A batch received (or refused) is told on the desktop too.
    void BatchEnded(const BatchReport& report) override {
        NotifyBatchReceived(report);
        if (!report.sent || report.end != BATCH_NOT_CONNECTED || report.text.empty()) return;
        ::ShowError(WithReason(report.text, NotConnectedReason(report, REASON_SENTENCE)));
        if (appState.receiving.load()) return;
        ShowStatus(RestingStatus());
        ShowPercent(0);
    }

    void NotifyPeers() override {
        HWND window = MainWindow();
        if (IsWindow(window)) SendMessageW(window, WM_NOTIFY_PEERS, 0, 0);
    }

private:
    // What the receiver's listener left in the status line: running, or that it could
    // not start.
    static bool IsRestingStatus(const std::wstring& text) {
        return text == LoadResString(IDS_SERVER_RUNNING) || text == LoadResString(IDS_CANNOT_START_SERVER);
    }

    // The status line when nothing runs: the service's note in a window that only
    // sends, else what the listener last showed (empty before it showed anything).
    std::wstring RestingStatus() {
        if (appState.sendOnly) return LoadResString(IDS_RECEIVING_BY_SERVICE);
        std::lock_guard<std::mutex> held(lock_);
        return restingStatus_;
    }

    std::mutex lock_;
    std::wstring restingStatus_;  // guarded by lock_
};

WindowFace windowFace;

}  // namespace

Face* MainWindowFace() { return &windowFace; }

std::wstring AddressBoxText(HWND window, int id) {
    WCHAR text[ADDRESS_MAX_CHARACTERS + 1] = {};
    UINT length = GetDlgItemTextW(window, id, text, ADDRESS_MAX_CHARACTERS + 1);
    return std::wstring(text, length);
}
