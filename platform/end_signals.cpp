// The end signals' self-pipe. The handler only writes the signal's number into the pipe,
// saving errno: that is all a handler may safely do while any thread of the program is
// anywhere. No signal is blocked for this: a blocked mask is inherited across fork and
// exec, so the file manager and xdg-open, which the program starts, would start deaf to
// these signals. Both ends are close-on-exec, so no child holds them either.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>

#include "platform/internal_end_signals.h"
#include "platform/internal_syscalls.h"

namespace platform_internal {

namespace {

constexpr int END_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};

// Read inside the handler, so an atomic that needs no lock.
std::atomic<int> pipeInput{-1};
static_assert(std::atomic<int>::is_always_lock_free);

std::once_flag taken;
int pipeOutput = -1;

void OnEndSignal(int number) {
    int saved = errno;
    unsigned char byte = static_cast<unsigned char>(number);
    // A full pipe already holds a request; one is as good as many. The system's own
    // write: a handler calls nothing a test may have bent.
    if (write(pipeInput.load(std::memory_order_relaxed), &byte, 1) < 0) {}
    errno = saved;
}

// A signal the program was started with ignored stays ignored: that is what its starter
// asked for (nohup ignores SIGHUP; a script's `&` ignores SIGINT for what it starts).
void TakeSignal(int number) {
    struct sigaction now {};
    if (sigaction(number, nullptr, &now) != 0 || now.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // calls that can go on after the handler do
    sigaction(number, &action, nullptr);
}

}  // namespace

int EndSignalPipe() {
    std::call_once(taken, [] {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
        pipeOutput = ends[0];
        pipeInput = ends[1];
        for (int number : END_SIGNALS) TakeSignal(number);
    });
    return pipeOutput;
}

void WriteWake() {
    unsigned char byte = END_SIGNAL_WAKE;
    int input = pipeInput.load();
    if (input >= 0 && sys.write(input, &byte, 1) < 0) {}
}

int ReadEndSignal(int pipe) {
    for (;;) {
        unsigned char byte = 0;
        ssize_t count = sys.read(pipe, &byte, 1);
        if (count == 1) return byte;
        if (count < 0 && errno == EINTR) continue;
        return 0;
    }
}

}  // namespace platform_internal
