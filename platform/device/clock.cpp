#include "clock.h"

#include <time.h>

#include <string>

#include "store.h"

namespace device {

int64_t HostFileTimeNow()
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return kUnixEpochAsFileTime + (int64_t)ts.tv_sec * 10000000LL + ts.tv_nsec / 100;
}

int64_t DeviceFileTimeNow()
{
    int64_t now = HostFileTimeNow();
    Store *s = Store::Get();
    int64_t device_now;
    // An offset that would take the clock outside what a SYSTEMTIME can show
    // (a setting written by hand) is not used.
    if (!s || __builtin_add_overflow(now, s->SettingInt("clock.offset", 0), &device_now) || device_now < 0 ||
        device_now > kMaxSystemFileTime)
        return now;
    return device_now;
}

bool SetDeviceFileTime(int64_t filetime)
{
    Store *s = Store::Get();
    if (!s)
        return false;
    return s->SetSetting("clock.offset", std::to_string(filetime - HostFileTimeNow()));
}

int32_t TimeZoneBias()
{
    Store *s = Store::Get();
    int64_t bias = s ? s->SettingInt("timezone.bias", 0) : 0;
    return bias >= -kMaxTimeZoneBias && bias <= kMaxTimeZoneBias ? (int32_t)bias : 0;
}

}  // namespace device
