// The wall clock and the calendar: known moments as dates, the local offset, the ends.
#include <gtest/gtest.h>

#include <time.h>

#include <cstdint>
#include <cstdlib>

#include "platform/winbase.h"

namespace {

// Checks the conversions between file times, calendar dates and local time. A file time is a
// 64-bit count of 100-nanosecond ticks since the start of 1601, kept in two 32-bit halves that the
// two helpers here split and join. Known moments are built as tick counts and compared with dates
// written out by hand; the local time test changes the TZ variable of the whole process and puts
// it back at the end.
FILETIME FileTimeOf(uint64_t ticks) { return FILETIME{DWORD(ticks & 0xFFFFFFFFu), DWORD(ticks >> 32)}; }
uint64_t TicksOf(const FILETIME& time) { return (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime; }

// The 11644473600 seconds from 1601 to 1970, times 10000000 ticks each.
constexpr uint64_t TICKS_1970 = 116444736000000000ull;

struct KnownMoment {
    const char* name;
    uint64_t ticks;
    SYSTEMTIME calendar;  // year, month, day of week, day, hour, minute, second, ms
};

// Days of the week count from Sunday as 0. The leap day adds 45296789 milliseconds to midnight:
// 45296 seconds are 12:34:56, and 789 remain.
const KnownMoment knownMoments[] = {
    {"the first moment", 0, {1601, 1, 1, 1, 0, 0, 0, 0}},
    {"the Unix epoch", TICKS_1970, {1970, 1, 4, 1, 0, 0, 0, 0}},
    {"a leap day with milliseconds",
     TICKS_1970 + 951782400ull * 10000000 + 45296789ull * 10000,
     {2000, 2, 2, 29, 12, 34, 56, 789}},
    {"the last moment", 0x7FFFFFFFFFFFFFFFull, {30828, 9, 4, 14, 2, 48, 5, 477}},
};

TEST(CalendarTime, GivesKnownMomentsAsDates) {
    for (const KnownMoment& moment : knownMoments) {
        SCOPED_TRACE(moment.name);
        FILETIME time = FileTimeOf(moment.ticks);
        SYSTEMTIME got{};
        ASSERT_TRUE(FileTimeToSystemTime(&time, &got));
        const SYSTEMTIME& want = moment.calendar;
        EXPECT_EQ(got.wYear, want.wYear);
        EXPECT_EQ(got.wMonth, want.wMonth);
        EXPECT_EQ(got.wDayOfWeek, want.wDayOfWeek);
        EXPECT_EQ(got.wDay, want.wDay);
        EXPECT_EQ(got.wHour, want.wHour);
        EXPECT_EQ(got.wMinute, want.wMinute);
        EXPECT_EQ(got.wSecond, want.wSecond);
        EXPECT_EQ(got.wMilliseconds, want.wMilliseconds);
    }
    // One tick past the last moment sets the top bit, and the conversion must refuse it.
    FILETIME beyond = FileTimeOf(0x8000000000000000ull);
    SYSTEMTIME none{};
    EXPECT_FALSE(FileTimeToSystemTime(&beyond, &none));
}

TEST(CalendarTime, NowIsTheSystemClock) {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    int64_t seconds = int64_t((TicksOf(now) - TICKS_1970) / 10000000);
    // The two clocks are read one after the other and cut to whole seconds, so a small difference
    // is no error.
    EXPECT_LE(std::llabs(seconds - int64_t(::time(nullptr))), 2);
}

// The offset is the zone's at that moment: summer time in summer only.
TEST(CalendarTime, ShiftsByTheZonesOffsetAtThatMoment) {
    const char* before = std::getenv("TZ");
    // Copied because setenv may invalidate the text that getenv returned; afterwards before only
    // tells whether TZ was set.
    std::string saved = before ? before : "";
    ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    ::tzset();
    const uint64_t january = TICKS_1970 + 1704110400ull * 10000000;  // 2024-01-01 12:00 UTC
    const uint64_t july = TICKS_1970 + 1719835200ull * 10000000;     // 2024-07-01 12:00 UTC
    FILETIME utc = FileTimeOf(january), local{};
    ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
    // In a TZ rule the sign is reversed: CET-1 lies one hour ahead of UTC, and its summer time
    // two, the 7200 seconds expected for July.
    EXPECT_EQ(TicksOf(local) - january, 3600ull * 10000000);
    utc = FileTimeOf(july);
    ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
    EXPECT_EQ(TicksOf(local) - july, 7200ull * 10000000);
    // West of Greenwich the first moment has no local time.
    ::setenv("TZ", "EST5", 1);
    ::tzset();
    // Five hours before tick 0 would be a negative count.
    utc = FileTimeOf(0);
    EXPECT_FALSE(FileTimeToLocalFileTime(&utc, &local));
    // A TZ that was not set is removed, as an empty one is not the same.
    if (before)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

}  // namespace
