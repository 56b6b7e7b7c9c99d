// Unattended mode: while any transfer runs, a systemd-logind "sleep" inhibitor lock
// keeps the machine awake. Calls are counted; the first TRUE takes the lock and the
// last FALSE closes its descriptor, which releases it.
//
// The calls come from worker threads. The D-Bus call that takes the lock lives in the
// power module (power_inhibitor.cpp), loaded here the first time a transfer starts and
// only when a system bus socket is there: a process that never transfers, or runs on a
// machine without a system bus, never maps QtDBus. The call has a short timeout, so a
// bus that is slow to answer holds a transfer's start for at most that long. When the
// module is missing or logind does not answer, that is remembered and every later call
// returns at once without trying again; a missing bus socket is looked for again at the
// next start (the look costs one access()).
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/internal_faults.h"
#include "platform/internal_power_module.h"
#include "platform/internal_program_files.h"
#include "platform/internal_syscalls.h"
#include "platform/pm.h"

namespace {

constexpr int INHIBIT_TIMEOUT_MS = 1500;

std::mutex powerLock;
int unattendedCount = 0;
int inhibitorFd = -1;
bool logindMissing = false;

// False when there is plainly no system bus to ask: its socket is not there. Saves
// loading the power module and starting QtDBus for nothing on machines without one.
bool SystemBusMayExist() {
    std::string path = "/var/run/dbus/system_bus_socket";
    const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    if (address != nullptr && *address != '\0') {
        std::string given = address;
        const std::string prefix = "unix:path=";
        if (given.compare(0, prefix.size(), prefix) != 0) return true;  // another transport: let QtDBus try
        path = given.substr(prefix.size(), given.find_first_of(",;") - prefix.size());
    }
    return ::access(path.c_str(), F_OK) == 0 || ::access("/run/dbus/system_bus_socket", F_OK) == 0;
}

// The module's function, loaded once; null when the module is missing or wrong.
TakeSleepInhibitorFunction LoadPowerModule() {
    std::string path = platform_internal::FindProgramFile(POWER_MODULE_FILE);
    if (path.empty()) return nullptr;
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);  // never closed: QtDBus keeps threads
    if (module == nullptr) return nullptr;
    return reinterpret_cast<TakeSleepInhibitorFunction>(dlsym(module, POWER_MODULE_FUNCTION));
}

// The first TRUE takes the inhibitor, the last FALSE releases it.
void CountUnattendedMode(bool on) {
    std::lock_guard<std::mutex> guard(powerLock);
    if (on) {
        if (++unattendedCount == 1 && !logindMissing && SystemBusMayExist()) {
            static const TakeSleepInhibitorFunction take = LoadPowerModule();
            inhibitorFd = take != nullptr ? take(INHIBIT_TIMEOUT_MS) : -1;
            logindMissing = inhibitorFd < 0;
        }
    } else if (unattendedCount > 0 && --unattendedCount == 0 && inhibitorFd >= 0) {
        sys.close(inhibitorFd);  // never retried: the descriptor is gone either way
        inhibitorFd = -1;
    }
}

}  // namespace

BOOL PowerPolicyNotify(DWORD message, DWORD data) {
    if (message != PPN_UNATTENDEDMODE) return FALSE;
    CountUnattendedMode(data != FALSE);
    platform_internal::UnattendedModeChanged(data != FALSE);
    return TRUE;
}
