// The one place where calls that tests must be able to fail ask whether to fail, and
// the other settings a test can change under the layer.
#include <cerrno>
#include <memory>
#include <mutex>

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
