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

// Presses the key in the window as the keyboard does: a dialog's key goes to the control
// that has the dialog's focus (the dialog itself when none has), and what that control
// leaves alone goes on to the dialog. autoRepeat: as a key held down. false for a window
// that does not exist or a key not among the above.
bool PressKey(HWND window, UINT virtualKey, bool autoRepeat = false);

// Tab pressed steps times in the dialog, and before each press what had the focus: a
// control's id, or the text of a button of the bar (a soft key, Done); an empty text
// for anything else.
std::vector<std::wstring> TabOrder(HWND dialog, int steps);

}  // namespace platform_testing
