// The main dialog as the banner sees it: made from the program's own template, with its
// menu bar, and recorded as the window worker threads address.
#pragma once

#include <QRect>

#include "platform/winuser.h"

// Opens the dialog (modeless), records it in appState.mainWindow and forgets the dialog
// rectangle that earlier requests took.
HWND OpenBannerDialog();

// A control's place inside the dialog's client area, in pixels, as the toolkit shows it.
QRect PlaceOf(HWND dialog, int id);
bool Shown(HWND dialog, int id);
// The client area's size.
QRect ClientArea(HWND dialog);
