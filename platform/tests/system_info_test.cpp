// The processors the program may run on.
#include <gtest/gtest.h>

#include <sched.h>

#include "platform/winbase.h"

namespace {

TEST(SystemInfo, CountsOnlyTheProcessorsTheProgramMayRunOn) {
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    EXPECT_EQ(info.dwNumberOfProcessors, DWORD(CPU_COUNT(&before)));

    // As under taskset with one core.
    int first = 0;
    while (!CPU_ISSET(first, &before)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    GetSystemInfo(&info);
    sched_setaffinity(0, sizeof before, &before);
    EXPECT_EQ(info.dwNumberOfProcessors, 1u);
}

}  // namespace
