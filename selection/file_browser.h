#pragma once
#include "platform/windef.h"
INT_PTR BrowserDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
