// The main window as the engine's face: what the sender, the receiver and discovery show
// goes into the main dialog's controls, and what they need comes from its boxes, exactly
// as the window has always shown and read them. Worker threads' calls reach the controls
// through the layer, on the user-interface thread, in the order they were made.
#pragma once

#include <string>

#include "core/face.h"
#include "platform/winuser.h"

// The main window's face; the program sets it before any worker starts.
Face* MainWindowFace();

// The text of an address box (the recipient or the own address) of window, at most
// ADDRESS_MAX_CHARACTERS characters, as the program reads every one of them.
std::wstring AddressBoxText(HWND window, int id);
