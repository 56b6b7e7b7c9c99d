// A detached worker that shares an object with its starter: the thread holds its own
// reference until it returns, so the object lives as long as the last of them needs it,
// however the starter ends.
#pragma once

#include <functional>
#include <memory>

#include "platform/winbase.h"

namespace shared_thread_internal {

template <auto Work, typename T>
DWORD Run(LPVOID parameter) {
    std::unique_ptr<std::shared_ptr<T>> held(static_cast<std::shared_ptr<T>*>(parameter));
    std::invoke(Work, **held);
    return 0;
}

}  // namespace shared_thread_internal

// Starts a thread that runs Work(*shared) (a function of T&, or a member function of T);
// false, and nothing started, when no thread could be made.
template <auto Work, typename T>
bool StartSharedThread(const std::shared_ptr<T>& shared) {
    auto* held = new std::shared_ptr<T>(shared);
    HANDLE thread = CreateThread(nullptr, 0, shared_thread_internal::Run<Work, T>, held, 0, nullptr);
    if (thread == nullptr) {
        delete held;
        return false;
    }
    CloseHandle(thread);
    return true;
}

// The processors this process may run on (its affinity, so a program started on fewer
// cores counts only those); at least 1. Worker counts are made to fit it.
inline int ProcessorCount() {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? int(info.dwNumberOfProcessors) : 1;
}
