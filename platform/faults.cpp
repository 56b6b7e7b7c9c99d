// The one place where calls that tests must be able to fail ask whether to fail, the
// bends of the system-call table, and the other settings a test can change under the
// layer.
#include <fcntl.h>

#include <cerrno>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/internal_faults.h"

namespace platform_internal {

std::atomic<bool> faultHookInstalled{false};

namespace {

std::mutex hookLock;
std::shared_ptr<platform_testing::FaultHook> currentHook;
std::string netClassRoot = "/sys/class/net";

}  // namespace

int AskFaultHook(platform_testing::PlatformCall call) {
    std::shared_ptr<platform_testing::FaultHook> hook;
    {
        std::lock_guard<std::mutex> guard(hookLock);
        hook = currentHook;
    }
    // The hook runs outside the lock, so it may itself make platform calls.
    return hook && *hook ? (*hook)(call) : 0;
}

DWORD SystemErrorOf(int error) {
    switch (error) {
        case 0: return ERROR_SUCCESS;
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR: return ERROR_ACCESS_DENIED;
        case EEXIST: return ERROR_ALREADY_EXISTS;
        case EBADF: return 6;           // ERROR_INVALID_HANDLE
        case ENOSPC: return 112;        // ERROR_DISK_FULL
        case ENAMETOOLONG: return 206;  // ERROR_FILENAME_EXCED_RANGE
        case EINVAL: return ERROR_INVALID_PARAMETER;
        default: return 31;  // ERROR_GEN_FAILURE
    }
}

std::string NetClassRoot() {
    std::lock_guard<std::mutex> guard(hookLock);
    return netClassRoot;
}

}  // namespace platform_internal

namespace platform_testing {

void SetFaultHook(FaultHook hook) {
    std::lock_guard<std::mutex> guard(platform_internal::hookLock);
    if (hook) {
        platform_internal::currentHook = std::make_shared<FaultHook>(std::move(hook));
        platform_internal::faultHookInstalled.store(true, std::memory_order_relaxed);
    } else {
        platform_internal::currentHook.reset();
        platform_internal::faultHookInstalled.store(false, std::memory_order_relaxed);
    }
}

void SetNetClassRoot(const std::string& root) {
    std::lock_guard<std::mutex> guard(platform_internal::hookLock);
    platform_internal::netClassRoot = root;
}

}  // namespace platform_testing

