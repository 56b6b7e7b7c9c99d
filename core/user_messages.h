// How every part of the program talks to the user: texts by number, the Send/Stop
// switch and the error box. Callable from any thread.
#pragma once

#include <string>

#include "platform/windef.h"

// The text of that number from the string table, at most 139 characters; empty when
// the table lacks it.
std::wstring LoadResString(UINT id);

// true: Send enabled, Stop disabled; false: the reverse (menu commands and buttons).
void SetSendEnabled(bool sendEnabled);
// Enables Send unless a batch of the sender runs: that batch switches it back itself
// when it ends.
void EnableSendUnlessSending();

// Enables Send (EnableSendUnlessSending), then has the face show text (the window: a
// modal "Error!" box over the main dialog); returns when the user dismissed it.
void ShowError(const std::wstring& text);

// printf-style formatting into a wide text (for the texts with %d and %s).
std::wstring FormatText(const wchar_t* format, ...);
