// What the layer's own files share about failing calls: the test's fault hook, the
// table of system calls (as sys), the mapping of errno to the handheld's error numbers,
// the adapter tree's root, and the unattended-mode hook.
// Only files of the layer include this.
#pragma once

#include <atomic>
#include <string>

#include "platform/internal_syscalls.h"
#include "platform/testing.h"
#include "platform/windef.h"

namespace platform_internal {

extern std::atomic<bool> faultHookInstalled;
int AskFaultHook(platform_testing::PlatformCall call);

// 0 when the call may go ahead, else the errno with which it must fail. Without a hook
// this is one relaxed load: it sits on every send, receive, read and write.
inline int InjectedFault(platform_testing::PlatformCall call) {
    if (!faultHookInstalled.load(std::memory_order_relaxed)) return 0;
    return AskFaultHook(call);
}

// errno as GetLastError reports it (ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ...).
DWORD SystemErrorOf(int error);

// Tells the test's unattended-mode hook, if one is installed, of a change just made.
void UnattendedModeChanged(bool on);

// The root of the adapter tree, /sys/class/net unless a test moved it.
std::string NetClassRoot();

}  // namespace platform_internal

// Every system call of the layer's files goes through the table: sys.send(...).
using platform_internal::sys;
