// What the machine offers the program: the processors it may run on.
#include <sched.h>
#include <unistd.h>

#include "platform/winbase.h"

void GetSystemInfo(SYSTEM_INFO* info) {
    if (info == nullptr) return;
    long count = 0;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) count = CPU_COUNT(&allowed);
    if (count <= 0) count = ::sysconf(_SC_NPROCESSORS_ONLN);
    info->dwNumberOfProcessors = count > 0 ? DWORD(count) : 1;
}
