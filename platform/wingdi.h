// Device contexts: the screen's size and the text metrics of a window's font.
//
// A device context here stands for the screen (GetDC with no window) or for one window;
// it draws nothing, it only answers questions about sizes. Like every call on windows,
// these may be made from any thread.
#pragma once

#include "platform/winuser.h"

DECLARE_PLATFORM_HANDLE(HDC);

// Null for a window that does not exist. Each one is given back with ReleaseDC.
HDC GetDC(HWND window);
// 1 when the context was released, 0 for one that is unknown or released already.
int ReleaseDC(HWND window, HDC context);

#define HORZRES 8
#define VERTRES 10
// With no device context, or with any: HORZRES and VERTRES are the primary screen's
// width and height in pixels; any other index gives 0.
int GetDeviceCaps(HDC context, int index);

// The metrics of the font that the context's window shows (a dialog's font, or a
// control's own); FALSE for the screen's context, which shows no font.
BOOL GetTextMetricsW(HDC context, TEXTMETRICW* metrics);
