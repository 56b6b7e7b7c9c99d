// The verbosity switch and the diagnostic lines it lets through.
#include "core/diagnostics.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "platform/winbase.h"

namespace {

// One atomic flag gates all output: the environment and argument readers only report what they
// find, and nothing prints until SetVerbose stores true. Relaxed order is enough because the flag
// guards no other data.
std::atomic<bool> verbose{false};

}  // namespace

bool Verbose() { return verbose.load(std::memory_order_relaxed); }

void SetVerbose(bool on) { verbose.store(on, std::memory_order_relaxed); }

bool VerboseByEnvironment() {
    char value[4];
    // The length leaves out the final NUL, so "1" gives 1 and "10" gives 2; an unset variable
    // gives 0.
    DWORD length = GetEnvironmentVariableA("PELICAN_VERBOSE", value, sizeof value);
    return length == 1 && value[0] == '1';
}

bool VerboseByArguments(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        if (argument == "--") return false;
        if (argument == "--verbose") return true;
    }
    return false;
}

void DiagnosticVPrintf(const char* format, va_list arguments) {
    if (!Verbose()) return;
    std::vprintf(format, arguments);
    std::fflush(stdout);
}

void DiagnosticPrintf(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    DiagnosticVPrintf(format, arguments);
    va_end(arguments);
}
