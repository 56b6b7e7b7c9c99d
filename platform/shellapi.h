// Files dropped on a window from a file manager, the desktop's way: a dialog that called
// DragAcceptFiles(dialog, TRUE) gets WM_DROPFILES, wParam an HDROP, for each drop of
// files and folders on it, and releases the HDROP with DragFinish.
//
// A drop is taken only when it carries a "text/uri-list", and only as a copy: the
// source is never told the items moved. A dialog that does not accept files hands a
// drop on it to the nearest dialog up its owners that does, so that files dropped on a
// modal dialog opened over the main window (which covers it) still reach the main
// window. The handler gets the list's bytes as the source gave them (DragQueryUriList)
// and reads the paths itself. User-interface thread: WM_DROPFILES is delivered there,
// while the drop is being taken.
#pragma once

#include "platform/windef.h"

#define WM_DROPFILES 0x0233  // wParam: HDROP, valid until DragFinish

DECLARE_PLATFORM_HANDLE(HDROP);

// accept TRUE: drops on the dialog (or on a dialog it owns) are delivered to it; FALSE:
// no longer. A window that is not a dialog changes nothing.
void DragAcceptFiles(HWND dialog, BOOL accept);
// Ours: the bytes of the drop's "text/uri-list", copied into buffer (size bytes, no
// terminator added) as far as they fit. Returns the list's whole length, whatever
// buffer holds: called with a null buffer it tells the size to make one. 0 for an HDROP
// that is gone.
UINT DragQueryUriList(HDROP drop, char* buffer, UINT size);
// Releases the drop; its HDROP is not valid afterwards.
void DragFinish(HDROP drop);
