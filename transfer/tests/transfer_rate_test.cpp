// The progress and rate rules that both sides of a transfer show.
#include <gtest/gtest.h>

#include <cstdint>

#include "transfer/transfer_rate.h"

namespace {

// Halving INT64_MAX rounds down, so in the last row the exact quotient lies just under 50 and 49
// is expected, although done * 100 no longer fits in 64 bits. A total of 0 or less gives -1
// whatever done is.
TEST(ProgressPercent, IsDoneTimes100OverTotalAndLeavesTheBarForNoTotal) {
    struct Row {
        const char* name;
        int64_t done, total;
        int percent;
    } rows[] = {
        {"nothing yet", 0, 1000, 0},
        {"rounded down", 999, 1000, 99},
        {"all", 1000, 1000, 100},
        {"more than announced", 2000, 1000, 100},
        {"no total", 5, 0, -1},
        {"negative total", 5, -1, -1},
        {"past 2^63 / 100", INT64_MAX / 2, INT64_MAX, 49},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ProgressPercent(row.done, row.total), row.percent) << row.name;
    }
}

// Both quantities are cut to whole units before the final division: 4095 bytes are 3 kilobytes and
// 3001 ms are 3 seconds, which gives 1.
TEST(RateKbPerSec, IsWholeKilobytesOverWholeSeconds) {
    struct Row {
        const char* name;
        int64_t done;
        DWORD start, now;
        int32_t rate;
    } rows[] = {
        {"3.5 s count as 3", 3 * 1024 * 100, 1000, 4500, 100},
        {"kilobytes rounded down", 3 * 1024 + 1023, 0, 3001, 1},
        {"under a second", 1 << 20, 0, 999, 0},
        {"tick count wrapped", 4 * 1024, 0xFFFFF000u, 0xFFFFF000u + 4000u, 1},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(RateKbPerSec(row.done, row.start, row.now), row.rate) << row.name;
    }
}

}  // namespace
