// Time: the device clock (host clock plus an offset kept in the image), the
// device time zone (a bias in minutes, UTC = local + bias) and the FILETIME /
// SYSTEMTIME conversions with Win32's validation.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>

#include "testing/testsupport.h"

using testing_support::FreshImageTest;

namespace {

uint64_t Ticks(const FILETIME &ft) { return ((uint64_t)ft.dwHighDateTime << 32) | ft.dwLowDateTime; }
FILETIME FromTicks(uint64_t v) { return FILETIME{(DWORD)v, (DWORD)(v >> 32)}; }

constexpr uint64_t kTicksPerSecond = 10000000ull;
constexpr uint64_t kTicksPerMinute = 60 * kTicksPerSecond;

struct Stamp {
    SYSTEMTIME st;
    uint64_t ticks;
};

// Dates with their FILETIME counts and days of the week (Sunday = 0).
const Stamp kStamps[] = {
    {{1601, 1, 1, 1, 0, 0, 0, 0}, 0},
    {{1970, 1, 4, 1, 0, 0, 0, 0}, 116444736000000000ull},
    {{2000, 2, 2, 29, 23, 59, 59, 999}, 125963423999990000ull},
    {{2026, 12, 1, 21, 7, 41, 2, 123}, 134423124621230000ull},
    {{30827, 12, 5, 31, 23, 59, 59, 999}, 0x7FFF35F4F06C58F0ull},
};

TEST(TimeConversionTest, SystemTimeAndFileTimeRoundTrip)
{
    for (const Stamp &s : kStamps) {
        SCOPED_TRACE(s.st.wYear);
        FILETIME ft;
        SYSTEMTIME in = s.st;
        in.wDayOfWeek = 6;  // ignored on the way in
        ASSERT_TRUE(SystemTimeToFileTime(&in, &ft));
        EXPECT_EQ(s.ticks, Ticks(ft));
        SYSTEMTIME out;
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &out));
        EXPECT_EQ(0, memcmp(&s.st, &out, sizeof out)) << out.wYear << "-" << out.wMonth << "-" << out.wDay
                                                       << " dow " << out.wDayOfWeek;
    }
    // The sub-millisecond part of a FILETIME is dropped.
    SYSTEMTIME out;
    FILETIME ft = FromTicks(kStamps[3].ticks + 9999);
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &out));
    EXPECT_EQ(123, out.wMilliseconds);
}

TEST(TimeConversionTest, InvalidSystemTimesFail)
{
    const SYSTEMTIME bad[] = {
        {1600, 12, 0, 31, 0, 0, 0, 0},  // before 1601
        {30828, 1, 0, 1, 0, 0, 0, 0},   // after 30827
        {2026, 0, 0, 1, 0, 0, 0, 0},    {2026, 13, 0, 1, 0, 0, 0, 0},  {2026, 1, 0, 0, 0, 0, 0, 0},
        {2026, 4, 0, 31, 0, 0, 0, 0},   {2100, 2, 0, 29, 0, 0, 0, 0},  // 2100 is no leap year
        {2026, 2, 0, 29, 0, 0, 0, 0},   {2026, 1, 0, 1, 24, 0, 0, 0},  {2026, 1, 0, 1, 0, 60, 0, 0},
        {2026, 1, 0, 1, 0, 0, 60, 0},   {2026, 1, 0, 1, 0, 0, 0, 1000},
    };
    for (const SYSTEMTIME &st : bad) {
        SCOPED_TRACE(std::to_string(st.wYear) + "-" + std::to_string(st.wMonth) + "-" + std::to_string(st.wDay));
        FILETIME ft = {1, 2};
        SetLastError(0);
        EXPECT_FALSE(SystemTimeToFileTime(&st, &ft));
        EXPECT_EQ((DWORD)ERROR_INVALID_PARAMETER, GetLastError());
        EXPECT_EQ(1u, ft.dwLowDateTime) << "the output is left alone";
    }
    SYSTEMTIME leap = {2400, 2, 0, 29, 0, 0, 0, 0};
    FILETIME ft;
    EXPECT_TRUE(SystemTimeToFileTime(&leap, &ft));
    EXPECT_FALSE(SystemTimeToFileTime(nullptr, &ft));
    EXPECT_FALSE(SystemTimeToFileTime(&leap, nullptr));
}

