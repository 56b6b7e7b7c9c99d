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
#include "core/shared_thread.h"
#include "core/text_helpers.h"
#include "core/user_messages.h"
#include "platform/commctrl.h"
#include "platform/winbase.h"
#include "resources/resource_ids.h"
#include "selection/dialog_records.h"

namespace {

constexpr size_t PROGRESS_RANGE_MAX = 65535;  // the bar's range is 16 bits
// Paths left out for their length named in the error box; the rest are counted.
constexpr size_t TOO_LONG_NAMED_MAX = 10;

std::atomic<int> analysesInMemory{0};

// What a walk found, in the walk's order.
struct Found {
    SendList list;
    // Paths left out because they are longer than the program's limit: the first few,
    // and how many there were in all.
    std::vector<std::string> tooLong;
    size_t tooLongCount = 0;
};

struct Analysis {
    Analysis() { ++analysesInMemory; }
    ~Analysis() { --analysesInMemory; }
    Analysis(const Analysis&) = delete;
    Analysis& operator=(const Analysis&) = delete;

    std::optional<std::vector<std::string>> paths;  // none: the selection, copied as the dialog opens
    std::shared_ptr<SendList> list = std::make_shared<SendList>();
    std::atomic<bool> cancelled{false};
    std::vector<std::string> tooLong;
    size_t tooLongCount = 0;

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

bool Stopped(const Analysis& analysis) { return analysis.cancelled.load() || appState.stopRequested.load(); }

// Paths longer than the program's limit are left out: no field may hold them.
bool FitsPathLimit(const std::string& path) {
    return path.size() <= MAX_PATH_CHARS || Widen(path).size() <= MAX_PATH_CHARS;
}

void AddBytes(SendList& list, int64_t bytes) {
    // Sizes are added with wrap-around; -1 (no size) lowers the total by one.
    list.totalBytes = int64_t(uint64_t(list.totalBytes) + uint64_t(bytes));
}

// A path left out for its length is a file not sent: its size still counts in the
// total (-1 for a folder, as for any path without a size), so that both sides find the
// batch short and neither reports it complete.
void LeaveOutTooLong(Found& found, const std::string& path, int64_t size) {
    if (found.tooLong.size() < TOO_LONG_NAMED_MAX) found.tooLong.push_back(path);
    ++found.tooLongCount;
    AddBytes(found.list, size);
}

// Appends what a later part of the walk found, as if one walk had found both.
void Append(Found& found, Found&& part) {
    auto move = [](auto& into, auto& from) {
        if (into.empty() && into.capacity() < from.size()) {
            into = std::move(from);
        } else {
            into.insert(into.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
            std::remove_reference_t<decltype(from)>().swap(from);  // the part's room goes at once
        }
    };
    move(found.list.files, part.list.files);
    move(found.list.directories, part.list.directories);
    AddBytes(found.list, part.list.totalBytes);
    for (std::string& path : part.tooLong)
        if (found.tooLong.size() < TOO_LONG_NAMED_MAX) found.tooLong.push_back(std::move(path));
    found.tooLongCount += part.tooLongCount;
}

// The folders from the chosen one down to the one being listed, by what they are
// rather than by their names: a link back to one of them would make the walk endless.
typedef std::vector<FILE_ID_INFO> WalkPath;

bool OnWalkPath(const WalkPath& walk, const FILE_ID_INFO& folder) {
    for (const FILE_ID_INFO& entered : walk)
        if (entered.VolumeSerialNumber == folder.VolumeSerialNumber && entered.FileId == folder.FileId) return true;
    return false;
}

// One entry of a folder's listing.
struct Listed {
    std::string name;
    bool isFolder;
    int64_t size;  // the listing's size, the file's size as FileSizeOf would read it
};

// Records the folder and calls each for the entries of its listing, in the listing's
// order, until the analysis is stopped. Links are followed, but a folder that is
// already being walked (a link to itself or to a folder above it) is not entered
// again: everything in it is sent once, at its own place. A folder that cannot be
// queried is walked as far as it can be listed. false when the folder was not entered.
template <typename EachEntry>
bool ListFolder(const Analysis& analysis, Found& found, WalkPath& walk, const std::string& root,
                const std::string& relative, EachEntry each) {
    FILE_ID_INFO folder{};
    bool known = GetFileIdA((root + relative).c_str(), &folder) != FALSE;
    if (known && OnWalkPath(walk, folder)) return false;
    // Recorded before the listing, so a folder that is empty or cannot be listed is
    // still recreated on the other side.
    found.list.directories.push_back(relative);
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(Widen(root + relative + "*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return true;
    if (known) walk.push_back(folder);
    do {
        if (Stopped(analysis)) break;
        Listed entry{Narrow(data.cFileName), (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                     int64_t((uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow)};
        if (entry.name == "." || entry.name == "..") continue;
        each(entry);
    } while (FindNextFileW(find, &data));
    if (known) walk.pop_back();
    FindClose(find);
    return true;
}

// Takes an entry that is not walked further: a file, or a path too long to be sent.
// false for a folder that is to be walked.
bool TakeEntry(Found& found, const std::string& root, const std::string& relative, const Listed& entry) {
    std::string localPath = root + relative + entry.name;
    if (!FitsPathLimit(localPath)) {
        LeaveOutTooLong(found, localPath, entry.isFolder ? -1 : entry.size);
        return true;
    }
    if (entry.isFolder) return false;
    found.list.files.push_back(FileEntry{std::move(localPath), entry.name, relative});
    AddBytes(found.list, entry.size);
    return true;
}

// Walks a folder depth first: a subfolder's whole contents before the entries after it.
void CollectFolder(const Analysis& analysis, Found& found, WalkPath& walk, const std::string& root,
                   const std::string& relative) {
    ListFolder(analysis, found, walk, root, relative, [&](const Listed& entry) {
        if (!TakeEntry(found, root, relative, entry))
            CollectFolder(analysis, found, walk, root, relative + entry.name + "/");
    });
}

// A chosen folder is walked on a few threads: its own listing here, and each of its
// subfolders as a walk of its own, taken by the next free thread. What they found is
// put together in the listing's order, so the send list is the one a single depth-first
// walk makes. A walk's threads are at most the cores the program may run on.
constexpr int WALKERS_MAX = 4;

struct SubfolderWalk {
    std::string relative;
    Found found;
};

struct ChosenFolderWalk {
    std::shared_ptr<Analysis> analysis;
    std::string root;
    WalkPath above;  // the chosen folder
    // The listing's entries in order: what was taken before the first subfolder, the
    // first subfolder's walk, what was taken between it and the second, and so on.
    std::vector<Found> between;  // one more than subfolders
    std::vector<SubfolderWalk> subfolders;
    std::mutex lock;
    std::condition_variable changed;
    size_t next = 0;  // the next subfolder a thread takes
    size_t done = 0;
};

// Takes subfolders until none is left.
void WalkSubfolders(ChosenFolderWalk& chosen) {
    std::unique_lock<std::mutex> held(chosen.lock);
    while (chosen.next < chosen.subfolders.size()) {
        SubfolderWalk& sub = chosen.subfolders[chosen.next++];
        held.unlock();
        WalkPath walk = chosen.above;
        // After a cancel the rest are only counted off: nobody reads what they find.
        if (!Stopped(*chosen.analysis)) CollectFolder(*chosen.analysis, sub.found, walk, chosen.root, sub.relative);
        // Held until the parts are put together: no more room than they fill.
        sub.found.list.files.shrink_to_fit();
        held.lock();
        ++chosen.done;
        chosen.changed.notify_all();
    }
}

int WalkerCount(size_t subfolders) {
    int cores = std::clamp(ProcessorCount(), 1, WALKERS_MAX);
    return int(std::min(subfolders, size_t(cores)));
}

void CollectChosenFolder(const std::shared_ptr<Analysis>& analysis, Found& found, const std::string& root,
                         const std::string& relative) {
    auto chosen = std::make_shared<ChosenFolderWalk>();
    chosen->analysis = analysis;
    chosen->root = root;
    chosen->between.emplace_back();
    WalkPath walk;
    ListFolder(*analysis, found, walk, root, relative, [&](const Listed& entry) {
        if (TakeEntry(chosen->between.back(), root, relative, entry)) return;
        chosen->subfolders.push_back(SubfolderWalk{relative + entry.name + "/", Found()});
        chosen->between.emplace_back();
    });
    FILE_ID_INFO folder{};
    if (GetFileIdA((root + relative).c_str(), &folder)) chosen->above.push_back(folder);

    // This thread walks too; the others are started for the rest.
    for (int i = 1; i < WalkerCount(chosen->subfolders.size()); ++i)
        if (!StartSharedThread<WalkSubfolders>(chosen)) break;
    WalkSubfolders(*chosen);
    {
        std::unique_lock<std::mutex> held(chosen->lock);
        chosen->changed.wait(held, [&] { return chosen->done == chosen->subfolders.size(); });
    }
    // Room for all of it at once: the parts and the whole are in memory together only
    // while they are moved, never with the whole grown twice over.
    size_t files = found.list.files.size(), directories = found.list.directories.size();
    for (const Found& part : chosen->between) files += part.list.files.size();
    for (const SubfolderWalk& sub : chosen->subfolders) {
        files += sub.found.list.files.size();
        directories += sub.found.list.directories.size();
    }
    found.list.files.reserve(files);
    found.list.directories.reserve(directories);
    for (size_t i = 0; i < chosen->between.size(); ++i) {
        Append(found, std::move(chosen->between[i]));
        if (i < chosen->subfolders.size()) Append(found, std::move(chosen->subfolders[i].found));
    }
}

void AnalysePath(const std::shared_ptr<Analysis>& analysis, Found& found, const std::string& path) {
    if (IsDirectory(path)) {
        // /media/card/Photos: walked from /media/card/, its entries under Photos/.
        std::string relative = FileNameOf(path);
        if (relative.empty() || relative.back() != '/') relative += '/';
        CollectChosenFolder(analysis, found, DirectoryOf(path), relative);
    } else {
        // A file, or a path whose attributes cannot be read (then its size is -1 and
        // the sender leaves it out).
        found.list.files.push_back(FileEntry{path, FileNameOf(path), "/"});
        AddBytes(found.list, FileSizeOf(path));
    }
}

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
    Found found;
    const std::vector<std::string>& paths = *analysis.paths;
    HWND dialog = nullptr, bar = nullptr;
    size_t range = std::min(paths.size(), PROGRESS_RANGE_MAX);
    size_t shown = 0;
    for (size_t i = 0; i < paths.size() && !Stopped(analysis); ++i) {
        AnalysePath(start->analysis, found, paths[i]);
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
        analysis.tooLong = std::move(found.tooLong);
        analysis.tooLongCount = found.tooLongCount;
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
        analysis->cancelled.store(true);
    }
    appState.stopRequested.store(true);
    EndDialog(dialog, 0);
}

// One box for the whole batch, naming the first few paths that were left out.
void ReportTooLong(HWND owner, const Analysis& analysis) {
    if (analysis.tooLongCount == 0) return;
    std::wstring text =
        L"Not sent, because their paths are longer than " + std::to_wstring(MAX_PATH_CHARS) + L" characters:";
    for (const std::string& path : analysis.tooLong) text += L"\n" + Widen(path);
    if (analysis.tooLongCount > analysis.tooLong.size())
        text += L"\n(and " + std::to_wstring(analysis.tooLongCount - analysis.tooLong.size()) + L" more)";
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
        if (analysis->walking && !analysis->cancelled.load() && !appState.stopRequested.load())
            analysis->changed.wait(held, [&] { return analysis->finished; });
        walked = analysis->finished;
    }
    // The dialog has ended: its record goes, and with it (once a cancelled walk has
    // noticed) everything the walk took.
    if (dialog) ForgetDialogRecord<AnalysisDialog>(dialog);
    if (analysis->cancelled.load() || appState.stopRequested.load()) return nullptr;
    if (!walked) return std::make_shared<SendList>();
    ReportTooLong(owner, *analysis);
    if (whole) *whole = analysis->tooLongCount == 0;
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
