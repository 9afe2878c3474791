// The device clock: the host clock plus an offset kept in the image, so that
// every process of the image sees the time SetSystemTime set; and the device's
// time zone, a bias in minutes (UTC = local time + bias), also in the image.
// For tests the clock can be frozen (the clock.frozen setting, a FILETIME
// count): it then reads that time until the setting goes, and SetSystemTime
// moves the frozen time. GetTickCount and Sleep are not affected.
#pragma once

#include <cstdint>

namespace device {

class Store;

// 100 ns units between 1601-01-01 and 1970-01-01.
constexpr int64_t kUnixEpochAsFileTime = 116444736000000000LL;

// The last millisecond a SYSTEMTIME can hold: 30827-12-31 23:59:59.999.
constexpr int64_t kMaxSystemFileTime = 0x7FFF35F4F06C7FFFLL;
// The time-zone biases taken, in minutes (UTC = local time + bias): from
// UTC+14 (-840) to UTC-12 (720), the zones there are. The setting's check
// (settingnames.cpp) takes the same range.
constexpr int32_t kMinTimeZoneBias = -840;
constexpr int32_t kMaxTimeZoneBias = 720;

int64_t HostFileTimeNow();
// The device's UTC time as a FILETIME count: the frozen time when the clock
// is frozen; the host's when the offset setting would take it outside 1601 to
// 30827.
int64_t DeviceFileTimeNow();
// Sets the device clock so that it reads `filetime` now (a frozen clock
// stands still at `filetime`).
bool SetDeviceFileTime(int64_t filetime);
// The device's time-zone bias in minutes (default 0; a setting beyond a day
// either way counts as 0).
int32_t TimeZoneBias();

}  // namespace device
