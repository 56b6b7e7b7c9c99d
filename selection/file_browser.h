// The file browser (template 109): one directory of the file system at a time; the
// marked entries are added to the selection on "Ok".
#pragma once

#include <string>

#include "platform/windef.h"

INT_PTR BrowserDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Adds the entries of browsePath to the dialog's (empty) list box: folders first, marked
// with a leading "/", then files, each group case-insensitively by name, hidden entries
// last and only while they are shown; each file's size after a tab. Shows browsePath on
// the path line and enables Up everywhere but at the root.
void FillBrowserList(HWND dialog);
// Cuts browsePath back to its parent directory; the root stays the root, and a path
// that names a file becomes that file's directory.
void BrowseUp();
// true when the directory (ending with "/") can be listed and holds at least one entry.
bool DirectoryHasEntries(const std::wstring& directory);
