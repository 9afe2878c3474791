// System and local time, FILETIME conversions with Win32's validation, the
// tick count and Sleep.

#include <windows.h>

#include <errno.h>
#include <time.h>

#include "../device/clock.h"
#include "../device/eventlog.h"
#include "../device/store.h"
#include "kernel/threadstop.h"

namespace {

// Converts between calendar fields and one signed 64-bit count of 100-nanosecond ticks since 1601,
// and serves the Win32 time calls from that count. Calendar input passes ValidSystemTime before
// ToTicks turns it into ticks; FromTicks does the reverse, and Pack and Unpack split the count
// into FILETIME halves. The device clock is read and set in UTC through the device functions, with
// local time derived by the time-zone bias. The tick count instead comes from the host's monotonic
// clock, so setting the device time does not move it.
constexpr int64_t kTicksPerMs = 10000;
constexpr int64_t kTicksPerDay = 864000000000LL;

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m)
{
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Days from 1601-01-01 to the given date (proleptic Gregorian).
int64_t DaysFrom1601(int y, int m, int d)
{
    // Full years give 365 days each plus the leap days already passed, then the full months are
    // added. For 2000-03-01, yy is 399: 145635 + 99 - 3 + 0 = 145731, plus 31 and 29 gives 145791.
    int64_t yy = y - 1601;
    int64_t days = yy * 365 + yy / 4 - yy / 100 + yy / 400;
    for (int i = 1; i < m; ++i)
        days += DaysInMonth(y, i);
    return days + d - 1;
}

bool ValidSystemTime(const SYSTEMTIME *st)
{
    // The month is checked before DaysInMonth uses it as a table index. wDayOfWeek is ignored, so
    // a wrong weekday does not make a date invalid.
    return st && st->wYear >= 1601 && st->wYear <= 30827 && st->wMonth >= 1 && st->wMonth <= 12 && st->wDay >= 1 &&
           st->wDay <= DaysInMonth(st->wYear, st->wMonth) && st->wHour < 24 && st->wMinute < 60 &&
           st->wSecond < 60 && st->wMilliseconds < 1000;
}

int64_t ToTicks(const SYSTEMTIME *st)
{
    int64_t days = DaysFrom1601(st->wYear, st->wMonth, st->wDay);
    int64_t ms = ((int64_t)st->wHour * 3600 + st->wMinute * 60 + st->wSecond) * 1000 + st->wMilliseconds;
    return days * kTicksPerDay + ms * kTicksPerMs;
}

// Expects ticks of zero or more. Anything below a millisecond is dropped, so a FILETIME taken to a
// SYSTEMTIME and back can lose up to 9999 ticks.
void FromTicks(int64_t ticks, SYSTEMTIME *st)
{
    int64_t days = ticks / kTicksPerDay;
    int64_t rest_ms = (ticks % kTicksPerDay) / kTicksPerMs;
    st->wDayOfWeek = (WORD)((days + 1) % 7);  // 1601-01-01 was a Monday
    int y = 1601;
    // Whole 400-year cycles first, then single years.
    y += (int)(days / 146097) * 400;
    // 146097 is 400 * 365 + 97 leap days. The remainder keeps the year loop below 400 rounds even
    // for the largest FILETIME.
    days %= 146097;
    while (days >= (IsLeap(y) ? 366 : 365)) {
        days -= IsLeap(y) ? 366 : 365;
        ++y;
    }
    int m = 1;
    while (days >= DaysInMonth(y, m)) {
        days -= DaysInMonth(y, m);
        ++m;
    }
    st->wYear = (WORD)y;
    st->wMonth = (WORD)m;
    st->wDay = (WORD)(days + 1);
    st->wHour = (WORD)(rest_ms / 3600000);
    st->wMinute = (WORD)(rest_ms / 60000 % 60);
    st->wSecond = (WORD)(rest_ms / 1000 % 60);
    st->wMilliseconds = (WORD)(rest_ms % 1000);
}

// A high word of 0x80000000 or more comes out negative, which is how callers recognise a value out
// of range.
int64_t Pack(const FILETIME *ft) { return (int64_t)(((uint64_t)ft->dwHighDateTime << 32) | ft->dwLowDateTime); }

void Unpack(int64_t v, FILETIME *ft)
{
    ft->dwLowDateTime = (DWORD)((uint64_t)v & 0xFFFFFFFFu);
    ft->dwHighDateTime = (DWORD)((uint64_t)v >> 32);
}

// The bias is in minutes and follows UTC = local + bias: add it to reach UTC, subtract it to reach
// local time. A bias of -60 gives -36000000000 ticks, so local time is one hour ahead.
int64_t BiasTicks() { return (int64_t)device::TimeZoneBias() * 60 * 1000 * kTicksPerMs; }

// A FILETIME moved by a time-zone bias. False when the FILETIME is not one
// (0x8000000000000000 or more) or the result would leave the range, instead
// of wrapping around.
bool ShiftFileTime(int64_t v, int64_t delta, int64_t *out)
{
    return v >= 0 && !__builtin_add_overflow(v, delta, out) && *out >= 0;
}

}  // namespace

