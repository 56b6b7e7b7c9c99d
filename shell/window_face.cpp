// The main window as the engine's face.
#include "shell/window_face.h"

#include <algorithm>
#include <mutex>

#include "core/app_state.h"
#include "core/download_folder.h"
#include "core/history_store.h"
#include "core/progress_figures.h"
#include "core/reason_texts.h"
#include "core/settings.h"
#include "core/text_helpers.h"
#include "core/user_messages.h"
#include "discovery/discovery.h"
#include "platform/aygshell.h"
#include "platform/commctrl.h"
#include "platform/winbase.h"
#include "resources/resource_ids.h"
#include "selection/analysis.h"
#include "shell/batch_notification.h"
#include "shell/main_dialog.h"
#include "transfer/receiver.h"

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
    // Posted, as every text a worker sets.
    void ShowOwnAddress(const std::string& address) override {
        SetDlgItemTextW(MainWindow(), IDC_OWN_IP, Widen(address).c_str());
    }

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

    // The line under the bar, and the percent in the title of a dialog that covers the
    // main window; redrawn at most every PROGRESS_REDRAW_MS, the first time at once.
    void ShowProgress(const TransferProgress& progress) override {
        DWORD now = GetTickCount();
        {
            std::lock_guard<std::mutex> held(progressLock_);
            if (progressDrawn_ && DWORD(now - lastDraw_) < PROGRESS_REDRAW_MS) return;
            progressDrawn_ = true;
            lastDraw_ = now;
        }
        SetDlgItemTextW(MainWindow(), IDC_PROGRESS_LINE, ProgressLineWords(progress, now).c_str());
        TitleCoveringDialog(FiguresAt(progress, now).percent);
    }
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

    // A received batch goes into the history, on the receiver's thread: the file is
    // small, and the user-interface thread never waits for it; and it (or its refusal)
    // is told on the desktop too. A batch that made no connection ends in the "Error!"
    // box: its text, and under it why in words. Once the box is dismissed, the status
    // line and the bar are back at rest, unless a receive has taken them meanwhile.
    // Every other end has shown its status line already.
    void BatchEnded(const BatchReport& report) override {
        EndProgress();
        if (!report.sent) AddToHistory(report);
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

    // Handed over without waiting: the peer book's next change waits for this call.
    void PeersChanged(const std::vector<PeerEntry>& peers) override { HandPeersToWindow(MainWindow(), peers); }

private:
    // What the receiver's listener left in the status line: running, or that it could
    // not start.
    static bool IsRestingStatus(const std::wstring& text) {
        return text == LoadResString(IDS_SERVER_RUNNING) || text == LoadResString(IDS_CANNOT_START_SERVER);
    }

    // The status line when nothing runs: the service's note in a window that only
    // sends, that receiving is paused, else what the listener last showed (empty before
    // it showed anything).
    std::wstring RestingStatus() {
        if (appState.sendOnly) return LoadResString(IDS_RECEIVING_BY_SERVICE);
        if (ReceivingPaused()) return LoadResString(IDS_RECEIVING_PAUSED);
        std::lock_guard<std::mutex> held(lock_);
        return restingStatus_;
    }

    // The covering dialog's own title with the percent after it. The title is read each
    // time: one that its dialog changed meanwhile becomes the title the percent follows.
    // No lock is held across a window call: a worker's call waits for the
    // user-interface thread.
    void TitleCoveringDialog(int percent) {
        HWND covering = appState.coveringDialog.load();
        if (covering == nullptr || !IsWindow(covering)) return;
        WCHAR text[TITLE_MAX_CHARACTERS + 1] = {};
        int length = GetWindowTextW(covering, text, TITLE_MAX_CHARACTERS + 1);
        std::wstring current(text, size_t(std::max(length, 0)));
        std::wstring own = current;
        {
            std::lock_guard<std::mutex> held(progressLock_);
            if (covering == titled_ && current == titleShown_) own = titleOwn_;
        }
        std::wstring shown = FormatText(LoadResString(IDS_TITLE_WITH_PERCENT).c_str(), own.c_str(), percent);
        SetWindowTextW(covering, shown.c_str());
        std::lock_guard<std::mutex> held(progressLock_);
        titled_ = covering;
        titleOwn_ = own;
        titleShown_ = shown;
    }

    // The batch's end: the line under the bar empty, the covering dialog's title its own
    // again (unless the dialog has gone or retitled itself), and the next batch's first
    // progress drawn at once.
    void EndProgress() {
        HWND titled = nullptr;
        std::wstring own, shown;
        {
            std::lock_guard<std::mutex> held(progressLock_);
            progressDrawn_ = false;
            std::swap(titled, titled_);
            own = titleOwn_;
            shown = titleShown_;
        }
        SetDlgItemTextW(MainWindow(), IDC_PROGRESS_LINE, L"");
        if (titled == nullptr || !IsWindow(titled)) return;
        WCHAR text[TITLE_MAX_CHARACTERS + 1] = {};
        int length = GetWindowTextW(titled, text, TITLE_MAX_CHARACTERS + 1);
        if (std::wstring(text, size_t(std::max(length, 0))) == shown) SetWindowTextW(titled, own.c_str());
    }

    // A dialog title longer than this is not followed by the percent in full.
    static constexpr int TITLE_MAX_CHARACTERS = 200;

    std::mutex lock_;
    std::wstring restingStatus_;  // guarded by lock_

    std::mutex progressLock_;
    bool progressDrawn_ = false;  // guarded by progressLock_, as the four below
    DWORD lastDraw_ = 0;
    HWND titled_ = nullptr;    // the covering dialog that shows the percent
    std::wstring titleOwn_;    // its own title
    std::wstring titleShown_;  // what it was given
};

WindowFace windowFace;

}  // namespace

Face* MainWindowFace() { return &windowFace; }

std::wstring ProgressLineWords(const TransferProgress& progress, DWORD now) {
    ProgressFigures figures = FiguresAt(progress, now);
    long long done = progress.filesDone;
    long long total = progress.filesTotal;
    std::wstring line =
        total < 0    ? (done == 1 ? FormatText(LoadResString(IDS_PROGRESS_ONE_FILE).c_str(), figures.percent)
                                  : FormatText(LoadResString(IDS_PROGRESS_FILES).c_str(), figures.percent, done))
        : total == 1 ? FormatText(LoadResString(IDS_PROGRESS_FILE_OF_ONE).c_str(), figures.percent, done)
                     : FormatText(LoadResString(IDS_PROGRESS_FILES_OF).c_str(), figures.percent, done, total);
    std::wstring left = TimeLeftWords(figures.secondsLeft);
    if (left.empty()) return line;
    return FormatText(LoadResString(IDS_PROGRESS_TIME_LEFT).c_str(), line.c_str(), left.c_str());
}

std::wstring AddressBoxText(HWND window, int id) {
    WCHAR text[ADDRESS_MAX_CHARACTERS + 1] = {};
    UINT length = GetDlgItemTextW(window, id, text, ADDRESS_MAX_CHARACTERS + 1);
    return std::wstring(text, length);
}
