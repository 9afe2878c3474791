// Power: the battery as the power manager reports it, and the idle timer.
//
// The battery is a device state the handset sets (devicestate.h). Asked to
// refresh, GetSystemPowerStatusEx reads it from the image; otherwise it
// answers from its last reading, as the device's power manager answers from
// the driver's cached data. The device setting fault.power=fail makes it
// fail. Every SystemIdleTimerReset is in the event log (power.idle_reset).

#include <windows.h>

#include <mutex>

#include "../device/devicestate.h"
#include "../device/eventlog.h"
#include "../device/store.h"
#include "kernel/threadstop.h"

namespace {

struct LastReading {
    std::mutex mu;
    device::Store *store = nullptr;  // the image it was read from
    device::BatteryState battery;
};

LastReading &Last()
{
    static auto *r = new LastReading();  // never destroyed: threads may outlive statics
    return *r;
}

}  // namespace

extern "C" {

BOOL GetSystemPowerStatusEx(PSYSTEM_POWER_STATUS_EX pSystemPowerStatusEx, BOOL fUpdate)
{
    wince::StopPoint();
    if (!pSystemPowerStatusEx) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    device::Store *store = device::Store::Get();
    if (!store || store->Setting("fault.power", "") == "fail") {
        SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
    }
    device::BatteryState b;
    {
        LastReading &last = Last();
        std::lock_guard<std::mutex> lock(last.mu);
        if (fUpdate || last.store != store) {
            last.battery = device::ReadBattery(store);
            last.store = store;
        }
        b = last.battery;
    }
    SYSTEM_POWER_STATUS_EX &s = *pSystemPowerStatusEx;
    memset(&s, 0, sizeof s);
    s.ACLineStatus = b.ac_online ? AC_LINE_ONLINE : AC_LINE_OFFLINE;
    s.BatteryFlag = b.flags;
    s.BatteryLifePercent = b.percent;
    s.BatteryLifeTime = BATTERY_LIFE_UNKNOWN;
    s.BatteryFullLifeTime = BATTERY_LIFE_UNKNOWN;
    // The handset has no backup battery.
    s.BackupBatteryFlag = BATTERY_FLAG_NO_BATTERY;
    s.BackupBatteryLifePercent = BATTERY_PERCENTAGE_UNKNOWN;
    s.BackupBatteryLifeTime = BATTERY_LIFE_UNKNOWN;
    s.BackupBatteryFullLifeTime = BATTERY_LIFE_UNKNOWN;
    return TRUE;
}

void SystemIdleTimerReset(void)
{
    wince::StopPoint();
    device::EventBuilder("power.idle_reset");
}

}  // extern "C"
