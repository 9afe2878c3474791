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

namespace {

// The time of a frozen clock (clock.frozen, a FILETIME count): false when the
// setting is absent, not a number or outside what a SYSTEMTIME can show, so a
// value written by hand that makes no sense leaves the clock running.
bool FrozenFileTime(Store *s, int64_t *filetime)
{
    int64_t frozen = s ? s->SettingInt("clock.frozen", -1) : -1;
    if (frozen < 0 || frozen > kMaxSystemFileTime)
        return false;
    *filetime = frozen;
    return true;
}

}  // namespace

int64_t DeviceFileTimeNow()
{
    int64_t now = HostFileTimeNow();
    Store *s = Store::Get();
    int64_t device_now;
    if (FrozenFileTime(s, &device_now))
        return device_now;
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
    // A frozen clock stands still at the new time.
    int64_t frozen;
    if (FrozenFileTime(s, &frozen))
        return s->SetSetting("clock.frozen", std::to_string(filetime));
    return s->SetSetting("clock.offset", std::to_string(filetime - HostFileTimeNow()));
}

int32_t TimeZoneBias()
{
    Store *s = Store::Get();
    int64_t bias = s ? s->SettingInt("timezone.bias", 0) : 0;
    return bias >= kMinTimeZoneBias && bias <= kMaxTimeZoneBias ? (int32_t)bias : 0;
}

}  // namespace device
