// The handheld's socket calls over POSIX sockets. The program's structures and
// constants share the layout and the numbers of Linux's (sockaddr_in, ip_mreq,
// SOL_SOCKET, SO_REUSEADDR, the multicast options), so most calls pass them through;
// SO_RCVTIMEO and SO_SNDTIMEO are the exceptions (milliseconds there, a timeval here).
//
// winsock.h comes before the system headers: its constants are declared before the
// system's macros of the same names exist. Below, the system's calls are always
// qualified (::send) and the system's macros stand for the system's values.
#include "platform/winsock.h"

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/internal_faults.h"
#include "platform/internal_handles.h"
#include "platform/winbase.h"

using platform_internal::InjectedFault;
using platform_testing::PlatformCall;

namespace {

// The last failure of a socket call on this thread, as a Winsock number.
thread_local int lastSocketError = 0;

int WinsockErrorOf(int error) {
    switch (error) {
        case EINTR: return winsock::WSAEINTR;
        case EBADF: return winsock::WSAEBADF;
        case EACCES:
        case EPERM: return winsock::WSAEACCES;
        case EINVAL: return winsock::WSAEINVAL;
        case EMFILE:
        case ENFILE: return winsock::WSAEMFILE;
        case ENOTSOCK: return winsock::WSAENOTSOCK;
        case EADDRINUSE: return winsock::WSAEADDRINUSE;
        case EADDRNOTAVAIL: return winsock::WSAEADDRNOTAVAIL;
        case ENETDOWN: return winsock::WSAENETDOWN;
        case ENETUNREACH: return winsock::WSAENETUNREACH;
        case ECONNABORTED: return winsock::WSAECONNABORTED;
        case ECONNRESET:
        case EPIPE: return winsock::WSAECONNRESET;
        case ENOTCONN: return winsock::WSAENOTCONN;
        case ESHUTDOWN: return winsock::WSAESHUTDOWN;
        case ETIMEDOUT:
        case EAGAIN: return winsock::WSAETIMEDOUT;  // sockets here block; EAGAIN is SO_RCVTIMEO running out
        case ECONNREFUSED: return winsock::WSAECONNREFUSED;
        case EHOSTUNREACH: return winsock::WSAEHOSTUNREACH;
        default: return 10000 + error;
    }
}

int Fail(int error) {
    lastSocketError = WinsockErrorOf(error);
    return winsock::SOCKET_ERROR;
}

// A fault that the test asked for, recorded like a failure of the call itself.
bool Faulted(PlatformCall call) {
    int fault = InjectedFault(call);
    if (fault == 0) return false;
    lastSocketError = WinsockErrorOf(fault);
    return true;
}

// The program's SOCKET values are numbers that this layer hands out and never reuses,
// each standing for a descriptor. The program closes a socket from one thread to end a
// receive or send that another thread is blocked in, and that other thread may still
// hold the number afterwards: with descriptors as numbers, the system could by then have
// given the same descriptor to the next connection, and the old thread would read or
// write someone else's stream. So a number, once closed, names nothing any more; and its
// descriptor is shut down at once (which ends a blocked call) but closed only when the
// last call inside it has left (see internal_handles.h).
struct SocketRecord {
    explicit SocketRecord(int fd) : fd(fd) {}
    ~SocketRecord() { platform_internal::CloseDescriptor(fd); }
    SocketRecord(const SocketRecord&) = delete;
    SocketRecord& operator=(const SocketRecord&) = delete;
    const int fd;
};
platform_internal::HandleTable<SocketRecord> sockets;

int64_t MonotonicMilliseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// When a connect on fd must have completed: its send timeout from now, or -1 for none.
int64_t ConnectDeadline(int fd) {
    timeval timeout{};
    socklen_t size = sizeof timeout;
    if (::getsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, &size) != 0 ||
        (timeout.tv_sec == 0 && timeout.tv_usec == 0))
        return -1;
    return MonotonicMilliseconds() + int64_t(timeout.tv_sec) * 1000 + timeout.tv_usec / 1000;
}

// A poll timeout that ends at deadline (-1: none).
int MillisecondsUntil(int64_t deadline) {
    if (deadline < 0) return -1;
    int64_t left = deadline - MonotonicMilliseconds();
    return left <= 0 ? 0 : int(left);
}

winsock::SOCKET Register(int fd) { return winsock::SOCKET(sockets.Add(std::make_shared<SocketRecord>(fd))); }

