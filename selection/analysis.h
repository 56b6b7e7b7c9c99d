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
std::shared_ptr<SendList> RunAnalysis(HWND owner, std::vector<std::string> paths);

INT_PTR AnalysisDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
