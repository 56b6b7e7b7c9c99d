// Ours, for tests: keys pressed as a user presses them, and the way Tab goes.
#pragma once

#include <string>
#include <vector>

#include "platform/windef.h"

// The virtual keys the tests press.
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_F10 0x79
#define VK_A 0x41

namespace platform_testing {

// How a key is pressed: as a key held down (repeating), with Alt held; or both.
enum KeyPressFlags { KEY_PLAIN = 0, KEY_REPEAT = 1, KEY_ALT = 2 };

// Presses and releases the key in the window as the keyboard does: a dialog's key goes
// to the control that has the dialog's focus (the dialog itself when none has), a
// control's to the control, and what that control leaves alone goes on to its dialog.
// The keys: those above, and VK_BACK, VK_DELETE, VK_UP, VK_DOWN (commctrl.h). false for
// a window that does not exist or a key not among these.
bool PressKey(HWND window, UINT virtualKey, int flags = KEY_PLAIN);

// Whether the control is its window's focus: the one that takes the keys whenever its
// window is active.
bool HasFocusInItsWindow(HWND control);

// Tab pressed steps times in the dialog, and before each press what had the focus: a
// control's id, or the text of a button of the bar (a soft key, Done); an empty text
// for anything else.
std::vector<std::wstring> TabOrder(HWND dialog, int steps);

}  // namespace platform_testing
