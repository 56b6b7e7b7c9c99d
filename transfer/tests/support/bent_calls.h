// The bent system calls under which the transfer's loop tests run a whole stream: the
// rows of short counts and interruptions that the sender's and the receiver's loops
// must both carry through.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <vector>

#include "platform/testing.h"

namespace transfer_test {

platform_testing::SyscallBend Bend(platform_testing::SyscallBend::Kind kind, int error, size_t count, int first,
                                   int times, int period);

struct BendRow {
    const char* name;
    std::vector<platform_testing::SyscallBend> bends;
};
// Every call interrupted once; 4093 bytes a call, so that no header or piece ends where
// a call does; 64 KiB a call with every fifth interrupted.
std::vector<BendRow> ShortAndInterruptedRows();

// Puts every bend on every one of the calls.
void BendEach(std::initializer_list<platform_testing::Syscall> calls,
              const std::vector<platform_testing::SyscallBend>& bends);

}  // namespace transfer_test
