// The analysis: turns the selection into a send list behind the "Wait..." dialog.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/send_list.h"
#include "platform/winuser.h"

// Runs the "Wait..." dialog over owner while a thread of its own analyses the selection.
// Returns the complete send list, or null when the user cancelled (stopRequested set).
// Each analysis fills a list of its own, so a cancelled one that is still walking never
// touches the next one's.
std::shared_ptr<SendList> RunAnalysis(HWND owner);
// The same over the given paths, for a caller that took its copy of the selection on
// the user-interface thread (the one-argument form copies it there as the dialog opens).
//
// A file or folder whose path is longer than the program's limit cannot be sent: it is
// left out of the list (its size still counts in the total), one "Error!" box owned by
// owner names such paths, and whole, when given, is set to false. Links are followed,
// but a folder already being walked (reached again through a link to itself or to a
// folder above it) is not entered again.
std::shared_ptr<SendList> RunAnalysis(HWND owner, std::vector<std::string> paths, bool* whole = nullptr);

// How many analyses still hold their walk or their list. A cancelled one lets go of
// everything as soon as its thread has noticed the cancel.
int AnalysesInMemory();

INT_PTR AnalysisDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
