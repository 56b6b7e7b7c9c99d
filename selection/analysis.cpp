// The analysis: turns the chosen paths into a send list (every file, every folder met
// on the way, the byte total) on a thread of its own, behind the "Wait..." dialog.
//
// Each analysis fills a list of its own that only its threads write. A cancelled walk
// that has not yet noticed the cancel goes on into that list, which nobody reads, and
// stops at its next test of its own cancel flag, whatever the next batch does with
// stopRequested; the list and the walk's records are freed once its threads have
// stopped.
#include "selection/analysis.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <optional>
#include <type_traits>

#include "core/app_state.h"
#include "core/path_helpers.h"
#include "core/selection_join.h"
#include "core/shared_thread.h"
#include "core/text_helpers.h"
#include "core/user_messages.h"
#include "platform/commctrl.h"
#include "platform/winbase.h"
#include "resources/resource_ids.h"
#include "selection/dialog_records.h"
#include "selection/path_walk.h"

namespace {

constexpr size_t PROGRESS_RANGE_MAX = 65535;  // the bar's range is 16 bits
std::atomic<int> analysesInMemory{0};

struct Analysis {
    Analysis() { ++analysesInMemory; }
    ~Analysis() { --analysesInMemory; }
    Analysis(const Analysis&) = delete;
    Analysis& operator=(const Analysis&) = delete;

    std::optional<std::vector<std::string>> paths;  // none: the selection, copied as the dialog opens
    std::shared_ptr<SendList> list = std::make_shared<SendList>();
    // Shared with the walk's threads, which may outlive a cancelled analysis's dialog.
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
    PathWalk found;  // the walk's result, list apart

