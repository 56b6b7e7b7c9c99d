// Placeholder: replaced by the real code.
#include "selection/directory_chooser.h"

INT_PTR DirectoryChooserProc(HWND, UINT, WPARAM, LPARAM) { return 0; }
