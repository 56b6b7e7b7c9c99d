// The program's entry function. The layer's main() sets up the toolkit and the locale,
// calls WinMain with the program's resource table as its instance, and ends the
// process with its result without waiting for worker threads.
#pragma once

#include "platform/windef.h"

int WinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int showCommand);

// The program's resource table, defined by the program.
extern const ResourceTable programResources;

// The command line's entry (command/): a command's exit status, or RUN_WINDOW_PROGRAM
// when the arguments are for the window program, which then runs with the same ones.
constexpr int RUN_WINDOW_PROGRAM = -1;
int CommandMain(int argc, char** argv);
