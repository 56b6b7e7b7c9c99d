// Placeholder: replaced by the real code.
#include "selection/selection_dialog.h"

INT_PTR SelectionDialogProc(HWND, UINT, WPARAM, LPARAM) { return 0; }
void FillSelectionList() {}
std::wstring FormatSize(int64_t) { return L""; }
