// The walk of the chosen paths into a send list: every file, every folder met on the
// way, the byte total, in the order the stream sends them.
#include "selection/path_walk.h"

#include <algorithm>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <type_traits>

#include "core/app_state.h"
#include "core/path_helpers.h"
#include "core/selection_join.h"
#include "core/shared_thread.h"
#include "core/text_helpers.h"
#include "platform/winbase.h"

namespace {

// Paths left out for their length named in the error box; the rest are counted.
constexpr size_t TOO_LONG_NAMED_MAX = 10;

bool Stopped(const WalkCancel& cancel) { return (cancel && cancel->load()) || appState.stopRequested.load(); }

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
void LeaveOutTooLong(PathWalk& found, const std::string& path, int64_t size) {
    if (found.tooLong.size() < TOO_LONG_NAMED_MAX) found.tooLong.push_back(path);
    ++found.tooLongCount;
    AddBytes(found.list, size);
}

// Appends what a later part of the walk found, as if one walk had found both.
void Append(PathWalk& found, PathWalk&& part) {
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
bool ListFolder(const WalkCancel& cancel, PathWalk& found, WalkPath& walk, const std::string& root,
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
        if (Stopped(cancel)) break;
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
bool TakeEntry(PathWalk& found, const std::string& root, const std::string& relative, const Listed& entry) {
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
void CollectFolder(const WalkCancel& cancel, PathWalk& found, WalkPath& walk, const std::string& root,
                   const std::string& relative) {
    ListFolder(cancel, found, walk, root, relative, [&](const Listed& entry) {
        if (!TakeEntry(found, root, relative, entry))
            CollectFolder(cancel, found, walk, root, relative + entry.name + "/");
    });
}

// A chosen folder is walked on a few threads: its own listing here, and each of its
// subfolders as a walk of its own, taken by the next free thread. What they found is
// put together in the listing's order, so the send list is the one a single depth-first
// walk makes. A walk's threads are at most the cores the program may run on.
constexpr int WALKERS_MAX = 4;

struct SubfolderWalk {
    std::string relative;
    PathWalk found;
};

struct ChosenFolderWalk {
    WalkCancel cancel;
    std::string root;
    WalkPath above;  // the chosen folder
    // The listing's entries in order: what was taken before the first subfolder, the
    // first subfolder's walk, what was taken between it and the second, and so on.
    std::vector<PathWalk> between;  // one more than subfolders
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
        if (!Stopped(chosen.cancel)) CollectFolder(chosen.cancel, sub.found, walk, chosen.root, sub.relative);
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

void CollectChosenFolder(const WalkCancel& cancel, PathWalk& found, const std::string& root,
                         const std::string& relative) {
    auto chosen = std::make_shared<ChosenFolderWalk>();
    chosen->cancel = cancel;
    chosen->root = root;
    chosen->between.emplace_back();
    WalkPath walk;
    ListFolder(cancel, found, walk, root, relative, [&](const Listed& entry) {
        if (TakeEntry(chosen->between.back(), root, relative, entry)) return;
        chosen->subfolders.push_back(SubfolderWalk{relative + entry.name + "/", PathWalk()});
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
    for (const PathWalk& part : chosen->between) files += part.list.files.size();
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

}  // namespace

void WalkOnePath(PathWalk& found, const std::string& path, const WalkCancel& cancel) {
    if (IsDirectory(path)) {
        // /media/card/Photos: walked from /media/card/, its entries under Photos/.
        std::string relative = FileNameOf(path);
        if (relative.empty() || relative.back() != '/') relative += '/';
        CollectChosenFolder(cancel, found, DirectoryOf(path), relative);
    } else {
        // A file, or a path whose attributes cannot be read (then its size is -1 and
        // the sender leaves it out).
        found.list.files.push_back(FileEntry{path, FileNameOf(path), "/"});
        AddBytes(found.list, FileSizeOf(path));
    }
}

PathWalk WalkPaths(const std::vector<std::string>& given) {
    const std::vector<std::string> paths = DistinctPaths(given);
    PathWalk walk;
    for (size_t i = 0; i < paths.size() && !appState.stopRequested.load(); ++i) WalkOnePath(walk, paths[i], nullptr);
    return walk;
}

std::wstring TooLongText(const PathWalk& walk) {
    if (walk.tooLongCount == 0) return std::wstring();
    std::wstring text =
        L"Not sent, because their paths are longer than " + std::to_wstring(MAX_PATH_CHARS) + L" characters:";
    for (const std::string& path : walk.tooLong) text += L"\n" + Widen(path);
    if (walk.tooLongCount > walk.tooLong.size())
        text += L"\n(and " + std::to_wstring(walk.tooLongCount - walk.tooLong.size()) + L" more)";
    return text;
}
