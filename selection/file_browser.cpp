// Placeholder: replaced by the real code.
#include "selection/file_browser.h"

INT_PTR BrowserDialogProc(HWND, UINT, WPARAM, LPARAM) { return 0; }
