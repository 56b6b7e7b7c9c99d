// Connections on 127.0.0.1 through the layer's own socket calls, for the layer's socket
// tests: a listener at a port the system chose, a connect to it, and a connected pair.
#pragma once

#include <cstdint>

#include "platform/winsock.h"

namespace platform_test {

sockaddr_in Loopback(uint16_t port);
sockaddr* AsAddress(sockaddr_in& address);

// A socket listening on 127.0.0.1 at a port the system chose, with room for backlog
// connections waiting to be accepted, and that port; INVALID_SOCKET when it cannot. A
// backlog of 0 leaves one place: once a connection waits there, the system drops every
// further opening, as a vanished host does.
SOCKET Listen(uint16_t& port, int backlog = 4);
// connect's own result.
int ConnectTo(SOCKET s, uint16_t port);

struct Pair {
    SOCKET client = INVALID_SOCKET;
    SOCKET server = INVALID_SOCKET;
};
// Both ends of one connection; server INVALID_SOCKET when it could not be made.
Pair Connected();

// A listener whose queue's one place a connection of its own takes: the system drops
// the opening of every further connection, which then waits as one to a vanished host
// does. queued is INVALID_SOCKET when that could not be arranged.
struct FullListener {
    uint16_t port = 0;
    SOCKET listener = INVALID_SOCKET;
    SOCKET queued = INVALID_SOCKET;
};
FullListener ListenFull();
void CloseFull(FullListener& full);

}  // namespace platform_test
