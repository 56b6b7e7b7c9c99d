// The system calls the layer makes, in one table that tests can bend (faults.cpp).
// The layer's files never call read, write, send, accept ... of the system directly:
// they call sys.read, sys.write, sys.send, sys.accept4, which go to the system's own
// call unless a test replaced the entry, so a test can make the n-th send return a
// short count, a read fail with EINTR, or an accept block until its socket is shut
// down, and so reach every branch of the loops that handle those.
// Only files of the layer include this.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>

#include <atomic>

namespace platform_internal {

// One entry: the call the layer makes now, and the system's own. Calling an entry is
// one relaxed load and an indirect call; a test's replacement may run on any thread.
template <typename Signature>
class SystemCall;

template <typename Result, typename... Arguments>
class SystemCall<Result(Arguments...)> {
public:
    typedef Result (*Function)(Arguments...);
    // Not explicit: the table's definition lists bare functions.
    constexpr SystemCall(Function real) : current_(real), real_(real) {}
    SystemCall(const SystemCall&) = delete;
    SystemCall& operator=(const SystemCall&) = delete;

    Result operator()(Arguments... arguments) const { return current_.load(std::memory_order_relaxed)(arguments...); }
    Function Real() const { return real_; }
    // Null puts the system's own call back.
    void Replace(Function replacement) {
        current_.store(replacement != nullptr ? replacement : real_, std::memory_order_relaxed);
    }

private:
    std::atomic<Function> current_;
    const Function real_;
};

// Only the calls the layer makes. open's mode is always passed.
struct SystemCalls {
    SystemCall<int(const char*, int, mode_t)> open;
    SystemCall<ssize_t(int, void*, size_t)> read;
    SystemCall<ssize_t(int, const void*, size_t)> write;
    SystemCall<ssize_t(int, const void*, size_t, off_t)> pwrite;
    SystemCall<int(int, off_t)> ftruncate;
    SystemCall<int(int, struct stat*)> fstat;
    SystemCall<int(const char*, mode_t)> mkdir;
    SystemCall<int(int)> close;
    SystemCall<int(int, int, int)> socket;
    SystemCall<int(int, const sockaddr*, socklen_t)> bind;
    SystemCall<int(int, int)> listen;
    SystemCall<int(int, sockaddr*, socklen_t*, int)> accept4;
    SystemCall<int(int, const sockaddr*, socklen_t)> connect;
    SystemCall<int(pollfd*, nfds_t, int)> poll;
    SystemCall<ssize_t(int, const void*, size_t, int)> send;
    SystemCall<ssize_t(int, void*, size_t, int)> recv;
    SystemCall<ssize_t(int, const void*, size_t, int, const sockaddr*, socklen_t)> sendto;
    SystemCall<ssize_t(int, void*, size_t, int, sockaddr*, socklen_t*)> recvfrom;
    SystemCall<int(int, int)> shutdown;
    // Storing's names and room, and the options of descriptors and sockets: no test bends
    // them yet, but they are the system's like the rest.
    SystemCall<int(const char*, const char*)> rename;
    SystemCall<int(const char*)> unlink;
    SystemCall<int(const char*, struct statvfs*)> statvfs;
    SystemCall<int(int, mode_t)> fchmod;
    SystemCall<int(int, int, int)> fcntl;
    SystemCall<int(int, int, int, const void*, socklen_t)> setsockopt;
    SystemCall<int(int, unsigned long, int*)> ioctl;
};

extern SystemCalls sys;

}  // namespace platform_internal
