// The directory chooser's question for a new folder's name (template 586): an edit box,
// Ok and Cancel. Ok makes the folder; a name that cannot be one, or a folder that could
// not be made, is explained in an "Error!" box and the question stays open.
#pragma once

#include <string>

#include "platform/windef.h"

// Asks for the name of a new folder in parent (a folder path ending with "/") and makes
// it. Returns the name made; empty when the user cancelled.
std::wstring AskNewFolder(HWND owner, const std::wstring& parent);

// Why the name cannot be a new folder's, as a string id (IDS_FOLDER_NAME_EMPTY for an
// empty name, IDS_FOLDER_NAME_BAD for "/" in it, "." or ".."); 0 when it can.
UINT FolderNameProblem(const std::wstring& name);

INT_PTR NewFolderDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
