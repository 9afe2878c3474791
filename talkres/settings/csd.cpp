// The CSD/ISDN switch of the platform's phone control panel
// (HKCU ControlPanel\PhoneExtendFunction CSDISDNEnable).

#include "talkres.h"
#include "conventions.h"

#define CSD_VALUE_UNKNOWN 0xFFFFFFFFu
// The control panel may be rewriting the key; the read is tried this often,
// one attempt straight after the other.
#define CSD_READ_ATTEMPTS 5

static void FormatCsdKeyPath(LPWSTR pszPath)
{
    wsprintfW(pszPath, TEXT("ControlPanel\\PhoneExtendFunction"));
}

void WINAPI GetCSDValue(DWORD *pdwValue)
{
    if (!pdwValue)
        return;
    *pdwValue = CSD_VALUE_UNKNOWN;
    for (int nAttempt = 0; nAttempt < CSD_READ_ATTEMPTS; ++nAttempt) {
        WCHAR szPath[SETTINGS_BUFFER_UNITS];
        FormatCsdKeyPath(szPath);
        HKEY hKey = NULL;
        if (SettingsOpenKey(HKEY_CURRENT_USER, szPath, &hKey) != ERROR_SUCCESS)
            continue;
        // A value of another type or size leaves the word unknown but is an
        // answer all the same.
        LONG lResult = SettingsReadDwordStrict(hKey, TEXT("CSDISDNEnable"), pdwValue);
        SettingsCloseKey(hKey);
        if (lResult == ERROR_SUCCESS)
            break;
    }
}

void WINAPI SetCSDValue(DWORD dwValue)
{
    WCHAR szPath[SETTINGS_BUFFER_UNITS];
    FormatCsdKeyPath(szPath);
    HKEY hKey = NULL;
    if (SettingsCreateKey(HKEY_CURRENT_USER, szPath, &hKey) != ERROR_SUCCESS)
        return;
    SettingsWriteDword(hKey, TEXT("CSDISDNEnable"), dwValue);
    SettingsCloseKey(hKey);
}
