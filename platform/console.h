// The command line's terminal and its end signals: what a program without a window
// needs of the system. Callable from any thread.
#pragma once

#include <string>

#include "platform/windef.h"

// Whether standard error is a terminal (progress is then redrawn in place).
bool StandardErrorIsTerminal();
// The terminal's width in columns; 80 when it cannot be told.
int TerminalColumns();

// Writes the whole text (UTF-8) to standard output or standard error; false when the
// stream is gone (a closed descriptor, a full disk). Short writes and interrupted calls
// are carried on in one place. A pipe whose reader has gone raises SIGPIPE, as for any
// command: it is not ignored, since an ignored SIGPIPE would pass to the window program
// and what that starts.
bool WriteStandardOutput(const std::string& utf8);
bool WriteStandardError(const std::string& utf8);

// The signals that end a command: SIGTERM, SIGINT and SIGHUP. CatchEndSignals takes
// them through a descriptor (the handler only writes the signal's number); a signal
// the process was started with as ignored (nohup) stays ignored, and none is ever
// blocked. false when they cannot be taken (they then end the process as by default).
constexpr int END_SIGNAL_HANGUP = 1;
constexpr int END_SIGNAL_INTERRUPT = 2;
constexpr int END_SIGNAL_TERMINATE = 15;
bool CatchEndSignals();
// Waits up to milliseconds (INFINITE: for ever) for an end signal; its number, or 0
// when none came in that time (or when CatchEndSignals failed). Each signal is returned
// once; a signal that came before the wait is returned at once.
int AwaitEndSignal(DWORD milliseconds);
// Makes the current (or the next) AwaitEndSignal return 0 at once: for a thread whose
// work ended while another waits for the signals.
void WakeEndSignalWait();

// Who receives for this user: a window and the `receive` service never both listen on
// the transfer port. ClaimReceiverRole claims the role for the life of the process (as
// the service when service is set), or tells who holds it already.
enum ReceiverRole { RECEIVER_ROLE_CLAIMED, RECEIVER_ROLE_WINDOW, RECEIVER_ROLE_SERVICE };
// Another descriptor of the same process is refused as another process is. A holder
// that has just taken the role and not yet written it is waited for briefly.
ReceiverRole ClaimReceiverRole(bool service);

// This process's id (what a signal is sent to).
int CurrentProcessId();