// The bends: each bent entry of the table points at a wrapper here that asks the
// call's bend what to do with this call, then makes the system's own call or not.
namespace {

using platform_testing::Syscall;
using platform_testing::SyscallBend;

struct BendState {
    std::vector<SyscallBend> bends;  // the later one decides a call both cover
    int calls = 0;                   // calls seen since the first bend
    int bent = 0;                    // of them changed
    int blocked = 0;                 // waiting in BLOCK now
};

std::mutex bendLock;
std::condition_variable bendChanged;
BendState bends[platform_testing::SYSCALL_COUNT];
// Shutdowns seen per descriptor, and releases: a blocked call waits for either count to
// move past what it was when the call came in, so a descriptor number used again later
// is never woken by an older socket's shutdown.
std::map<int, unsigned> shutdowns;
unsigned releases = 0;

// Whether the bend takes the call-th call since the first bend.
bool Covers(const SyscallBend& bend, int call) {
    int index = call - bend.first;
    int period = bend.period > 1 ? bend.period : 1;
    if (index < 0 || index % period != 0) return false;
    return bend.times == 0 || index / period < bend.times;
}

// Counts one call; true, with the bend that decides it, when it is bent.
bool TakeBend(Syscall call, SyscallBend& bend) {
    std::lock_guard<std::mutex> guard(bendLock);
    BendState& state = bends[call];
    if (state.bends.empty()) return false;
    int number = ++state.calls;
    for (auto later = state.bends.rbegin(); later != state.bends.rend(); ++later) {
        if (!Covers(*later, number)) continue;
        ++state.bent;
        bend = *later;
        return true;
    }
    return false;
}

void WaitUntilStopped(Syscall call, int fd) {
    std::unique_lock<std::mutex> held(bendLock);
    unsigned shut = shutdowns[fd];
    unsigned released = releases;
    ++bends[call].blocked;
    bendChanged.wait(held, [&] { return releases != released || shutdowns[fd] != shut; });
    --bends[call].blocked;
}

// Applies the bend that takes this call, if any: true when the call must fail (errno
// set) instead of being made; a short count cuts length, a block waits first.
bool Bent(Syscall call, int fd, size_t* length) {
    SyscallBend bend;
    if (!TakeBend(call, bend)) return false;
    switch (bend.kind) {
        case SyscallBend::SHORT_COUNT:
            if (length != nullptr && *length > bend.count) *length = bend.count;
            return false;
        case SyscallBend::FAIL: break;
        case SyscallBend::BLOCK:
            WaitUntilStopped(call, fd);
            if (bend.error == 0) return false;
            break;
    }
    errno = bend.error;
    return true;
}

int BentOpen(const char* path, int flags, mode_t mode) {
    return Bent(platform_testing::SYSCALL_OPEN, -1, nullptr) ? -1 : sys.open.Real()(path, flags, mode);
}
ssize_t BentRead(int fd, void* buffer, size_t length) {
    return Bent(platform_testing::SYSCALL_READ, fd, &length) ? -1 : sys.read.Real()(fd, buffer, length);
}
ssize_t BentWrite(int fd, const void* buffer, size_t length) {
    return Bent(platform_testing::SYSCALL_WRITE, fd, &length) ? -1 : sys.write.Real()(fd, buffer, length);
}
ssize_t BentPwrite(int fd, const void* buffer, size_t length, off_t offset) {
    return Bent(platform_testing::SYSCALL_PWRITE, fd, &length) ? -1 : sys.pwrite.Real()(fd, buffer, length, offset);
}
int BentAccept(int fd, sockaddr* address, socklen_t* length, int flags) {
    return Bent(platform_testing::SYSCALL_ACCEPT, fd, nullptr) ? -1 : sys.accept4.Real()(fd, address, length, flags);
}
int BentPoll(pollfd* fds, nfds_t count, int timeout) {
    return Bent(platform_testing::SYSCALL_POLL, count > 0 ? fds[0].fd : -1, nullptr)
               ? -1
               : sys.poll.Real()(fds, count, timeout);
}
ssize_t BentSend(int fd, const void* buffer, size_t length, int flags) {
    return Bent(platform_testing::SYSCALL_SEND, fd, &length) ? -1 : sys.send.Real()(fd, buffer, length, flags);
}
ssize_t BentRecv(int fd, void* buffer, size_t length, int flags) {
    return Bent(platform_testing::SYSCALL_RECV, fd, &length) ? -1 : sys.recv.Real()(fd, buffer, length, flags);
}

// A signal that interrupts a connect comes after the connection began: it is started
// without waiting, and goes on in the kernel while the call reports EINTR. One that
// failed at once reports its own error, as it would have before any signal came.
int BentConnect(int fd, const sockaddr* address, socklen_t length) {
    if (!Bent(platform_testing::SYSCALL_CONNECT, fd, nullptr)) return sys.connect.Real()(fd, address, length);
    if (errno != EINTR) return -1;
    int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int result = sys.connect.Real()(fd, address, length);
    int error = errno;
    ::fcntl(fd, F_SETFL, flags);
    errno = result == 0 || error == EINPROGRESS ? EINTR : error;
    return -1;
}

// Shutdowns are watched while any call is bent, to end the calls blocked on them.
int WatchedShutdown(int fd, int how) {
    int result = sys.shutdown.Real()(fd, how);
    int error = errno;
    {
        std::lock_guard<std::mutex> guard(bendLock);
        ++shutdowns[fd];
    }
    bendChanged.notify_all();
    errno = error;
    return result;
}

void Replace(Syscall call, bool bent) {
    switch (call) {
        case platform_testing::SYSCALL_OPEN: sys.open.Replace(bent ? BentOpen : nullptr); break;
        case platform_testing::SYSCALL_READ: sys.read.Replace(bent ? BentRead : nullptr); break;
        case platform_testing::SYSCALL_WRITE: sys.write.Replace(bent ? BentWrite : nullptr); break;
        case platform_testing::SYSCALL_PWRITE: sys.pwrite.Replace(bent ? BentPwrite : nullptr); break;
        case platform_testing::SYSCALL_ACCEPT: sys.accept4.Replace(bent ? BentAccept : nullptr); break;
        case platform_testing::SYSCALL_CONNECT: sys.connect.Replace(bent ? BentConnect : nullptr); break;
        case platform_testing::SYSCALL_POLL: sys.poll.Replace(bent ? BentPoll : nullptr); break;
        case platform_testing::SYSCALL_SEND: sys.send.Replace(bent ? BentSend : nullptr); break;
        case platform_testing::SYSCALL_RECV: sys.recv.Replace(bent ? BentRecv : nullptr); break;
        case platform_testing::SYSCALL_COUNT: break;
    }
}

}  // namespace

namespace platform_testing {

void BendSyscall(Syscall call, const SyscallBend& bend) {
    if (call < 0 || call >= SYSCALL_COUNT) return;
    {
        std::lock_guard<std::mutex> guard(bendLock);
        bends[call].bends.push_back(bend);
    }
    Replace(call, true);
    sys.shutdown.Replace(WatchedShutdown);
}

void StraightenSyscalls() {
    for (int call = 0; call < SYSCALL_COUNT; ++call) Replace(Syscall(call), false);
    {
        std::lock_guard<std::mutex> guard(bendLock);
        for (BendState& state : bends) {
            state.bends.clear();
            state.calls = state.bent = 0;
        }
        ++releases;
    }
    bendChanged.notify_all();
    sys.shutdown.Replace(nullptr);
}

int BentSyscalls(Syscall call) {
    if (call < 0 || call >= SYSCALL_COUNT) return 0;
    std::lock_guard<std::mutex> guard(bendLock);
    return bends[call].bent;
}

int BlockedSyscalls(Syscall call) {
    if (call < 0 || call >= SYSCALL_COUNT) return 0;
    std::lock_guard<std::mutex> guard(bendLock);
    return bends[call].blocked;
}

void ReleaseBlockedSyscalls() {
    {
        std::lock_guard<std::mutex> guard(bendLock);
        ++releases;
    }
    bendChanged.notify_all();
}

}  // namespace platform_testing
