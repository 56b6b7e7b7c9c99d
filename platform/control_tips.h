// Ours: a control's tooltip, the short text the desktop shows while the pointer rests on
// the control. The handheld had no pointer to rest; on a desktop a picture button or a
// "..." button says by it what it does.
#pragma once

#include <string>

#include "platform/windef.h"

// Gives the control (or dialog) that tooltip; an empty or null text takes it away.
// FALSE for a window that does not exist.
BOOL SetControlTip(HWND window, LPCWSTR text);

namespace platform_testing {

// The window's tooltip, empty when it has none.
std::wstring ControlTip(HWND window);

}  // namespace platform_testing
