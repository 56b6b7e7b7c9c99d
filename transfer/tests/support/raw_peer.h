// A peer of the transfer port over the system's own sockets, for what the layer's socket
// calls cannot do or must not be trusted to show: a listener that answers no connect, a
// close with a reset, and exactly what reaches the other side (a reset or an orderly
// close) and how far the system has sent. Plain descriptors, not SOCKETs: kept apart
// from the layer's socket names, which the system's headers would clash with.
#pragma once

#include <cstdint>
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

// A connection to 127.0.0.1 at port; -1 when nothing listens there.
int RawConnect(uint16_t port);
// false when a send failed; errno then says why (ECONNRESET or EPIPE for a reset).
bool RawSend(int fd, const std::string& bytes);
// Ends the sending side (a FIN), as a sender does after its last byte.
void RawEndSending(int fd);
// How the connection ended, reading (and dropping) whatever comes first: 0 for an
// orderly close, else the errno of the receive (ECONNRESET for a reset, EAGAIN when
// nothing came within 20 s).
int RawEndSeen(int fd);
// Waits (at most 10 s) until the other side's system has taken every byte sent.
void RawAwaitSent(int fd);
void RawClose(int fd);

}  // namespace transfer_test
