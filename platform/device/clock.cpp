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
    return s ? now + s->SettingInt("clock.offset", 0) : now;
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
    return s ? (int32_t)s->SettingInt("timezone.bias", 0) : 0;
}

}  // namespace device
