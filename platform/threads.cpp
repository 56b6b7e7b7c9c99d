// Threads, time, locks, events and the per-thread last error.
#include <atomic>
#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/internal_handles.h"
#include "platform/winbase.h"

namespace {

thread_local DWORD lastError = ERROR_SUCCESS;
std::atomic<DWORD> nextThreadId{1};

}  // namespace

DWORD GetLastError() { return lastError; }
void SetLastError(DWORD code) { lastError = code; }

HANDLE CreateThread(void*, size_t, LPTHREAD_START_ROUTINE routine, LPVOID parameter, DWORD, DWORD* threadId) {
    if (routine == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    try {
        // Detached: nobody joins the program's threads, and the process may end under them.
        std::thread(routine, parameter).detach();
    } catch (const std::system_error&) {
        SetLastError(8);  // ERROR_NOT_ENOUGH_MEMORY
        return nullptr;
    }
    if (threadId != nullptr) *threadId = nextThreadId.fetch_add(1, std::memory_order_relaxed);
    // The handle only stands for the thread; closing it does not touch the thread.
    return platform_internal::NewHandle(platform_internal::HANDLE_THREAD);
}

void Sleep(DWORD milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

// Nothing in the program waits on an event or opens one by its name: the handle is all
// there is.
HANDLE CreateEventW(void*, BOOL, BOOL, LPCWSTR) {
    return platform_internal::NewHandle(platform_internal::HANDLE_EVENT);
}

DWORD GetTickCount() {
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void GetSystemTimeAsFileTime(FILETIME* time) {
    // From the Unix epoch to 1601's, in 100-nanosecond intervals.
    constexpr uint64_t EPOCH_DIFFERENCE = 116444736000000000ULL;
    auto since = std::chrono::system_clock::now().time_since_epoch();
    uint64_t intervals =
        uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100) + EPOCH_DIFFERENCE;
    time->dwLowDateTime = DWORD(intervals & 0xFFFFFFFFu);
    time->dwHighDateTime = DWORD(intervals >> 32);
}

void InitializeCriticalSection(CRITICAL_SECTION* section) { section->lock = new std::recursive_mutex; }
void EnterCriticalSection(CRITICAL_SECTION* section) { static_cast<std::recursive_mutex*>(section->lock)->lock(); }
void LeaveCriticalSection(CRITICAL_SECTION* section) { static_cast<std::recursive_mutex*>(section->lock)->unlock(); }
void DeleteCriticalSection(CRITICAL_SECTION* section) {
    delete static_cast<std::recursive_mutex*>(section->lock);
    section->lock = nullptr;
}
