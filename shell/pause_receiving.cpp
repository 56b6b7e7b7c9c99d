// Pausing and resuming receiving from the main menu.
#include "shell/main_dialog.h"

void TogglePauseReceiving(HWND) {}
