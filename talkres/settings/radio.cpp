// States the radio driver keeps under Drivers\BuiltIn\RIL.

#include <aygshell.h>

#include "talkres.h"
#include "conventions.h"

// Two separate reads of values under one HKLM key, which each call opens, creating it when
// missing, and closes again. Both return 0 when the key or value cannot be read, so 0 does not
// tell a failure from a stored 0.
static const WCHAR kRilKeyPath[] = TEXT("Drivers\\BuiltIn\\RIL");

// The CFU state that holds only while the alternate line service is on.
#define CFU_STATE_WITH_ALS 2

DWORD WINAPI GetCFUSettings(void)
{
    HKEY hRil = NULL;
    if (SettingsCreateKey(HKEY_LOCAL_MACHINE, kRilKeyPath, &hRil) != ERROR_SUCCESS)
        return 0;
    DWORD dwState = 0;
    if (SettingsQueryDword(hRil, TEXT("CFU_state"), &dwState, NULL, NULL) != ERROR_SUCCESS) {
        SettingsCloseKey(hRil);
        return 0;
    }
    DWORD dwResult = dwState;
    // Only a stored 2 depends on ALSService: it stays 2 when that is non-zero and becomes 0
    // otherwise. A state of 1 or 3 is returned unchanged.
    if (dwState == CFU_STATE_WITH_ALS) {
        DWORD dwAls = 0;
        RegistryGetDWORD(HKEY_LOCAL_MACHINE, kRilKeyPath, TEXT("ALSService"), &dwAls);
        dwResult = dwAls != 0 ? CFU_STATE_WITH_ALS : 0;
    }
    SettingsCloseKey(hRil);
    return dwResult;
}

DWORD WINAPI GetIncomingCallLine(void)
{
    HKEY hRil = NULL;
    if (SettingsCreateKey(HKEY_LOCAL_MACHINE, kRilKeyPath, &hRil) != ERROR_SUCCESS)
        return 0;
    DWORD dwLine = SettingsReadRaw(hRil, TEXT("RingingAddressId"), 0);
    SettingsCloseKey(hRil);
    return dwLine;
}
