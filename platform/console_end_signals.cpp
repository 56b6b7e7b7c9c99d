// The command line's end signals: the layer's self-pipe (end_signals.cpp), waited on
// with poll by whichever thread asks.
#include <poll.h>

#include <cerrno>
#include <chrono>

#include "platform/console.h"
#include "platform/internal_end_signals.h"
#include "platform/internal_syscalls.h"
#include "platform/winbase.h"

bool CatchEndSignals() { return platform_internal::EndSignalPipe() >= 0; }

int AwaitEndSignal(DWORD milliseconds) {
    int pipe = platform_internal::EndSignalPipe();
    if (pipe < 0) {
        // Without the pipe the signals end the process as by default: none can come to
        // the caller, who is made to wait the time all the same rather than spin.
        for (;;) {
            Sleep(milliseconds == INFINITE ? 60000 : milliseconds);
            if (milliseconds != INFINITE) return 0;
        }
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        if (int number = platform_internal::ReadEndSignal(pipe))
            return number == platform_internal::END_SIGNAL_WAKE ? 0 : number;
        int wait = -1;
        if (milliseconds != INFINITE) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left <= 0) return 0;
            wait = int(left);
        }
        pollfd watched{pipe, POLLIN, 0};
        int ready = platform_internal::sys.poll(&watched, 1, wait);
        if (ready < 0 && errno != EINTR) return 0;
    }
}

void WakeEndSignalWait() { platform_internal::WriteWake(); }
