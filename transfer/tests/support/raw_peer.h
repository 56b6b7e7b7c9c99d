// A peer of the transfer port from plain system calls, on a loopback address of its own
// (127.0.0.x), for what the layer's socket calls cannot do: a listener that answers no
// connect, and a close with a reset. Descriptors here are the system's, not SOCKETs.
#pragma once

#include <string>
#include <vector>

namespace transfer_test {

struct RawListener {
    int fd = -1;
    std::vector<int> waiting;  // connections of our own that fill its queue
};

// Listens on address, port 2904, with room for backlog connections waiting to be
// accepted, and with a receive buffer of that many bytes for each connection when it is
// not 0 (a small one holds little of a stream that is not read); fd -1 when it cannot.
RawListener ListenRaw(const char* address, int backlog, int receiveBuffer = 0);
// Fills the listener's queue with connections of its own, which it never accepts: the
// system then drops the opening of any further connection, which is answered by no one
// and waits as one to a vanished host does. false when that could not be arranged.
bool FillBacklog(RawListener& listener);
void CloseRaw(RawListener& listener);

// The next connection (blocking); -1 on failure.
int AcceptRaw(const RawListener& listener);
// Every byte until the other side has shut its sending down.
std::string ReceiveRawUntilEnd(int fd);
// Closes with a reset (SO_LINGER 0, no shutdown first), as a receiver that did not store
// the whole batch does.
void ResetClose(int fd);

}  // namespace transfer_test