    // Between the walk's thread, the dialog and the caller of RunAnalysis.
    std::mutex lock;
    std::condition_variable changed;
    HWND dialog = nullptr;  // the "Wait..." dialog, once it is set up
    HWND bar = nullptr;     // its progress bar
    bool dialogGone = false;
    bool walking = false;   // the walk's thread has started
    bool finished = false;  // list, tooLong and tooLongCount are written
};

// The "Wait..." dialog's own state: the analysis it shows, so that Cancel reaches
// that one and no other.
struct AnalysisDialog {
    std::shared_ptr<Analysis> analysis;
};

struct AnalysisStart {
    std::shared_ptr<Analysis> analysis;
};

bool Stopped(const Analysis& analysis) { return analysis.cancelled->load() || appState.stopRequested.load(); }

// The dialog the walk reports to, once it is set up; null when it never was.
HWND AwaitDialog(Analysis& analysis, HWND* bar) {
    std::unique_lock<std::mutex> held(analysis.lock);
    analysis.changed.wait(held, [&] { return analysis.dialog != nullptr || analysis.dialogGone; });
    *bar = analysis.bar;
    return analysis.dialog;
}

// The walk may start before its dialog is up (the paths were given): the first path is
// walked meanwhile, and the bar is set up once the dialog is.
DWORD AnalysisThread(LPVOID parameter) {
    std::unique_ptr<AnalysisStart> start(static_cast<AnalysisStart*>(parameter));
    Analysis& analysis = *start->analysis;
    PathWalk found;
    // A path in the list twice (an older settings file, a forwarded path) is sent once.
    const std::vector<std::string> paths = DistinctPaths(*analysis.paths);
    HWND dialog = nullptr, bar = nullptr;
    size_t range = std::min(paths.size(), PROGRESS_RANGE_MAX);
    size_t shown = 0;
    for (size_t i = 0; i < paths.size() && !Stopped(analysis); ++i) {
        WalkOnePath(found, paths[i], analysis.cancelled);
        if (i == 0) {
            dialog = AwaitDialog(analysis, &bar);
            if (bar != nullptr) SendMessageW(bar, PBM_SETRANGE, 0, MAKELPARAM(0, range));
        }
        size_t position = paths.size() > PROGRESS_RANGE_MAX ? i * PROGRESS_RANGE_MAX / paths.size() : i;
        if (position != shown && bar != nullptr) {
            shown = position;
            SendMessageW(bar, PBM_SETPOS, WPARAM(position), 0);
        }
    }
    if (dialog == nullptr) dialog = AwaitDialog(analysis, &bar);  // no path was walked
    {
        // Read by the caller once the dialog has ended.
        std::lock_guard<std::mutex> held(analysis.lock);
        *analysis.list = std::move(found.list);
        analysis.found.tooLong = std::move(found.tooLong);
        analysis.found.tooLongCount = found.tooLongCount;
        analysis.finished = true;
    }
    analysis.changed.notify_all();
    // Also after a cancel: the dialog may have ended already, and ending it again does
    // nothing.
    if (dialog != nullptr) EndDialog(dialog, 0);
    return 0;
}

// Starts the walk's thread; false when none could start.
bool StartWalk(const std::shared_ptr<Analysis>& analysis) {
    auto* start = new AnalysisStart{analysis};
    {
        std::lock_guard<std::mutex> held(analysis->lock);
        analysis->walking = true;
    }
    HANDLE thread = CreateThread(nullptr, 0, AnalysisThread, start, 0, nullptr);
    if (thread == nullptr) {
        delete start;
        std::lock_guard<std::mutex> held(analysis->lock);
        analysis->walking = false;
        return false;
    }
    CloseHandle(thread);
    return true;
}

void StartAnalysis(HWND dialog, LPARAM parameter) {
    SetDlgItemTextW(dialog, IDC_ANALYSIS_MESSAGE, LoadResString(IDS_ANALYZING).c_str());
    SetDlgItemTextW(dialog, IDCANCEL, LoadResString(IDS_CANCEL).c_str());
    auto* given = reinterpret_cast<std::shared_ptr<Analysis>*>(parameter);
    if (given == nullptr) return;
    std::shared_ptr<Analysis> analysis = *given;
    DialogRecord<AnalysisDialog>(dialog).analysis = analysis;
    HWND bar = GetDlgItem(dialog, IDC_ANALYSIS_PROGRESS);
    bool walking;
    {
        std::lock_guard<std::mutex> held(analysis->lock);
        analysis->dialog = dialog;
        analysis->bar = bar;
        walking = analysis->walking;
    }
    analysis->changed.notify_all();
    if (walking) return;
    if (!analysis->paths) analysis->paths = appState.selection;
    if (!StartWalk(analysis)) EndDialog(dialog, 0);
}

void CancelAnalysis(HWND dialog) {
    if (std::shared_ptr<Analysis>& analysis = DialogRecord<AnalysisDialog>(dialog).analysis) {
        analysis->cancelled->store(true);
    }
    appState.stopRequested.store(true);
    EndDialog(dialog, 0);
}

// One box for the whole batch, naming the first few paths that were left out.
void ReportTooLong(HWND owner, const Analysis& analysis) {
    std::wstring text = TooLongText(analysis.found);
    if (text.empty()) return;
    // Not ShowError: the batch goes on with the rest, and Send stays off meanwhile.
    MessageBoxW(owner, text.c_str(), L"Error!", MB_OK | MB_TOPMOST | MB_ICONERROR);
}

std::shared_ptr<SendList> RunAnalysisDialog(HWND owner, std::shared_ptr<Analysis> analysis, bool* whole) {
    if (whole) *whole = true;
    HRSRC resource = FindResourceW(appState.instance, MAKEINTRESOURCEW(IDD_ANALYSIS), RT_DIALOG);
    auto* dialogTemplate = static_cast<const DLGTEMPLATE*>(LoadResource(appState.instance, resource));
    if (dialogTemplate == nullptr) return nullptr;
    // Given paths are walked while the dialog is being made; the selection only once
    // the dialog is up, on the user-interface thread.
    if (analysis->paths) StartWalk(analysis);
    DialogBoxIndirectParamW(appState.instance, dialogTemplate, owner, AnalysisDialogProc,
                            reinterpret_cast<LPARAM>(&analysis));
    HWND dialog;
    bool walked;
    {
        std::unique_lock<std::mutex> held(analysis->lock);
        analysis->dialogGone = true;
        analysis->changed.notify_all();
        dialog = analysis->dialog;
        // A dialog that ended without its walk (it could not be made, or the toolkit
        // is ending) leaves the walk to finish on its own.
        if (analysis->walking && !analysis->cancelled->load() && !appState.stopRequested.load())
            analysis->changed.wait(held, [&] { return analysis->finished; });
        walked = analysis->finished;
    }
    // The dialog has ended: its record goes, and with it (once a cancelled walk has
    // noticed) everything the walk took.
    if (dialog) ForgetDialogRecord<AnalysisDialog>(dialog);
    if (analysis->cancelled->load() || appState.stopRequested.load()) return nullptr;
    if (!walked) return std::make_shared<SendList>();
    ReportTooLong(owner, *analysis);
    if (whole) *whole = analysis->found.tooLongCount == 0;
    return analysis->list;
}

}  // namespace

std::shared_ptr<SendList> RunAnalysis(HWND owner, std::vector<std::string> paths, bool* whole) {
    auto analysis = std::make_shared<Analysis>();
    analysis->paths = std::move(paths);
    return RunAnalysisDialog(owner, std::move(analysis), whole);
}

std::shared_ptr<SendList> RunAnalysis(HWND owner) {
    return RunAnalysisDialog(owner, std::make_shared<Analysis>(), nullptr);
}

int AnalysesInMemory() { return analysesInMemory.load(); }

INT_PTR AnalysisDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: StartAnalysis(dialog, lParam); break;
        case WM_COMMAND:
            if (HIWORD(wParam) == BN_CLICKED && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
                CancelAnalysis(dialog);
            }
            break;
    }
    return 0;
}
