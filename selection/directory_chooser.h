#pragma once
#include "platform/windef.h"
INT_PTR DirectoryChooserProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
