#include "core/selection_join.h"

#include <algorithm>
#include <set>

#include "core/app_state.h"
#include "core/path_helpers.h"

std::string SelectionKeyOf(const std::string& path) {
    if (path.empty() || path.front() != '/') return path;
    return ChosenPathFrom(path, std::string());
}

bool JoinToSelection(const std::string& path) {
    std::string key = SelectionKeyOf(path);
    for (const std::string& chosen : appState.selection)
        if (SelectionKeyOf(chosen) == key) return false;
    appState.selection.push_back(key);
    if (IsDirectory(key))
        ++appState.selectedFolders;
    else
        ++appState.selectedFiles;
    return true;
}

size_t JoinPathsToSelection(const std::vector<std::string>& paths) {
    return size_t(std::count_if(paths.begin(), paths.end(), JoinToSelection));
}

std::vector<std::string> DistinctPaths(const std::vector<std::string>& paths) {
    std::vector<std::string> distinct;
    std::set<std::string> seen;
    for (const std::string& path : paths) {
        std::string key = SelectionKeyOf(path);
        if (seen.insert(key).second) distinct.push_back(std::move(key));
    }
    return distinct;
}
