// A peer over the system's own sockets (raw_peer.h).
#include "transfer/tests/support/raw_peer.h"

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

namespace transfer_test {

int RawConnect(uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    return fd;
}

bool RawSend(int fd, const std::string& bytes) {
    for (size_t done = 0; done < bytes.size();) {
        ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

void RawEndSending(int fd) { ::shutdown(fd, SHUT_WR); }

int RawEndSeen(int fd) {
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
        if (::ioctl(fd, SIOCOUTQ, &queued) != 0 || queued == 0) return;
        ::usleep(5000);
    }
}

void RawClose(int fd) { ::close(fd); }

}  // namespace transfer_test
