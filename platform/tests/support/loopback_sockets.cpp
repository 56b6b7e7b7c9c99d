/*
 * Makes loopback connections on a single thread: the kernel completes a connect while the
 * listener's queue has room, so the accept can come after it. Listen hands out the port that
 * ConnectTo then needs, and a failed step shows as INVALID_SOCKET in the result.
 */
#include "platform/tests/support/loopback_sockets.h"

namespace platform_test {

sockaddr_in Loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = inet_addr("127.0.0.1");
    address.sin_port = htons(port);
    return address;
}

sockaddr* AsAddress(sockaddr_in& address) { return reinterpret_cast<sockaddr*>(&address); }

SOCKET Listen(uint16_t& port, int backlog) {
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = Loopback(0);
    int length = sizeof address;
    // Port 0 leaves the choice to bind; getsockname then overwrites address with the real port, so
    // it has to come after.
    if (bind(listener, AsAddress(address), sizeof address) != 0 || listen(listener, backlog) != 0 ||
        getsockname(listener, AsAddress(address), &length) != 0) {
        closesocket(listener);
        return INVALID_SOCKET;
    }
    port = ntohs(address.sin_port);
    return listener;
}

int ConnectTo(SOCKET s, uint16_t port) {
    sockaddr_in address = Loopback(port);
    return connect(s, AsAddress(address), sizeof address);
}

Pair Connected() {
    Pair pair;
    uint16_t port = 0;
    SOCKET listener = Listen(port);
    if (listener == INVALID_SOCKET) return pair;
    pair.client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (ConnectTo(pair.client, port) == 0) pair.server = accept(listener, nullptr, nullptr);
    // An accepted connection outlives its listener, so the caller has only the pair to close.
    closesocket(listener);
    return pair;
}

FullListener ListenFull() {
    FullListener full;
    full.listener = Listen(full.port, 0);
    if (full.listener == INVALID_SOCKET) return full;
    SOCKET queued = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // Nothing accepts this connection, so it holds its place until CloseFull.
    if (ConnectTo(queued, full.port) == 0)
        full.queued = queued;
    else
        closesocket(queued);
    return full;
}

void CloseFull(FullListener& full) {
    if (full.queued != INVALID_SOCKET) closesocket(full.queued);
    if (full.listener != INVALID_SOCKET) closesocket(full.listener);
    // Resets both sockets to INVALID_SOCKET, so a second call closes nothing.
    full = FullListener();
}

}  // namespace platform_test
