// A peer over the system's own sockets, for tests that must see exactly what reaches
// the other side (a reset or an orderly close) and how far the system has sent. Plain
// descriptors; kept apart from the layer's socket names, which the system's headers
// would clash with.
#pragma once

#include <cstdint>
#include <string>

namespace transfer_test {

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
