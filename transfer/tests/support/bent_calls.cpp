/*
 * Builds the faults that loop tests put on system calls: a row names a set of bends, and a helper
 * then sets them on the calls a test picks.
 */
#include "transfer/tests/support/bent_calls.h"

#include <cerrno>

namespace transfer_test {

using platform_testing::SyscallBend;

SyscallBend Bend(SyscallBend::Kind kind, int error, size_t count, int first, int times, int period) {
    SyscallBend bend;
    bend.kind = kind;
    bend.error = error;
    bend.count = count;
    bend.first = first;
    bend.times = times;
    bend.period = period;
    return bend;
}

std::vector<BendRow> ShortAndInterruptedRows() {
    // The values stand in the order of Bend's parameters: first 1 with period 2 fails calls 1, 3,
    // 5 with EINTR and lets the retry after each one through.
    return {
        {"every call interrupted once", {Bend(SyscallBend::FAIL, EINTR, 0, 1, 0, 2)}},
        {"4093 bytes a call", {Bend(SyscallBend::SHORT_COUNT, 0, 4093, 1, 0, 1)}},
        {"64 KiB a call, every fifth interrupted",
         {Bend(SyscallBend::SHORT_COUNT, 0, 65536, 1, 0, 1), Bend(SyscallBend::FAIL, EINTR, 0, 5, 0, 5)}},
    };
}

void BendEach(std::initializer_list<platform_testing::Syscall> calls, const std::vector<SyscallBend>& bends) {
    for (platform_testing::Syscall call : calls)
        for (const SyscallBend& bend : bends) platform_testing::BendSyscall(call, bend);
}

}  // namespace transfer_test