// FileTimeToSystemTime takes any FILETIME below 0x8000000000000000.
TEST(TimeConversionTest, FileTimesFromTheHighHalfFail)
{
    SYSTEMTIME st;
    FILETIME top = FromTicks(0x7FFFFFFFFFFFFFFFull);
    ASSERT_TRUE(FileTimeToSystemTime(&top, &st));
    EXPECT_EQ(30828, st.wYear);
    EXPECT_EQ(9, st.wMonth);
    EXPECT_EQ(14, st.wDay);
    for (uint64_t v : {0x8000000000000000ull, 0xFFFFFFFFFFFFFFFFull}) {
        FILETIME ft = FromTicks(v);
        SetLastError(0);
        EXPECT_FALSE(FileTimeToSystemTime(&ft, &st));
        EXPECT_EQ((DWORD)ERROR_INVALID_PARAMETER, GetLastError());
    }
    EXPECT_FALSE(FileTimeToSystemTime(nullptr, &st));
}

class DeviceClockTest : public FreshImageTest {
protected:
    uint64_t Now()
    {
        SYSTEMTIME st;
        GetSystemTime(&st);
        FILETIME ft;
        EXPECT_TRUE(SystemTimeToFileTime(&st, &ft));
        return Ticks(ft);
    }
};

TEST_F(DeviceClockTest, SetSystemTimeMovesTheDeviceClockAndItKeepsRunning)
{
    SYSTEMTIME set = {2031, 5, 0, 6, 7, 8, 9, 500};
    ASSERT_TRUE(SetSystemTime(&set));
    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&set, &ft));
    uint64_t first = Now();
    EXPECT_GE(first, Ticks(ft));
    EXPECT_LT(first, Ticks(ft) + 60 * kTicksPerSecond);
    Sleep(20);
    EXPECT_GT(Now(), first);
    // The offset lives in the image: a store opened afresh sees it.
    std::string error;
    device::Store *other = device::Store::Open(image_dir(), &error);
    ASSERT_NE(nullptr, other) << error;
    EXPECT_NE(0, other->SettingInt("clock.offset", 0));
    delete other;

    SYSTEMTIME bad = {2031, 2, 0, 30, 0, 0, 0, 0};
    EXPECT_FALSE(SetSystemTime(&bad));
    EXPECT_EQ((DWORD)ERROR_INVALID_PARAMETER, GetLastError());
    EXPECT_FALSE(SetSystemTime(nullptr));
}

// UTC = local time + bias: a bias of -60 is one hour east of UTC.
TEST_F(DeviceClockTest, LocalTimeUsesTheDeviceTimeZone)
{
    SYSTEMTIME set = {2026, 12, 0, 31, 23, 30, 0, 0};
    ASSERT_TRUE(SetSystemTime(&set));
    struct Case {
        const char *bias;
        WORD year, month, day, hour;
    } cases[] = {
        {nullptr, 2026, 12, 31, 23},
        {"-60", 2027, 1, 1, 0},   // UTC+1: into the new year
        {"300", 2026, 12, 31, 18},  // UTC-5
        {"-330", 2027, 1, 1, 5},  // UTC+5:30
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bias ? c.bias : "none");
        if (c.bias) {
            ASSERT_TRUE(store()->SetSetting("timezone.bias", c.bias));
        }
        SYSTEMTIME local;
        GetLocalTime(&local);
        EXPECT_EQ(c.year, local.wYear);
        EXPECT_EQ(c.month, local.wMonth);
        EXPECT_EQ(c.day, local.wDay);
        EXPECT_EQ(c.hour, local.wHour);

        FILETIME utc, loc;
        ASSERT_TRUE(SystemTimeToFileTime(&set, &utc));
        ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &loc));
        int64_t bias = c.bias ? atoi(c.bias) : 0;
        EXPECT_EQ((int64_t)Ticks(utc) - bias * (int64_t)kTicksPerMinute, (int64_t)Ticks(loc));
        FILETIME back;
        ASSERT_TRUE(LocalFileTimeToFileTime(&loc, &back));
        EXPECT_EQ(Ticks(utc), Ticks(back));
    }
}

