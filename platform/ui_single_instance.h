// The single-instance part of the window half, inside: the main window answers other
// instances' FindWindowW over a local socket named by its caption, and a second start
// reaches the first through it (raise, WM_COPYDATA).
#pragma once

#include <string>

#include "platform/ui_internal.h"

namespace ui {

// Starts answering FindWindowW of other instances for this main window.
void StartInstanceServer(Window& dialog, const std::wstring& caption);
std::string InstanceServerName(const std::wstring& caption);
void RaiseWindow(Window& dialog);
// A handle standing for another instance's main window with that caption, or null.
HWND FindOtherInstance(const std::wstring& caption);
// Asks the other instance to raise its window; returns without waiting for it.
BOOL RaiseOtherInstance(const Window& remote);
// Hands WM_COPYDATA's bytes to the other instance's window and waits a while for its
// handler's result (0 without one).
LRESULT CopyDataToOtherInstance(const Window& remote, const COPYDATASTRUCT& data);

}  // namespace ui
