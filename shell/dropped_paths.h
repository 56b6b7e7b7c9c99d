// Files and folders dropped on the main window (or on a dialog open over it) join the
// selection as a second start's paths do (shell/start_paths.h): made whole, each path
// once, those gone or too long refused; a running batch keeps what it took at Send.
#pragma once

#include "platform/shellapi.h"
#include "platform/windef.h"

// The main window's WM_DROPFILES: reads the drop's uri-list (core/uri_list.h), joins its
// local paths to the selection and releases the drop. What was refused (not local,
// malformed, gone, too long, a list past its cap) is one line in the status line. The
// selection line is the caller's to redraw.
void OnDroppedFiles(HWND dialog, HDROP drop);
