/*
 * Keeps repeats out of appState.selection by comparing normalised keys in a set. Each join builds
 * that set from the whole selection; JoinWithKeys then extends the set, one counter and the
 * selection together, so the three stay in step. DistinctPaths applies the same keys to a list of
 * its own and leaves appState alone.
 */
#include "core/selection_join.h"

#include <set>

#include "core/app_state.h"
#include "core/path_helpers.h"

std::string SelectionKeyOf(const std::string& path) {
    if (path.empty() || path.front() != '/') return path;
    return ChosenPathFrom(path, std::string());
}

namespace {

std::set<std::string> SelectionKeys() {
    std::set<std::string> keys;
    for (const std::string& chosen : appState.selection) keys.insert(SelectionKeyOf(chosen));
    return keys;
}

// keys: those of the selection, kept up to date.
bool JoinWithKeys(const std::string& path, std::set<std::string>& keys) {
    std::string key = SelectionKeyOf(path);
    // The insertion is also the test. A path repeated within one call is caught too, since its
    // first occurrence left its key here.
    if (!keys.insert(key).second) return false;
    if (IsDirectory(key))
        ++appState.selectedFolders;
    else
        ++appState.selectedFiles;
    // The move comes last because IsDirectory still reads key; the set holds its own copy.
    appState.selection.push_back(std::move(key));
    return true;
}

}  // namespace

bool JoinToSelection(const std::string& path) {
    std::set<std::string> keys = SelectionKeys();
    return JoinWithKeys(path, keys);
}

// The selection's keys are made once, so joining many paths (a large drop) stays quick.
size_t JoinPathsToSelection(const std::vector<std::string>& paths) {
    std::set<std::string> keys = SelectionKeys();
    size_t joined = 0;
    for (const std::string& path : paths) joined += JoinWithKeys(path, keys) ? 1 : 0;
    return joined;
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