extern "C" {

void GetSystemTime(LPSYSTEMTIME lpSystemTime)
{
    if (lpSystemTime)
        FromTicks(device::DeviceFileTimeNow(), lpSystemTime);
}

BOOL SetSystemTime(const SYSTEMTIME *lpSystemTime)
{
    if (!ValidSystemTime(lpSystemTime)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int64_t ticks = ToTicks(lpSystemTime);
    if (!device::SetDeviceFileTime(ticks)) {
        SetLastError(ERROR_CANTWRITE);
        return FALSE;
    }
    // Reached once the clock has been set, so a refused or failed change logs no clock.set event.
    device::EventBuilder("clock.set").Utf8("utc", device::FormatFileTime(ticks));
    return TRUE;
}

void GetLocalTime(LPSYSTEMTIME lpSystemTime)
{
    // Local time stays within what a SYSTEMTIME can hold, also at the ends.
    int64_t local = device::DeviceFileTimeNow() - BiasTicks();
    if (lpSystemTime)
        FromTicks(local < 0 ? 0 : local > device::kMaxSystemFileTime ? device::kMaxSystemFileTime : local,
                  lpSystemTime);
}

BOOL SetLocalTime(const SYSTEMTIME *lpSystemTime)
{
    if (!ValidSystemTime(lpSystemTime)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    SYSTEMTIME utc;
    // Adding the bias can carry a valid local time past the year 30827; SetSystemTime validates
    // the converted fields again and refuses it. It also sets the error and logs the event for
    // this call.
    FromTicks(ToTicks(lpSystemTime) + BiasTicks(), &utc);
    return SetSystemTime(&utc);
}

BOOL SystemTimeToFileTime(const SYSTEMTIME *lpSystemTime, LPFILETIME lpFileTime)
{
    if (!ValidSystemTime(lpSystemTime) || !lpFileTime) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Unpack(ToTicks(lpSystemTime), lpFileTime);
    return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME *lpFileTime, LPSYSTEMTIME lpSystemTime)
{
    if (!lpFileTime || !lpSystemTime) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Any FILETIME below 0x8000000000000000 converts (up to 30828-09-14).
    int64_t v = Pack(lpFileTime);
    if (v < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    FromTicks(v, lpSystemTime);
    return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME *lpFileTime, LPFILETIME lpLocalFileTime)
{
    int64_t v;
    // The shifted value goes to a local first, so a failure leaves the caller's output untouched
    // and both pointers may name the same FILETIME.
    if (!lpFileTime || !lpLocalFileTime || !ShiftFileTime(Pack(lpFileTime), -BiasTicks(), &v)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Unpack(v, lpLocalFileTime);
    return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME *lpLocalFileTime, LPFILETIME lpFileTime)
{
    int64_t v;
    if (!lpFileTime || !lpLocalFileTime || !ShiftFileTime(Pack(lpLocalFileTime), BiasTicks(), &v)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Unpack(v, lpFileTime);
    return TRUE;
}

DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION tz)
{
    if (!tz)
        return 0xFFFFFFFF;
    // Zeroed transition dates and biases mean no daylight saving time, which matches the
    // TIME_ZONE_ID_UNKNOWN result.
    memset(tz, 0, sizeof *tz);
    tz->Bias = device::TimeZoneBias();
    return TIME_ZONE_ID_UNKNOWN;
}

DWORD GetTickCount(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The cast keeps the low 32 bits, so the count wraps to zero about every 49.7 days; unsigned
    // subtraction of two readings still gives the right interval across one wrap.
    return (DWORD)((uint64_t)ts.tv_sec * 1000 + (uint64_t)ts.tv_nsec / 1000000);
}

// May end the calling thread instead of returning, when a stop is requested before or during the
// sleep.
void Sleep(DWORD dwMilliseconds) { wince::InterruptibleSleep(dwMilliseconds); }

}  // extern "C"
