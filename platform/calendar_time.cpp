// The wall clock and the calendar: the moment now, its offset in the local time zone and
// its date and time of day.
#include <time.h>

#include <chrono>
#include <cstdint>

#include "platform/winbase.h"

namespace {

constexpr int64_t TICKS_PER_SECOND = 10'000'000;
// Seconds from 1601-01-01 to 1970-01-01, both UTC.
constexpr int64_t SECONDS_1601_TO_1970 = 11'644'473'600;
// The last moment a FILETIME holds (30828-09-14); one with its top bit set is none.
constexpr uint64_t LAST_TICKS = 0x7FFF'FFFF'FFFF'FFFFull;

uint64_t TicksOf(const FILETIME& time) { return (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime; }

void SetTicks(FILETIME& time, uint64_t ticks) {
    time.dwLowDateTime = DWORD(ticks & 0xFFFF'FFFFu);
    time.dwHighDateTime = DWORD(ticks >> 32);
}

// The moment's calendar fields, in UTC or in the local zone, and its ticks past the whole
// second; false for no moment or one the system's calendar cannot break down.
bool BreakDown(const FILETIME* time, bool local, struct tm& fields, uint64_t& ticks, int64_t& restTicks) {
    if (time == nullptr) return false;
    ticks = TicksOf(*time);
    if (ticks > LAST_TICKS) return false;
    restTicks = int64_t(ticks % TICKS_PER_SECOND);
    time_t seconds = time_t(int64_t(ticks / TICKS_PER_SECOND) - SECONDS_1601_TO_1970);
    return (local ? ::localtime_r(&seconds, &fields) : ::gmtime_r(&seconds, &fields)) != nullptr;
}

}  // namespace

void GetSystemTimeAsFileTime(FILETIME* now) {
    if (now == nullptr) return;
    auto since1970 = std::chrono::system_clock::now().time_since_epoch();
    int64_t ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(since1970).count() / 100 +
                    SECONDS_1601_TO_1970 * TICKS_PER_SECOND;
    SetTicks(*now, ticks < 0 ? 0 : uint64_t(ticks));
}

BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local) {
    struct tm fields {};
    uint64_t ticks = 0;
    int64_t rest = 0;
    if (local == nullptr || !BreakDown(utc, true, fields, ticks, rest)) return FALSE;
    int64_t shifted = int64_t(ticks) + int64_t(fields.tm_gmtoff) * TICKS_PER_SECOND;
    if (shifted < 0 || uint64_t(shifted) > LAST_TICKS) return FALSE;
    SetTicks(*local, uint64_t(shifted));
    return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* time, SYSTEMTIME* calendar) {
    struct tm fields {};
    uint64_t ticks = 0;
    int64_t rest = 0;
    if (calendar == nullptr || !BreakDown(time, false, fields, ticks, rest)) return FALSE;
    calendar->wYear = WORD(fields.tm_year + 1900);
    calendar->wMonth = WORD(fields.tm_mon + 1);
    calendar->wDayOfWeek = WORD(fields.tm_wday);
    calendar->wDay = WORD(fields.tm_mday);
    calendar->wHour = WORD(fields.tm_hour);
    calendar->wMinute = WORD(fields.tm_min);
    calendar->wSecond = WORD(fields.tm_sec);
    calendar->wMilliseconds = WORD(rest / 10'000);
    return TRUE;
}
