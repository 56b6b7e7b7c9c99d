// Between the layer's power counting (power.cpp) and the power module that holds the
// D-Bus call (power_inhibitor.cpp, built as pelican-courier-power.so).
#pragma once

// The module's file name; found as the window program is (internal_program_files.h).
#define POWER_MODULE_FILE "pelican-courier-power.so"
// The one function the module exports.
#define POWER_MODULE_FUNCTION "PelicanTakeSleepInhibitor"

// The inhibitor's descriptor (closing it releases the lock), or -1 when logind cannot
// be reached within timeoutMs.
extern "C" int PelicanTakeSleepInhibitor(int timeoutMs);
typedef int (*TakeSleepInhibitorFunction)(int timeoutMs);
