// What tests need of the layer to drive a control by its keys as a user does.
// The program itself never calls these.
#pragma once

#include "platform/windef.h"

namespace platform_testing {

// Presses and releases the key (VK_BACK, VK_DELETE, VK_UP, VK_DOWN, VK_RETURN) in the
// control, with Alt held when alt is true, as the keyboard does when the control has
// the focus. Call on the user-interface thread.
void PressKey(HWND control, UINT virtualKey, bool alt = false);

// Whether the control is its window's focus: the one that takes the keys whenever its
// window is active.
bool HasFocusInItsWindow(HWND control);

}  // namespace platform_testing
