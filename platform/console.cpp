// The command line's terminal: whether standard error is one, its width, and whole
// writes of UTF-8 text to standard output and error.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/console.h"
#include "platform/internal_syscalls.h"

namespace {

// Short writes and interrupted calls are carried on here, and only here.
bool WriteWhole(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t count = platform_internal::sys.write(fd, text.data() + done, text.size() - done);
        if (count > 0) {
            done += size_t(count);
        } else if (count < 0 && errno == EINTR) {
            continue;
        } else {
            return false;  // the stream is gone (EPIPE, a closed descriptor, a full disk)
        }
    }
    return true;
}

}  // namespace

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

int TerminalColumns() {
    winsize size{};
    if (platform_internal::sys.ioctl(STDERR_FILENO, TIOCGWINSZ, reinterpret_cast<int*>(&size)) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

bool WriteStandardOutput(const std::string& utf8) { return WriteWhole(STDOUT_FILENO, utf8); }
bool WriteStandardError(const std::string& utf8) { return WriteWhole(STDERR_FILENO, utf8); }

int CurrentProcessId() { return int(getpid()); }
