// The program's entry functions. The program is two executables behind one command:
//  - pelican-courier, the command line (command_entry.cpp): the locale, the program's
//    string table as the default instance, then CommandMain. No toolkit is started: it
//    links QtCore only and needs no display.
//  - pelican-courier-window, the window program (entry_main.cpp): the toolkit and the
//    locale, then WinMain with the program's resource table as its instance.
// Both end the process with the function's result without waiting for worker threads.
#pragma once

#include <string>
#include <vector>

#include "platform/windef.h"

int WinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int showCommand);

// CommandMain's answer when the command is the window program's (no arguments): the
// layer then replaces the process with the window program, same arguments, same
// environment and same process id, so whoever started the command (and signals it)
// keeps talking to the window.
constexpr int RUN_WINDOW_PROGRAM = -1;
// The command line: argv as main() got it (UTF-8 whatever the locale). Returns the
// process's exit status or RUN_WINDOW_PROGRAM.
int CommandMain(int argc, char** argv);

// The arguments the process was started with, after the program's own name, as their
// bytes are (a path need not be UTF-8): the same in the command and in the window
// program it becomes. Empty for a process whose main() is not the layer's.
const std::vector<std::string>& ProgramArguments();
// The token the launcher gave the process to bring its window forward with
// (XDG_ACTIVATION_TOKEN, else DESKTOP_STARTUP_ID, as the process started); empty
// without one. A second start hands it to the running instance (BringWindowForward).
const std::string& LaunchActivationToken();

// The program's resource table, defined by the program.
extern const ResourceTable programResources;
