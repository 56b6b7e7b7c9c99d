// The selection dialog (template 102): the chosen paths as a list with icon, name, size
// and directory; Delete takes marked rows out, Add opens the file browser.
#pragma once

#include <cstdint>
#include <string>

#include "platform/windef.h"

INT_PTR SelectionDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Rebuilds the rows of the selection dialog's list from the selection.
void FillSelectionList(HWND dialog);
// Rebuilds the rows of every open selection dialog, for paths that joined the selection
// while one is open (a drop, a second start's paths).
void RefillOpenSelectionLists();
// "0 B" for 0 and less, else the size in the largest unit it reaches, e.g. "1.09 KB".
std::wstring FormatSize(int64_t size);
// The shell's small icon for the path (folder, or the file's kind); the caller destroys it.
HICON GetSmallShellIcon(const std::wstring& path);
