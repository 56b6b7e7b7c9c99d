// The receiver: listens on TCP port 2904 and stores incoming streams under the store path.
#pragma once

#include "platform/winsock.h"

// The window's receiver: opens the listener (its steps in the status line, a failure in
// a box), then accepts as AcceptThread does. While receiving is paused it opens nothing
// and only says so in the status line.
DWORD ListenThread(LPVOID unused);

// Pausing the window's receiver (its menu item). A pause closes the window's listening
// socket, so that a connection to the transfer port is refused at once (a reset to its
// first packet) instead of waiting or taking bytes, also a peer's address stream; a
// stream accepted before goes on to its end, and discovery keeps answering (its answers
// go out). A resume only clears the flag: the caller starts ListenThread again, which
// opens the listener afresh. Callable from any thread; no window call.
void SetReceivingPaused(bool paused);
bool ReceivingPaused();
// The listening socket on TCP port 2904 of every address; INVALID_SOCKET when it cannot
// be had, with *error the system's error number (WSAEADDRINUSE: another program
// listens there).
// failedStep, when given, says which step failed.
enum ListenStep { LISTEN_SOCKET, LISTEN_BIND, LISTEN_LISTEN };
SOCKET OpenListener(int* error, ListenStep* failedStep = nullptr);
// Accepts on listener (a SOCKET) until it is closed, each connection on a thread of its
// own running ReceiveConnection.
DWORD AcceptThread(LPVOID listener);

// For the program's end (Exit, or a signal that ends it like Exit): breaks off the
// stream being stored (its sender sees a reset) and turns new ones away, then waits up
// to a second (transferTuning.exitStoringMs) for the owner of storing to cut the file
// in progress to what was written and move it aside as NAME.pelican-part. Returns at
// once when nothing is being stored. Called once, as the last step of the receiver.
void FinishStoringOnExit();

// How long an accepted connection may take to send its opening header, in milliseconds
// (5 seconds). For tests; takes effect for connections accepted afterwards. What a
// running stream must move is a tuning figure (transfer/tuning.h).
void SetOpeningHeaderTimeout(DWORD milliseconds);
