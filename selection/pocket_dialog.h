// What the three selection dialogs share: the handheld shell's set-up of a full-screen
// dialog with its menu bar, and the limits and refusal of paths that would not fit.
#pragma once

#include <cstddef>
#include <string>

#include "platform/windef.h"

// A directory path (the browser's current directory, a store path) is kept with its
// terminator in 260 wide characters, as "LastFile" and "Directory" hold it.
constexpr size_t MAX_DIRECTORY_CHARS = MAX_PATH - 1;
// A selection entry is at most 260 bytes of UTF-8.
constexpr size_t MAX_SELECTION_BYTES = MAX_PATH;

// Lets the shell make the dialog full-screen with a Done button, gives it the menu bar
// of that definition and takes the Back key over (it then only sends WM_HOTKEY).
// false when the shell refuses the set-up; when it refuses the menu bar, also after
// telling the user and destroying the dialog.
bool SetUpPocketDialog(HWND dialog, UINT menuBarId);

// An "Error!" box owned by the dialog. Unlike ShowError it leaves Send and Stop alone:
// a transfer may be running while these dialogs are open.
void ShowDialogError(HWND dialog, const std::wstring& text);
