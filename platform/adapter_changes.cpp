// The watch on the adapter list (WatchAdapterChanges) over an rtnetlink socket that
// hears the system's link and IPv4 address groups.
#include <linux/netlink.h>
#include <linux/rtnetlink.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "platform/internal_faults.h"
#include "platform/internal_handles.h"
#include "platform/iphlpapi.h"
#include "platform/winbase.h"

using platform_internal::HANDLE_ADAPTER_WATCH;
using platform_internal::HandleRecord;

namespace {

// Room for one read of the socket: a message of the link group with all its attributes
// takes a few kilobytes, and a read takes whole messages only.
constexpr size_t READ_BYTES = 16384;

int Fail(int error) {
    SetLastError(platform_internal::SystemErrorOf(error));
    return -1;
}

// Takes every message that waits on the socket, without looking into them: what changed
// is read from the list itself. An overflow (ENOBUFS) means changes were lost, which is
// a change as well; the socket goes on after it.
void TakeWaitingMessages(int fd) {
    char bytes[READ_BYTES];
    for (;;) {
        ssize_t got = sys.recv(fd, bytes, sizeof bytes, MSG_DONTWAIT);
        if (got >= 0 || errno == EINTR || errno == ENOBUFS) continue;
        return;  // EAGAIN: all taken
    }
}

}  // namespace

HANDLE WatchAdapterChanges() {
    int fd = sys.socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (fd < 0) {
        Fail(errno);
        return nullptr;
    }
    // From here the record owns the descriptor, and closes it on every way out.
    auto record = std::make_shared<HandleRecord>(HANDLE_ADAPTER_WATCH, fd);
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR;
    if (sys.bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        Fail(errno);
        return nullptr;
    }
    return platform_internal::NewHandle(std::move(record));
}

// The record is held for the length of the wait, so a CloseHandle meanwhile releases the
// socket only once the wait has reached its limit.
int WaitForAdapterChange(HANDLE watch, DWORD milliseconds) {
    std::shared_ptr<HandleRecord> record = platform_internal::RecordOf(watch, HANDLE_ADAPTER_WATCH);
    if (record == nullptr) return -1;
    const DWORD start = GetTickCount();
    for (;;) {
        DWORD waited = GetTickCount() - start;
        int left = waited >= milliseconds ? 0 : static_cast<int>(std::min<DWORD>(milliseconds - waited, 1 << 30));
        pollfd waiting{record->fd, POLLIN, 0};
        int ready = sys.poll(&waiting, 1, left);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return Fail(errno);
        if (ready == 0) return 0;
        // An overflow shows as an error on the socket, which the first receive takes.
        if ((waiting.revents & (POLLIN | POLLERR)) == 0) return Fail(EBADF);
        TakeWaitingMessages(record->fd);
        return 1;
    }
}