// Converting a time near either end of the FILETIME range fails cleanly
// instead of wrapping around.
TEST_F(DeviceClockTest, LocalConversionsAtTheEndsOfTheRangeFail)
{
    FILETIME out = {7, 7};
    ASSERT_TRUE(store()->SetSetting("timezone.bias", "-60"));
    FILETIME top = FromTicks(0x7FFFFFFFFFFFFFFFull - kTicksPerMinute);
    EXPECT_FALSE(FileTimeToLocalFileTime(&top, &out));
    FILETIME high = FromTicks(0xFFFFFFFFFFFFFFF0ull);
    EXPECT_FALSE(FileTimeToLocalFileTime(&high, &out));
    EXPECT_FALSE(LocalFileTimeToFileTime(&high, &out));
    EXPECT_EQ(7u, out.dwLowDateTime);
    ASSERT_TRUE(store()->SetSetting("timezone.bias", "60"));
    FILETIME zero = FromTicks(0);
    EXPECT_FALSE(FileTimeToLocalFileTime(&zero, &out));
    EXPECT_FALSE(LocalFileTimeToFileTime(&top, &out));
}

// Clock and time-zone settings written by hand that make no sense give the
// host clock and UTC, never a garbled SYSTEMTIME.
TEST_F(DeviceClockTest, SettingsOutOfRangeAreNotUsed)
{
    SYSTEMTIME host;
    GetSystemTime(&host);
    for (const char *offset : {"9223372036854775807", "-9223372036854775807", "-200000000000000000"}) {
        SCOPED_TRACE(offset);
        ASSERT_TRUE(store()->SetSetting("clock.offset", offset));
        SYSTEMTIME st;
        GetSystemTime(&st);
        EXPECT_GE(st.wYear, host.wYear);
        EXPECT_LE(st.wYear, host.wYear + 1);
    }
    ASSERT_TRUE(store()->DeleteSetting("clock.offset"));
    for (const char *bias : {"99999999", "-1441", "2147483648"}) {
        SCOPED_TRACE(bias);
        ASSERT_TRUE(store()->SetSetting("timezone.bias", bias));
        TIME_ZONE_INFORMATION tz;
        GetTimeZoneInformation(&tz);
        EXPECT_EQ(0, tz.Bias);
        FILETIME utc = FromTicks(kStamps[3].ticks), local;
        ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
        EXPECT_EQ(Ticks(utc), Ticks(local));
    }
    // At the first moment of the range, a zone west of UTC cannot go earlier.
    SYSTEMTIME first = {1601, 1, 0, 1, 0, 0, 0, 0};
    ASSERT_TRUE(SetSystemTime(&first));
    ASSERT_TRUE(store()->SetSetting("timezone.bias", "600"));
    SYSTEMTIME local;
    GetLocalTime(&local);
    EXPECT_EQ(1601, local.wYear);
    EXPECT_EQ(1, local.wMonth);
    EXPECT_EQ(1, local.wDay);
}

// A frozen clock reads the time it was frozen at, however long the test
// takes; SetSystemTime moves the frozen time; a frozen time that is no
// FILETIME a SYSTEMTIME can show leaves the clock running.
TEST_F(DeviceClockTest, FrozenClockStandsStillUntilSetAgain)
{
    ASSERT_TRUE(store()->SetSetting("clock.frozen", std::to_string(kStamps[3].ticks)));
    SYSTEMTIME first, second;
    GetSystemTime(&first);
    Sleep(20);
    GetSystemTime(&second);
    EXPECT_EQ(0, memcmp(&kStamps[3].st, &first, sizeof first));
    EXPECT_EQ(0, memcmp(&first, &second, sizeof first));

    SYSTEMTIME moved = kStamps[2].st;
    ASSERT_TRUE(SetSystemTime(&moved));
    EXPECT_EQ(std::to_string(kStamps[2].ticks), store()->Setting("clock.frozen"));
    GetSystemTime(&second);
    EXPECT_EQ(0, memcmp(&kStamps[2].st, &second, sizeof second));

    SYSTEMTIME host;
    ASSERT_TRUE(store()->DeleteSetting("clock.frozen"));
    GetSystemTime(&host);
    for (const char *bad : {"-1", "9223372036854775807", "2026-03-10", ""}) {
        SCOPED_TRACE(bad);
        ASSERT_TRUE(store()->SetSetting("clock.frozen", bad));
        SYSTEMTIME st;
        GetSystemTime(&st);
        EXPECT_EQ(host.wYear, st.wYear);
        EXPECT_NE(0, memcmp(&kStamps[2].st, &st, sizeof st));
    }
}

}  // namespace
