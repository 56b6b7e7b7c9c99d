// The analysis: turns the chosen paths into a send list (every file, every folder met
// on the way, the byte total) on a thread of its own, behind the "Wait..." dialog.
//
// Each analysis fills a list of its own that only its thread writes. A cancelled walk
// that has not yet noticed the cancel goes on into that list, which nobody reads, and
// stops at its next test of its own cancel flag, whatever the next batch does with
// stopRequested.
#include "selection/analysis.h"

#include <atomic>
#include <optional>

#include "core/app_state.h"
#include "core/path_helpers.h"
#include "core/text_helpers.h"
#include "core/user_messages.h"
#include "platform/commctrl.h"
#include "platform/winbase.h"
#include "resources/resource_ids.h"

namespace {

constexpr size_t PROGRESS_RANGE_MAX = 65535;  // the bar's range is 16 bits

struct Analysis {
    std::optional<std::vector<std::string>> paths;  // none: the selection, copied as the dialog opens
    std::shared_ptr<SendList> list = std::make_shared<SendList>();
    std::atomic<bool> cancelled{false};
};

struct AnalysisStart {
    std::shared_ptr<Analysis> analysis;
    HWND dialog;
};

// The analysis whose dialog is open; one at a time (user-interface thread only).
std::shared_ptr<Analysis> openAnalysis;

bool Stopped(const Analysis& analysis) { return analysis.cancelled.load() || appState.stopRequested.load(); }

// Paths longer than the program's limit are left out: no field may hold them.
bool FitsPathLimit(const std::string& path) {
    return path.size() <= MAX_PATH_CHARS || Widen(path).size() <= MAX_PATH_CHARS;
}

void AddBytes(SendList& list, int64_t bytes) {
    // Sizes are added with wrap-around; -1 (no size) lowers the total by one.
    list.totalBytes = int64_t(uint64_t(list.totalBytes) + uint64_t(bytes));
}

void CollectFolder(Analysis& analysis, const std::string& root, std::string relative) {
    if (relative.empty() || relative.back() != '/') relative += '/';
    SendList& list = *analysis.list;
    // Recorded before the listing, so a folder that is empty or cannot be listed is
    // still recreated on the other side.
    list.directories.push_back(relative);
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(Widen(root + relative + "*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        if (Stopped(analysis)) break;
        std::string name = Narrow(data.cFileName);
        if (name == "." || name == "..") continue;
        std::string localPath = root + relative + name;
        if (!FitsPathLimit(localPath)) continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // Depth first: a subfolder's whole contents before the entries after it.
            CollectFolder(analysis, root, relative + name + "/");
        } else {
            // The listing's size is the file's size as FileSizeOf would read it.
            int64_t size = int64_t((uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
            list.files.push_back(FileEntry{std::move(localPath), name, relative});
            AddBytes(list, size);
        }
    } while (FindNextFileW(find, &data));
    FindClose(find);
}

void AnalysePath(Analysis& analysis, const std::string& path) {
    if (IsDirectory(path)) {
        // /media/card/Photos: walked from /media/card/, its entries under Photos/.
        CollectFolder(analysis, DirectoryOf(path), FileNameOf(path));
    } else {
        // A file, or a path whose attributes cannot be read (then its size is -1 and
        // the sender leaves it out).
        analysis.list->files.push_back(FileEntry{path, FileNameOf(path), "/"});
        AddBytes(*analysis.list, FileSizeOf(path));
    }
}

DWORD AnalysisThread(LPVOID parameter) {
    std::unique_ptr<AnalysisStart> start(static_cast<AnalysisStart*>(parameter));
    Analysis& analysis = *start->analysis;
    const std::vector<std::string>& paths = *analysis.paths;
    HWND bar = GetDlgItem(start->dialog, IDC_ANALYSIS_PROGRESS);
    size_t range = std::min(paths.size(), PROGRESS_RANGE_MAX);
    SendMessageW(bar, PBM_SETRANGE, 0, MAKELPARAM(0, range));
    size_t shown = 0;
    for (size_t i = 0; i < paths.size() && !Stopped(analysis); ++i) {
        AnalysePath(analysis, paths[i]);
        size_t position = paths.size() > PROGRESS_RANGE_MAX ? i * PROGRESS_RANGE_MAX / paths.size() : i;
        if (position != shown) {
            shown = position;
            SendMessageW(bar, PBM_SETPOS, WPARAM(position), 0);
        }
    }
    // Also after a cancel: the dialog may have ended already, and ending it again does
    // nothing.
    EndDialog(start->dialog, 0);
    return 0;
}

void StartAnalysis(HWND dialog, LPARAM parameter) {
    SetDlgItemTextW(dialog, IDC_ANALYSIS_MESSAGE, LoadResString(IDS_ANALYZING).c_str());
    SetDlgItemTextW(dialog, IDCANCEL, LoadResString(IDS_CANCEL).c_str());
    auto* given = reinterpret_cast<std::shared_ptr<Analysis>*>(parameter);
    if (given == nullptr) return;
    openAnalysis = *given;
    if (!openAnalysis->paths) openAnalysis->paths = appState.selection;
    auto* start = new AnalysisStart{openAnalysis, dialog};
    HANDLE thread = CreateThread(nullptr, 0, AnalysisThread, start, 0, nullptr);
    if (thread == nullptr) {
        delete start;
        EndDialog(dialog, 0);
        return;
    }
    CloseHandle(thread);
}

void CancelAnalysis(HWND dialog) {
    if (openAnalysis) openAnalysis->cancelled.store(true);
    appState.stopRequested.store(true);
    EndDialog(dialog, 0);
}

}  // namespace

namespace {

std::shared_ptr<SendList> RunAnalysisDialog(HWND owner, std::shared_ptr<Analysis> analysis) {
    HRSRC resource = FindResourceW(appState.instance, MAKEINTRESOURCEW(IDD_ANALYSIS), RT_DIALOG);
    auto* dialogTemplate = static_cast<const DLGTEMPLATE*>(LoadResource(appState.instance, resource));
    if (dialogTemplate == nullptr) return nullptr;
    DialogBoxIndirectParamW(appState.instance, dialogTemplate, owner, AnalysisDialogProc,
                            reinterpret_cast<LPARAM>(&analysis));
    if (analysis->cancelled.load() || appState.stopRequested.load()) return nullptr;
    return analysis->list;
}

}  // namespace

std::shared_ptr<SendList> RunAnalysis(HWND owner, std::vector<std::string> paths) {
    auto analysis = std::make_shared<Analysis>();
    analysis->paths = std::move(paths);
    return RunAnalysisDialog(owner, std::move(analysis));
}

std::shared_ptr<SendList> RunAnalysis(HWND owner) { return RunAnalysisDialog(owner, std::make_shared<Analysis>()); }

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
