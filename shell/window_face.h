// The main window as the engine's face: what the sender, the receiver and discovery show
// goes into the main dialog's controls, and what they need comes from its boxes, exactly
// as the window has always shown and read them. Worker threads' calls reach the controls
// through the layer, on the user-interface thread, in the order they were made.
#pragma once

#include <string>

#include "core/face.h"
#include "platform/windef.h"
#include "platform/winuser.h"

// The main window's face; the program sets it before any worker starts.
Face* MainWindowFace();

// What the line under the progress bar shows of a running batch at tick now: percent,
// files done (of how many, where the total is known: the sender's) and the time left
// when it is known, e.g. "42% - 12 of 30 files - 1 min 20 s left" with middle dots for
// the dashes. The rate stays in the status line ("Sending (N kb/sec)").
std::wstring ProgressLineWords(const TransferProgress& progress, DWORD now);

// The text of an address box (the recipient or the own address) of window, at most
// ADDRESS_MAX_CHARACTERS characters, as the program reads every one of them.
std::wstring AddressBoxText(HWND window, int id);
