// The receiver's role: one lock file per user in the runtime directory, beside the
// window's single-instance socket. The holder keeps an exclusive flock on it for the
// life of the process and writes "window" or "service" into it; the lock goes with the
// process, however it ends, so no stale file ever blocks a later start. The service
// takes no part in the window's single-instance name, so a window started while the
// service runs is refused the role, not raised as if it were the service.
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "platform/console.h"
#include "platform/internal_runtime_directory.h"
#include "platform/internal_syscalls.h"

namespace {

constexpr const char* WINDOW_ROLE = "window";
constexpr const char* SERVICE_ROLE = "service";
// A holder writes its role just after it takes the lock: a reader that comes in between
// reads nothing yet and looks again, up to this many times, 10 ms apart.
constexpr int EMPTY_READS = 100;

std::string RoleFilePath() {
    // Not "pelican-courier-...": that prefix is the single-instance socket's.
    return platform_internal::RuntimeDirectory() + "/pelican-receiver-" + std::to_string(getuid()) + ".lock";
}

std::string ReadRole(int fd) {
    char text[16];
    ssize_t count;
    do count = pread(fd, text, sizeof text, 0);
    while (count < 0 && errno == EINTR);
    return count > 0 ? std::string(text, size_t(count)) : std::string();
}

ReceiverRole HolderRole(int fd) {
    for (int i = 0; i < EMPTY_READS; ++i) {
        std::string role = ReadRole(fd);
        if (role == SERVICE_ROLE) return RECEIVER_ROLE_SERVICE;
        if (!role.empty()) return RECEIVER_ROLE_WINDOW;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return RECEIVER_ROLE_WINDOW;  // a holder that never said: the older kind, a window
}

}  // namespace

ReceiverRole ClaimReceiverRole(bool service) {
    int fd = platform_internal::sys.open(RoleFilePath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // Without a runtime directory to hold the lock nobody can be told apart: receive.
    if (fd < 0) return RECEIVER_ROLE_CLAIMED;
    int locked;
    do locked = flock(fd, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        ReceiverRole holder = errno == EWOULDBLOCK ? HolderRole(fd) : RECEIVER_ROLE_CLAIMED;
        platform_internal::sys.close(fd);
        return holder;
    }
    const std::string role = service ? SERVICE_ROLE : WINDOW_ROLE;
    if (platform_internal::sys.ftruncate(fd, 0) == 0) platform_internal::sys.pwrite(fd, role.data(), role.size(), 0);
    // The descriptor stays open, and so the lock held, until the process ends.
    return RECEIVER_ROLE_CLAIMED;
}
