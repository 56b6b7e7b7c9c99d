// The received batches' window.
#include "shell/main_dialog.h"

void ShowHistory(HWND) {}
