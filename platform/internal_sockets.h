// What the layer's socket files share. Only files of the layer include this.
#pragma once

#include <functional>

#include "platform/winsock.h"

namespace platform_internal {

// Runs call with the descriptor of s, held open for the length of the call as every
// socket call holds it (a close from another thread shuts it down, which ends a blocked
// call, and closes it only once the call has left). call returns 0 or more on success,
// or minus an errno, which becomes WSAGetLastError's number; a number that names no
// open socket fails with WSAEBADF without calling.
int WithSocketDescriptor(winsock::SOCKET s, const std::function<int(int fd)>& call);

}  // namespace platform_internal
