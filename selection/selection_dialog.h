#pragma once
#include <string>
#include "platform/windef.h"
INT_PTR SelectionDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void FillSelectionList();
std::wstring FormatSize(int64_t size);
