// SIGTERM, SIGINT and SIGHUP taken through a self-pipe: the window's end on a signal
// (ui_signals.cpp) and the command line's (AwaitEndSignal) share it. Only files of the
// layer include this.
#pragma once

namespace platform_internal {

// Takes the end signals once per process and returns the pipe's read end (non-blocking,
// close-on-exec), or -1 when the pipe cannot be made. The handler only writes the
// signal's number into the pipe. A signal the process was started with as ignored
// stays ignored; none is ever blocked.
int EndSignalPipe();
// The next signal number waiting in the pipe, or 0 when none is.
int ReadEndSignal(int pipe);
// Not a signal: the byte WakeEndSignalWait writes, so that a wait on the pipe returns.
constexpr int END_SIGNAL_WAKE = 255;
void WriteWake();

}  // namespace platform_internal
