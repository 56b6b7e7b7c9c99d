// The test's hook on unattended mode: how a watcher learns that a transfer has ended
// without polling the program for it.
#include <memory>
#include <mutex>

#include "platform/internal_faults.h"

namespace {

std::mutex hookLock;
std::shared_ptr<platform_testing::UnattendedModeHook> currentHook;

}  // namespace

namespace platform_internal {

void UnattendedModeChanged(bool on) {
    std::shared_ptr<platform_testing::UnattendedModeHook> hook;
    {
        std::lock_guard<std::mutex> guard(hookLock);
        hook = currentHook;
    }
    // Outside the lock, so the hook may make platform calls of its own.
    if (hook && *hook) (*hook)(on);
}

}  // namespace platform_internal

namespace platform_testing {

void SetUnattendedModeHook(UnattendedModeHook hook) {
    std::lock_guard<std::mutex> guard(hookLock);
    if (hook)
        currentHook = std::make_shared<UnattendedModeHook>(std::move(hook));
    else
        currentHook.reset();
}

}  // namespace platform_testing
