// What the banner's files share.
#pragma once

#include <mutex>

#include "platform/windef.h"

// Guards appState.dialogRect, which only banner threads touch: the program starts one,
// but tests start one for each main dialog they open, and these may overlap.
extern std::mutex dialogRectLock;

// The dialog's area on the screen. On the handheld the dialog's window is exactly the
// area that holds its controls; here the window also has a frame and the menu bar, so
// the banner is laid out in the client area, which is that same area. An empty
// rectangle for a dialog that is gone.
RECT DialogArea(HWND dialog);
