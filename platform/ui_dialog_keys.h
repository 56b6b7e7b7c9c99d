// The keys a dialog answers itself, whichever of its controls has the focus (those the
// control leaves alone reach the dialog): Escape and F10.
#pragma once

#include "platform/ui_internal.h"

namespace ui {

// Acts on a key that reached the dialog; false when the key is not one of the dialog's.
//  - Escape in a dialog that has an owner is its Cancel: the handler gets WM_COMMAND
//    IDCANCEL (BN_CLICKED), the command its own Cancel key and the window's close button
//    send, so Escape loses or keeps exactly what Cancel does. In a dialog without owner
//    (the program's main window) Escape stays the handheld's Back key: WM_HOTKEY once the
//    menu bar took the key over, nothing otherwise.
//  - F10 drops down the menu of the menu bar's first key that has one (OpenMenuKey).
bool DialogKeyPressed(HWND dialog, int key);

// Drops the drop-down of the dialog's first shown and enabled soft key that has one
// down, above that key; false when it has none (ui_menus.cpp).
bool OpenMenuKey(Window& dialog);

}  // namespace ui