// Holds the socket's record for the length of one call; refuses a number that is closed
// or never was one.
class SocketCall {
public:
    explicit SocketCall(winsock::SOCKET s) : record_(sockets.Find(uintptr_t(s))) {}
    SocketCall(const SocketCall&) = delete;
    SocketCall& operator=(const SocketCall&) = delete;
    // True when the number names no open socket: the call fails without touching any.
    bool Refused() const { return record_ == nullptr; }
    int Fd() const { return record_->fd; }

private:
    std::shared_ptr<SocketRecord> record_;
};

}  // namespace

namespace winsock {

int WSAStartup(WORD version, WSADATA* data) {
    if (data != nullptr) data->wVersion = data->wHighVersion = version;
    return 0;
}

int WSACleanup() { return 0; }

int WSAGetLastError() { return lastSocketError; }

SOCKET socket(int family, int type, int protocol) {
    if (Faulted(platform_testing::CALL_SOCKET)) return INVALID_SOCKET;
    int fd = sys.socket(family, type | SOCK_CLOEXEC, protocol);
    if (fd < 0) return Fail(errno);
    return Register(fd);
}

int bind(SOCKET s, const sockaddr* address, int length) {
    SocketCall call(s);
    if (call.Refused()) return Fail(EBADF);
    if (Faulted(platform_testing::CALL_BIND)) return SOCKET_ERROR;
    if (sys.bind(call.Fd(), reinterpret_cast<const ::sockaddr*>(address), static_cast<socklen_t>(length)) != 0)
        return Fail(errno);
    return 0;
}

int listen(SOCKET s, int backlog) {
    SocketCall call(s);
    if (call.Refused()) return Fail(EBADF);
    if (sys.listen(call.Fd(), backlog) != 0) return Fail(errno);
    return 0;
}

SOCKET accept(SOCKET s, sockaddr* address, int* length) {
    SocketCall call(s);
    if (call.Refused()) {
        Fail(EBADF);
        return INVALID_SOCKET;
    }
    socklen_t size = length != nullptr ? static_cast<socklen_t>(*length) : 0;
    int fd;
    do {
        fd = sys.accept4(call.Fd(), reinterpret_cast<::sockaddr*>(address), length != nullptr ? &size : nullptr,
                         SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        Fail(errno);
        return INVALID_SOCKET;
    }
    if (length != nullptr) *length = static_cast<int>(size);
    return Register(fd);
}

int getsockname(SOCKET s, sockaddr* address, int* length) {
    if (length == nullptr) return Fail(EINVAL);
    SocketCall call(s);
    if (call.Refused()) return Fail(EBADF);
    socklen_t size = static_cast<socklen_t>(*length);
    if (::getsockname(call.Fd(), reinterpret_cast<::sockaddr*>(address), &size) != 0) return Fail(errno);
    *length = static_cast<int>(size);
    return 0;
}

// An interrupted connect goes on in the kernel; calling connect again would fail with
// EALREADY, so the outcome is awaited and read from SO_ERROR instead. A send timeout
// (SO_SNDTIMEO) bounds the connect: the system's connect gives EINPROGRESS when it runs
// out, and the wait after an interruption ends at the same deadline.
int connect(SOCKET s, const sockaddr* address, int length) {
    SocketCall call(s);
    if (call.Refused()) return Fail(EBADF);
    if (Faulted(platform_testing::CALL_CONNECT)) return SOCKET_ERROR;
    const int64_t deadline = ConnectDeadline(call.Fd());
    if (sys.connect(call.Fd(), reinterpret_cast<const ::sockaddr*>(address), static_cast<socklen_t>(length)) == 0)
        return 0;
    if (errno == EINPROGRESS) return Fail(ETIMEDOUT);
    if (errno != EINTR) return Fail(errno);
    for (;;) {
        pollfd waiting{call.Fd(), POLLOUT, 0};
        int ready = sys.poll(&waiting, 1, MillisecondsUntil(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return Fail(errno);
        if (ready == 0) return Fail(ETIMEDOUT);
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(call.Fd(), SOL_SOCKET, SO_ERROR, &error, &size) != 0) return Fail(errno);
        if (error != 0) return Fail(error);
        return 0;
    }
}

// The one place where sends continue short counts and interrupted calls. MSG_NOSIGNAL:
// a peer that went away gives an error here, never SIGPIPE.
int send(SOCKET s, const char* buffer, int length, int flags) {
    SocketCall call(s);
    if (call.Refused()) return Fail(EBADF);
    if (Faulted(platform_testing::CALL_SEND)) return SOCKET_ERROR;
    if (length < 0) return Fail(EINVAL);
    int done = 0;
    while (done < length) {
        ssize_t sent = sys.send(call.Fd(), buffer + done, static_cast<size_t>(length - done), flags | MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0) return Fail(errno);
        done += static_cast<int>(sent);
    }
    return done;
}

int recv(SOCKET s, char* buffer, int length, int flags) {
    SocketCall call(s);
    if (call.Refused()) return Fail(EBADF);
    if (Faulted(platform_testing::CALL_RECV)) return SOCKET_ERROR;
    if (length < 0) return Fail(EINVAL);
    ssize_t got;
    do {
        got = sys.recv(call.Fd(), buffer, static_cast<size_t>(length), flags);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return Fail(errno);
    return static_cast<int>(got);
}

int sendto(SOCKET s, const char* buffer, int length, int flags, const sockaddr* to, int toLength) {
    SocketCall call(s);
    if (call.Refused()) return Fail(EBADF);
    if (Faulted(platform_testing::CALL_SENDTO)) return SOCKET_ERROR;
    if (length < 0) return Fail(EINVAL);
    ssize_t sent;
    do {
        sent = sys.sendto(call.Fd(), buffer, static_cast<size_t>(length), flags | MSG_NOSIGNAL,
                          reinterpret_cast<const ::sockaddr*>(to), static_cast<socklen_t>(toLength));
    } while (sent < 0 && errno == EINTR);
    if (sent < 0) return Fail(errno);
    return static_cast<int>(sent);
}

int recvfrom(SOCKET s, char* buffer, int length, int flags, sockaddr* from, int* fromLength) {
    SocketCall call(s);
    if (call.Refused()) return Fail(EBADF);
    if (length < 0) return Fail(EINVAL);
    socklen_t size = fromLength != nullptr ? static_cast<socklen_t>(*fromLength) : 0;
    ssize_t got;
    do {
        got = sys.recvfrom(call.Fd(), buffer, static_cast<size_t>(length), flags, reinterpret_cast<::sockaddr*>(from),
                           fromLength != nullptr ? &size : nullptr);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return Fail(errno);
    if (fromLength != nullptr) *fromLength = static_cast<int>(size);
    return static_cast<int>(got);
}

// Options are set only as the program asks: no SO_REUSEADDR unless it asks for it.
int setsockopt(SOCKET s, int level, int name, const char* value, int length) {
    SocketCall call(s);
    if (call.Refused()) return Fail(EBADF);
    if (level == SOL_SOCKET && (name == SO_RCVTIMEO || name == SO_SNDTIMEO)) {
        DWORD milliseconds = 0;
        if (value == nullptr || length < static_cast<int>(sizeof milliseconds)) return Fail(EINVAL);
        std::memcpy(&milliseconds, value, sizeof milliseconds);
        timeval timeout{static_cast<time_t>(milliseconds / 1000), static_cast<suseconds_t>(milliseconds % 1000) * 1000};
        if (sys.setsockopt(call.Fd(), SOL_SOCKET, name == SO_RCVTIMEO ? SO_RCVTIMEO : SO_SNDTIMEO, &timeout,
                           sizeof timeout) != 0)
            return Fail(errno);
        return 0;
    }
    if (sys.setsockopt(call.Fd(), level, name, value, static_cast<socklen_t>(length)) != 0) return Fail(errno);
    return 0;
}

int shutdown(SOCKET s, int how) {
    SocketCall call(s);
    if (call.Refused()) return Fail(EBADF);
    if (sys.shutdown(call.Fd(), how) != 0) return Fail(errno);
    return 0;
}

int ioctlsocket(SOCKET s, long command, unsigned long* argument) {
    SocketCall call(s);
    if (call.Refused()) return Fail(EBADF);
    if (command != FIONREAD || argument == nullptr) return Fail(EINVAL);
    int waiting = 0;
    if (sys.ioctl(call.Fd(), FIONREAD, &waiting) != 0) return Fail(errno);
    *argument = static_cast<unsigned long>(waiting);
    return 0;
}

// SIOCOUTQ counts the bytes from the first one not acknowledged to the last one queued.
// A connection that ended keeps its count: 0 when it ended in order (our end of the
// stream was acknowledged), more when it broke (reset, or given up by the system) with
// bytes outstanding, which then never arrive. The state tells the two apart without
// taking the failure that a receive reports.
int PendingSendBytes(SOCKET s) {
    SocketCall call(s);
    if (call.Refused()) return Fail(EBADF);
    int pending = 0;
    if (sys.ioctl(call.Fd(), SIOCOUTQ, &pending) != 0) return Fail(errno);
    if (pending == 0) return 0;
    ::tcp_info info{};
    socklen_t size = sizeof info;
    if (::getsockopt(call.Fd(), IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return Fail(errno);
    if (info.tcpi_state != TCP_CLOSE) return pending;
    // Ended with bytes outstanding: the reset that ended it, when one did, is the
    // socket's pending error (a reset that overtook the acknowledgement of our end of
    // the stream is still the receiver's reset, not a break).
    int error = 0;
    size = sizeof error;
    if (::getsockopt(call.Fd(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error == 0) error = ENOTCONN;
    return Fail(error);
}

int WaitReadable(SOCKET s, DWORD milliseconds) {
    SocketCall call(s);
    if (call.Refused()) return Fail(EBADF);
    const DWORD start = GetTickCount();
    for (;;) {
        DWORD waited = GetTickCount() - start;
        int left = waited >= milliseconds ? 0 : static_cast<int>(std::min<DWORD>(milliseconds - waited, 1 << 30));
        pollfd waiting{call.Fd(), POLLIN | POLLRDHUP, 0};
        int ready = sys.poll(&waiting, 1, left);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return Fail(errno);
        return ready > 0 ? 1 : 0;
    }
}

// Shutting down first wakes a recv, send or accept blocked on the socket in another
// thread (close alone would leave it blocked); that call, when it leaves, closes the
// descriptor (see SocketCall).
int closesocket(SOCKET s) {
    std::shared_ptr<SocketRecord> record = sockets.Remove(uintptr_t(s));
    if (record == nullptr) return Fail(ENOTSOCK);  // closed already, or never open
    sys.shutdown(record->fd, SHUT_RDWR);           // fails harmlessly on a socket that never connected
    if (int error = platform_internal::DropRecord(std::move(record))) return Fail(error);
    return 0;
}

// Shutting down only the receiving side wakes a receive blocked on the socket and sends
// nothing; the close with a linger time of 0, when the last call inside has left, then
// sends the reset.
int AbortSocket(SOCKET s) {
    std::shared_ptr<SocketRecord> record = sockets.Remove(uintptr_t(s));
    if (record == nullptr) return Fail(ENOTSOCK);
    ::linger abortive{1, 0};
    sys.setsockopt(record->fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    sys.shutdown(record->fd, SHUT_RD);
    if (int error = platform_internal::DropRecord(std::move(record))) return Fail(error);
    return 0;
}

// Parenthesised names: the C library may define these as macros.
uint16_t(htons)(uint16_t value) { return ::htons(value); }
uint16_t(ntohs)(uint16_t value) { return ::ntohs(value); }
uint32_t(htonl)(uint32_t value) { return ::htonl(value); }
uint32_t(ntohl)(uint32_t value) { return ::ntohl(value); }

uint32_t inet_addr(const char* text) {
    ::in_addr address;
    if (text == nullptr || ::inet_pton(AF_INET, text, &address) != 1) return INADDR_NONE;
    return address.s_addr;
}

char* inet_ntoa_r(in_addr address, char* out) {
    ::in_addr system;
    system.s_addr = address.s_addr;
    if (::inet_ntop(AF_INET, &system, out, 16) == nullptr) std::strcpy(out, "0.0.0.0");
    return out;
}

int ResolveHostIPv4(const char* name, in_addr* address) {
    if (name == nullptr || *name == '\0' || address == nullptr || Faulted(platform_testing::CALL_RESOLVE)) {
        lastSocketError = WSAHOST_NOT_FOUND;
        return WSAHOST_NOT_FOUND;
    }
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr) {
        lastSocketError = WSAHOST_NOT_FOUND;
        return WSAHOST_NOT_FOUND;
    }
    address->s_addr = reinterpret_cast<const ::sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    ::freeaddrinfo(found);
    return 0;
}

int LookUpHostName(in_addr address, char* name, size_t room) {
    if (name == nullptr || room == 0 || Faulted(platform_testing::CALL_RESOLVE)) {
        lastSocketError = WSAHOST_NOT_FOUND;
        return WSAHOST_NOT_FOUND;
    }
    ::sockaddr_in system;
    std::memset(&system, 0, sizeof system);
    system.sin_family = AF_INET;
    system.sin_addr.s_addr = address.s_addr;
    char found[NI_MAXHOST];
    if (::getnameinfo(reinterpret_cast<const ::sockaddr*>(&system), sizeof system, found, sizeof found, nullptr, 0,
                      NI_NAMEREQD) != 0) {
        name[0] = '\0';
        lastSocketError = WSAHOST_NOT_FOUND;
        return WSAHOST_NOT_FOUND;
    }
    size_t length = std::min(std::strlen(found), room - 1);
    std::memcpy(name, found, length);
    name[length] = '\0';
    return 0;
}

}  // namespace winsock
