// The selection holds each chosen path once. Paths join it through JoinToSelection,
// whatever route they come by (the file browser, paths given at start or forwarded by a
// second start, paths dropped on the window); two paths are the same when their
// normalised absolute forms (ChosenPathFrom) are equal, so "/a/b", "/a/b/" and
// "/a/./b" are one path.
#pragma once

#include <string>
#include <vector>

// The path as the selection compares it: ChosenPathFrom for an absolute path; a
// relative one (which no route makes) as it stands.
std::string SelectionKeyOf(const std::string& path);

// Adds the absolute path to appState.selection, in its normalised form, and counts it
// in selectedFolders or selectedFiles by what it is now, unless the selection holds the
// same path already. The caller has checked that the path fits a selection entry.
// Returns false when the path was there already (nothing changes then). User-interface
// thread only, as every writer of the selection.
bool JoinToSelection(const std::string& path);

// Every path in turn, as JoinToSelection; returns how many joined.
size_t JoinPathsToSelection(const std::vector<std::string>& paths);

// The paths without repeats, each normalised, the first of each kept in its place: a
// folder that an older settings file or a forwarded path put in the list twice is
// walked, and sent, once.
std::vector<std::string> DistinctPaths(const std::vector<std::string>& paths);
