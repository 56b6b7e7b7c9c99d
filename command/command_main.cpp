// The command line's start, until its commands are written: no arguments start the
// window program; anything else is a usage error.
#include "platform/entry.h"

int CommandMain(int argc, char** /*argv*/) { return argc <= 1 ? RUN_WINDOW_PROGRAM : 2; }
