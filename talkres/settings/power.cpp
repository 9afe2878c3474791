// The battery and the video driver's low-power camera state.

#include <windows.h>

#include "conventions.h"
#include "deviceservices.h"

#define VPD_KEY_PATH TEXT("software\\drivers\\vpd")
#define VPD_DISABLE_CAMERA TEXT("DisableCamera")

BOOL WINAPI GetBattery(DWORD *pdwPercent, DWORD *pdwFlags)
{
    SYSTEM_POWER_STATUS_EX status;
    BOOL bResult;

    // Without a reading (the call failed) the words say so.
    memset(&status, 0, sizeof(status));
    status.BatteryLifePercent = BATTERY_PERCENTAGE_UNKNOWN;
    status.BatteryFlag = BATTERY_FLAG_UNKNOWN;
    bResult = GetSystemPowerStatusEx(&status, TRUE);
    if (pdwPercent != NULL)
        *pdwPercent = (DWORD)status.BatteryLifePercent;
    if (pdwFlags != NULL)
        *pdwFlags = (DWORD)status.BatteryFlag;
    return bResult;
}

BOOL WINAPI IsPowerLow(void)
{
    HKEY hKey;
    BOOL bLow;

    // Create-access: the key is left behind when it was missing.
    if (SettingsCreateKey(HKEY_LOCAL_MACHINE, VPD_KEY_PATH, &hKey) != ERROR_SUCCESS)
        return FALSE;
    bLow = SettingsReadExactOne(hKey, VPD_DISABLE_CAMERA, FALSE);
    SettingsCloseKey(hKey);
    return bLow;
}
