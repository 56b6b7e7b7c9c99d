// The raw peer: plain POSIX sockets (raw_peer.h).
#include "transfer/tests/support/raw_peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

namespace transfer_test {

namespace {

sockaddr_in TransferAddress(const char* address) {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(2904);
    inet_pton(AF_INET, address, &at.sin_addr);
    return at;
}

// Whether a connect of ours completed within a while (accepted into the queue).
bool Completed(int fd) {
    pollfd waiting{fd, POLLOUT, 0};
    // A time-out (0) and a failed poll (-1) both count as not completed.
    if (::poll(&waiting, 1, 500) != 1) return false;
    // A socket whose connect failed also polls as writable; only SO_ERROR tells the two apart.
    int error = 0;
    socklen_t size = sizeof error;
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

}  // namespace

RawListener ListenRaw(const char* address, int backlog, int receiveBuffer) {
    RawListener listener;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return listener;
    int reuse = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    // Set on the listener, so that every accepted connection starts with it.
    if (receiveBuffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in at = TransferAddress(address);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(fd, backlog) != 0) {
        ::close(fd);
        return listener;
    }
    // Filled in only once bind and listen have both succeeded, so the earlier returns hand back fd
    // -1.
    listener.fd = fd;
    return listener;
}

bool FillBacklog(RawListener& listener) {
    sockaddr_in at{};
    socklen_t size = sizeof at;
    // The address is read back from the socket, so the connects below go to wherever this listener
    // is bound.
    if (::getsockname(listener.fd, reinterpret_cast<sockaddr*>(&at), &size) != 0) return false;
    // Connections until one is no longer taken into the queue.
    for (int i = 0; i < 64; ++i) {
        // Non-blocking, because the connect that finds the queue full would otherwise hold the
        // test until the system gives up on it.
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return false;
        // Kept before the connect is tried, so that CloseRaw closes it whichever way this function
        // returns.
        listener.waiting.push_back(fd);
        int made = ::connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at);
        if (made != 0 && errno != EINPROGRESS) return false;
        // The connection still pending after 500 ms is the sign that the queue is full. It stays
        // open in waiting with the others.
        if (made != 0 && !Completed(fd)) return true;
    }
    return false;
}

// Leaves the listener empty with fd -1, so a second call closes nothing.
void CloseRaw(RawListener& listener) {
    for (int fd : listener.waiting) ::close(fd);
    listener.waiting.clear();
    if (listener.fd >= 0) ::close(listener.fd);
    listener.fd = -1;
}

int AcceptRaw(const RawListener& listener) {
    int fd;
    do {
        fd = ::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

std::string ReceiveRawUntilEnd(int fd) {
    std::string bytes;
    char piece[65536];
    for (;;) {
        ssize_t got = ::recv(fd, piece, sizeof piece, 0);
        if (got < 0 && errno == EINTR) continue;
        // An error ends the reading just as an orderly close does, with the bytes so far;
        // RawEndSeen is the one that tells them apart.
        if (got <= 0) return bytes;
        bytes.append(piece, size_t(got));
    }
}

void ResetClose(int fd) {
    // Linger on with zero seconds: close drops whatever is unsent and sends a reset instead of a
    // FIN.
    linger now{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    ::close(fd);
}

int RawConnect(uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The test of fd comes first, so connect is never tried on a failed socket.
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    return fd;
}

bool RawSend(int fd, const std::string& bytes) {
    for (size_t done = 0; done < bytes.size();) {
        // MSG_NOSIGNAL turns a broken connection into EPIPE; without it SIGPIPE would end the test
        // program. A short count is carried on from done.
        ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

void RawEndSending(int fd) { ::shutdown(fd, SHUT_WR); }

int RawEndSeen(int fd) {
    // The limit holds for each receive, not for the whole reading, and stays set on the descriptor
    // afterwards.
    timeval wait{20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char bytes[4096];
    ssize_t got;
    while ((got = ::recv(fd, bytes, sizeof bytes, 0)) > 0 || (got < 0 && errno == EINTR)) {
    }
    return got == 0 ? 0 : errno;
}

void RawAwaitSent(int fd) {
    for (int i = 0; i < 2000; ++i) {
        int queued = 0;
        // SIOCOUTQ gives the bytes the other side has not yet acknowledged, so 0 means its system
        // has them, not that its program has read them. A failed ioctl ends the wait too, and the
        // caller is not told which it was.
        if (::ioctl(fd, SIOCOUTQ, &queued) != 0 || queued == 0) return;
        ::usleep(5000);
    }
}

void RawClose(int fd) { ::close(fd); }

}  // namespace transfer_test
