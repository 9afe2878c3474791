// The phone's usability (the SIM and radio state bits the platform keeps) and
// the video-call forwarding status that depends on it.

#include "talkres.h"
#include "conventions.h"

static const WCHAR kPhoneStateKeyPath[] = TEXT("System\\State\\Phone");

// Each of these bits of the status value means the SIM or the radio cannot be used.
#define PHONE_STATUS_UNUSABLE_BITS (0x00000002u | 0x00000004u | 0x00000010u | 0x00200000u)

// Usable: status readable and none of the unusable bits set.
static BOOL ReadPhoneUsable(HKEY hState)
{
    DWORD dwStatus = 0;
    if (SettingsQueryDword(hState, TEXT("status"), &dwStatus, NULL, NULL) != ERROR_SUCCESS)
        return 0;
    return (dwStatus & PHONE_STATUS_UNUSABLE_BITS) == 0 ? 1 : 0;
}

BOOL WINAPI GetSimStatus(void)
{
    HKEY hState = NULL;
    if (SettingsCreateKey(HKEY_LOCAL_MACHINE, kPhoneStateKeyPath, &hState) != ERROR_SUCCESS)
        return 0;
    BOOL bUsable = ReadPhoneUsable(hState);
    SettingsCloseKey(hState);
    return bUsable;
}

void WINAPI SetVideoCallForwardingStatus(BOOL bOn)
{
    HKEY hMaker = NULL;
    HKEY hPhone = NULL;
    if (SettingsCreateMakerSubkey(g_szPhoneSubkey, &hMaker, &hPhone) != ERROR_SUCCESS)
        return;
    SettingsWriteDword(hPhone, TEXT("callforwarding"), bOn ? 1 : 0);
    SettingsCloseMakerSubkey(hMaker, hPhone);
}

BOOL WINAPI GetVideoCallForwardingStatus(DWORD *pbPhoneUsable)
{
    HKEY hState = NULL;
    if (SettingsCreateKey(HKEY_LOCAL_MACHINE, kPhoneStateKeyPath, &hState) != ERROR_SUCCESS)
        return 0;
    BOOL bUsable = ReadPhoneUsable(hState);
    SettingsCloseKey(hState);
    if (pbPhoneUsable)
        *pbPhoneUsable = (DWORD)bUsable;
    if (!bUsable)
        return 0;

    HKEY hMaker = NULL;
    HKEY hPhone = NULL;
    if (SettingsCreateMakerSubkey(g_szPhoneSubkey, &hMaker, &hPhone) != ERROR_SUCCESS)
        return 0;
    BOOL bOn = SettingsReadFlag(hPhone, TEXT("callforwarding"), 0);
    SettingsCloseMakerSubkey(hMaker, hPhone);
    return bOn;
}
