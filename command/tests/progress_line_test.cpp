// The progress line's text: percent, rate, files and time left.
#include "command/progress_line.h"

#include <gtest/gtest.h>

namespace {

// The unit follows the raw rate and rounding comes after: 999999 is still below the MB/s limit, so
// it prints as 1000.0 kB/s, while 1000000 prints as 1.0 MB/s. A time of -1 stands for unknown;
// hours appear only once there is one, and they are not wrapped into days.
TEST(ProgressLine, RateAndTimeLeftParts) {
    EXPECT_EQ(RateText(0), L"0.0 kB/s");
    EXPECT_EQ(RateText(1500), L"1.5 kB/s");
    EXPECT_EQ(RateText(999999), L"1000.0 kB/s");
    EXPECT_EQ(RateText(1000000), L"1.0 MB/s");
    EXPECT_EQ(RateText(123456789), L"123.5 MB/s");
    EXPECT_EQ(TimeLeftText(-1), L"--:--");
    EXPECT_EQ(TimeLeftText(0), L"0:00");
    EXPECT_EQ(TimeLeftText(65), L"1:05");
    EXPECT_EQ(TimeLeftText(3599), L"59:59");
    EXPECT_EQ(TimeLeftText(3600 * 2 + 3 * 60 + 4), L"2:03:04");
    EXPECT_EQ(TimeLeftText(3600 * 100), L"100:00:00");
}

struct LineCase {
    const char* name;
    TransferProgress progress;
    // Tick in milliseconds, on the same clock as the last field of progress, the batch's start.
    DWORD now;
    std::wstring expected;
};

TEST(ProgressLine, Lines) {
    // In the wrapped row the start tick is 1000 below 2^32 and now is 1000, so unsigned
    // subtraction gives 2000 ms: 2000 bytes make 1.0 kB/s, and the other 2000 need 0:02.
    const LineCase cases[] = {
        {"nothing yet: no rate, time unknown", {0, 1000, 0, 4, 5000}, 5000, L"  0%  0.0 kB/s  0/4 files  --:-- left"},
        {"half in two seconds", {500000, 1000000, 2, 4, 1000}, 3000, L" 50%  250.0 kB/s  2/4 files  0:02 left"},
        {"a partial second left rounds up",
         {3000000, 10000000, 1, 10, 0},
         1000,
         L" 30%  3.0 MB/s  1/10 files  0:03 left"},
        {"done", {1000, 1000, 3, 3, 0}, 1000, L"100%  1.0 kB/s  3/3 files  0:00 left"},
        {"the tick wrapped since the start",
         {2000, 4000, 0, 1, 0xFFFFFC18u},
         1000,
         L" 50%  1.0 kB/s  0/1 files  0:02 left"},
        {"a receiver: no file total", {260, 1000, 7, -1, 0}, 1000, L" 26%  0.3 kB/s  7 files  0:03 left"},
        {"an empty batch is whole", {0, 0, 2, 2, 0}, 10, L"100%  0.0 kB/s  2/2 files  --:-- left"},
        {"no total known yet", {4096, 0, 1, -1, 0}, 1000, L"  0%  4.1 kB/s  1 files  --:-- left"},
        {"more than the total counts as done", {1200, 1000, 1, 1, 0}, 1000, L"100%  1.2 kB/s  1/1 files  0:00 left"},
        {"no time has passed", {10, 100, 0, 1, 77}, 77, L" 10%  0.0 kB/s  0/1 files  --:-- left"},
    };
    for (const LineCase& c : cases) EXPECT_EQ(ProgressLineText(c.progress, c.now), c.expected) << c.name;
}

}  // namespace
