// The walk of the chosen paths into a send list, on the calling thread (the window runs
// it behind its "Wait..." dialog, the command line straight).
//
// Links are followed, but a folder already being walked (reached again through a link
// to itself or to a folder above it) is not entered again. A chosen folder's subfolders
// are walked on a few threads of their own; the list is the one a single depth-first
// walk makes.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "core/send_list.h"

// What a walk found, in the walk's order.
struct PathWalk {
    SendList list;
    // Paths left out because they are longer than the program's limit: the first few,
    // and how many there were in all. Their sizes still count in the total (-1 for a
    // folder), so that both sides find the batch short.
    std::vector<std::string> tooLong;
    size_t tooLongCount = 0;
};

// A walk's own cancel flag, shared with the threads it may leave behind; null for none.
// Every walk also stops once appState.stopRequested is set (its list is then partial).
typedef std::shared_ptr<const std::atomic<bool>> WalkCancel;

// Adds what one chosen path holds to walk: a folder with everything below it, or a file.
void WalkOnePath(PathWalk& walk, const std::string& path, const WalkCancel& cancel);
// Walks every path in turn, a path given twice (the same once normalised) once.
PathWalk WalkPaths(const std::vector<std::string>& paths);
// The "Error!" box's text naming the paths left out for their length; empty when none were.
std::wstring TooLongText(const PathWalk& walk);
