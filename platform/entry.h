// The program's entry function. The layer's main() sets up the toolkit and the locale,
// calls WinMain with the program's resource table as its instance, and ends the
// process with its result without waiting for worker threads.
#pragma once

#include "platform/windef.h"

int WinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int showCommand);

// The program's resource table, defined by the program.
extern const ResourceTable programResources;
