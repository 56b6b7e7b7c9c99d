// Paths given to the window program: on its own command line they are selected before
// the main dialog shows; a second start hands its paths to the running instance, whose
// main window joins them to its selection and comes forward.
#pragma once

#include <string>
#include <vector>

#include "core/start_message.h"
#include "platform/winuser.h"

// WM_COPYDATA's dwData for a StartMessage, so that other copied data is never read as one.
constexpr UINT_PTR START_MESSAGE_COPYDATA = 0x50435331;

// The paths among the program's arguments: every one but those starting with "--" (the
// layer's own options, such as --verbose).
std::vector<std::string> StartPathsFrom(const std::vector<std::string>& arguments);
// Hands the paths, the working folder and the activation token to the running
// instance's main window; false when it did not take them.
bool ForwardStartPaths(HWND running, const StartMessage& message);
// Joins the message's paths to the selection, each made absolute with its working
// folder: a path already selected is not added again, and one that does not exist or
// whose path is too long for the selection is refused. Returns the line that names the
// refused paths (empty when none was). An open selection dialog shows them at once;
// the main window's selection line is the caller's to redraw.
// User-interface thread only: a running batch took its own copy of the selection at
// Send and never sees these.
std::wstring SelectStartPaths(const StartMessage& message);
// The main window's WM_COPYDATA: a second start's message joins the selection, the
// refused paths are named in the status line, and the window comes forward with the
// token. TRUE when the data was such a message.
INT_PTR OnStartMessage(HWND dialog, const COPYDATASTRUCT* data);
