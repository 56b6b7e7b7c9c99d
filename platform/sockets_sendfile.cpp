// Sending a file's contents with sendfile: the bytes go from the page cache to the
// connection without a copy through the program's memory.
#include <pthread.h>
#include <signal.h>
#include <sys/sendfile.h>

#include <cerrno>

#include "platform/internal_faults.h"
#include "platform/internal_handles.h"
#include "platform/internal_sockets.h"
#include "platform/winsock.h"

namespace {

// The most one sendfile call is asked for (the system moves at most about 2 GiB).
constexpr size_t SENDFILE_CALL_MAX = size_t(1) << 30;

// sendfile has no MSG_NOSIGNAL: while it runs, SIGPIPE is blocked on this thread, and
// one that the call raised is taken off again before the mask is restored, so a peer
// that went away gives an error here as it does in send.
class PipeSignalHeld {
public:
    PipeSignalHeld() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        pendingBefore_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
    }
    ~PipeSignalHeld() {
        if (!pendingBefore_) {
            sigset_t pending;
            sigpending(&pending);
            if (sigismember(&pending, SIGPIPE) == 1) {
                timespec now{0, 0};
                while (sigtimedwait(&pipe_, nullptr, &now) < 0 && errno == EINTR) {}
            }
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    PipeSignalHeld(const PipeSignalHeld&) = delete;
    PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

private:
    sigset_t pipe_;
    sigset_t previous_;
    bool pendingBefore_ = false;
};

}  // namespace

namespace winsock {

BOOL TransmitFileBytes(SOCKET s, HANDLE file, int64_t count) {
    platform_internal::HandleRecord* record = platform_internal::RecordOf(file, platform_internal::HANDLE_FILE);
    return platform_internal::WithSocketDescriptor(
               s,
               [&](int socketFd) -> int {
                   if (record == nullptr || count < 0) return -EINVAL;
                   if (int fault = platform_internal::InjectedFault(platform_testing::CALL_SEND)) return -fault;
                   if (platform_internal::InjectedFault(platform_testing::CALL_READ_FILE)) return -EINVAL;
                   PipeSignalHeld quiet;
                   int64_t left = count;
                   while (left > 0) {
                       size_t ask = left < int64_t(SENDFILE_CALL_MAX) ? size_t(left) : SENDFILE_CALL_MAX;
                       ssize_t sent = ::sendfile(socketFd, record->fd, nullptr, ask);
                       if (sent < 0 && errno == EINTR) continue;
                       // A socket shut down under the call, or a peer that left: the
                       // connection failed. Any other failure is the file's.
                       if (sent < 0)
                           return errno == EPIPE || errno == ECONNRESET || errno == ENOTCONN ? -errno : -EINVAL;
                       if (sent == 0) return -EINVAL;  // the file ended before count bytes
                       left -= sent;
                   }
                   return 0;
               }) == 0
               ? TRUE
               : FALSE;
}

}  // namespace winsock
