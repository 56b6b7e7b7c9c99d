// The connections the receiver has accepted that have not yet sent their opening
// header. Connections that never send one must not keep a good sender out: the set
// holds transferTuning.waitingConnectionsMax of them, at most
// transferTuning.waitingPerSource from one source address; a source's next connection
// evicts its own oldest, and when the set is full the oldest connection with no bytes
// waiting to be read makes room. A good sender's header is read as soon as it arrives,
// so its connection is either gone from the set or has bytes waiting.
//
// An evicted connection is shut down (which ends the wait of the thread reading its
// header) and left to that thread to close: a connection is closed only by the thread
// that owns it, after it has left the set.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/winsock.h"

struct WaitingConnection {
    SOCKET socket;
    uint32_t source;  // IPv4 address, network byte order
};

// What makes room for a new connection from source in waiting (oldest first): the
// index of the one to evict, WAITING_ROOM when none need go, WAITING_FULL when none may
// (the set is full and every connection in it has bytes waiting).
constexpr int WAITING_ROOM = -1;
constexpr int WAITING_FULL = -2;
int ChooseEviction(const std::vector<WaitingConnection>& waiting, uint32_t source, int max, int perSource,
                   const std::function<bool(SOCKET)>& hasBytesWaiting);

// Takes a connection just accepted into the set, evicting as above; false when there is
// no room for it (the caller closes it).
bool AdmitWaiting(SOCKET s, uint32_t source);
// Takes the connection out of the set once its opening header arrived or its wait
// ended; false when it had been evicted (it is shut down, and the caller closes it).
bool LeaveWaiting(SOCKET s);
// The connections in the set now (for tests, which wait for it to empty).
int WaitingCount();
