// The phone settings the host phone application reads (and the few it
// changes) below the maker key.

#include "talkres.h"
#include "conventions.h"

// Reads and writes values in the Phone, DirectShow and Camera\Common subkeys of the maker key
// through the shared settings functions. Keys are reached anew on each use and created when
// missing, so a change shows at the next read. A missing value yields the default given at its
// read. When the key itself cannot be reached, structures and buffers keep the caller's contents,
// while functions that return a setting give a fixed value.
#define BRIGHTNESS_DEFAULT 2
#define BRIGHTNESS_MIN 1
#define BRIGHTNESS_MAX 5

void WINAPI GetPhoneSettings(PhoneSettings *pSettings)
{
    if (!pSettings)
        return;
    HKEY hMaker = NULL;
    // The failure is not reported, so a caller that needs known values in that case must preset
    // the structure.
    if (SettingsCreateMakerKey(&hMaker) != ERROR_SUCCESS)
        return;

    HKEY hPhone = NULL;
    // The two subkeys are independent: if this one fails, its fields are skipped and ColorKey is
    // still read.
    if (SettingsCreateKey(hMaker, g_szPhoneSubkey, &hPhone) == ERROR_SUCCESS) {
        pSettings->bShowHideAccum = SettingsReadFlag(hPhone, TEXT("bShowHideAccum"), 0);
        pSettings->CallWaitingMsg = SettingsReadRaw(hPhone, TEXT("CallWaitingMsg"), 1);
        pSettings->bSupport3rdCall = SettingsReadFlag(hPhone, TEXT("bSupport3rdCall"), 0);
        SettingsReadString(hPhone, TEXT("PartnerMaleIconPath"), TEXT("\\windows\\predefined_image_male.png"),
                           pSettings->PartnerMaleIconPath);
        SettingsReadString(hPhone, TEXT("PartnerFemaleIconPath"), TEXT("\\windows\\predefined_image_female.png"),
                           pSettings->PartnerFemaleIconPath);
        SettingsReadString(hPhone, TEXT("WaitingTone"), TEXT(""), pSettings->WaitingTone);
        // Only a stored 1 sets this field, whereas the flags above also accept other non-zero
        // values such as 2.
        pSettings->SetConferenceInvalidate = SettingsReadExactOne(hPhone, TEXT("SetConferenceInvalidate"), 0);
        SettingsCloseKey(hPhone);
    }

    HKEY hDirectShow = NULL;
    if (SettingsCreateKey(hMaker, TEXT("DirectShow"), &hDirectShow) == ERROR_SUCCESS) {
        pSettings->ColorKey = SettingsReadRaw(hDirectShow, TEXT("ColorKey"), 0);
        SettingsCloseKey(hDirectShow);
    }

    SettingsCloseKey(hMaker);
}

DWORD WINAPI fnGetBrightnessPos(void)
{
    HKEY hPhone = NULL;
    if (SettingsCreatePhoneKey(&hPhone) != ERROR_SUCCESS)
        return BRIGHTNESS_DEFAULT;
    // The default 2 lies inside the limits 1 to 5 and passes them unchanged. A stored 0 comes back
    // as 1, 3 as 3 and 9 as 5; the value is unsigned, so 0xFFFFFFFF also gives 5.
    DWORD dwPos = SettingsReadRaw(hPhone, TEXT("BrightnessPos"), BRIGHTNESS_DEFAULT);
    SettingsCloseKey(hPhone);
    // Limited on reading only: the stored value stays as it was written.
    if (dwPos >= BRIGHTNESS_MAX)
        return BRIGHTNESS_MAX;
    if (dwPos <= BRIGHTNESS_MIN)
        return BRIGHTNESS_MIN;
    return dwPos;
}

LONG WINAPI fnSetBrightnessPos(DWORD dwPos)
{
    HKEY hPhone = NULL;
    LONG lResult = SettingsCreatePhoneKey(&hPhone);
    if (lResult != ERROR_SUCCESS)
        return lResult;
    // Stored without limits: 9 stays 9 in the registry, and fnGetBrightnessPos returns it as 5.
    SettingsWriteDword(hPhone, TEXT("BrightnessPos"), dwPos);
    return SettingsCloseKey(hPhone);
}

LONG WINAPI GetPDPSettings(PDPSettings *pSettings)
{
    if (!pSettings)
        return ERROR_INVALID_PARAMETER;
    HKEY hPhone = NULL;
    LONG lResult = SettingsCreatePhoneKey(&hPhone);
    if (lResult != ERROR_SUCCESS)
        return lResult;
    pSettings->CheckConnection = SettingsReadFlag(hPhone, TEXT("CheckConnection"), 0);
    pSettings->ShowPDPMsg = SettingsReadFlag(hPhone, TEXT("ShowPDPMsg"), 1);
    return SettingsCloseKey(hPhone);
}

// The exact-one reading of a phone key value whose default is 1; 0 when the
// key cannot be reached.
static BOOL ReadSupportSwitch(LPCWSTR pszName)
{
    HKEY hPhone = NULL;
    if (SettingsCreatePhoneKey(&hPhone) != ERROR_SUCCESS)
        return 0;
    // With no value stored the switch is on; a stored 2 turns it off just as 0 does.
    BOOL bOn = SettingsReadExactOne(hPhone, pszName, 1);
    SettingsCloseKey(hPhone);
    return bOn;
}

BOOL WINAPI GetMultiLineSettings(void)
{
    return ReadSupportSwitch(TEXT("SupportMultiLine"));
}

BOOL WINAPI GetPumpkeySettings(void)
{
    return ReadSupportSwitch(TEXT("SupportPumpkey"));
}

void WINAPI GetLine2Ringtone(LPWSTR pszRingtone)
{
    if (!pszRingtone)
        return;
    // The reading goes through this local buffer, so pszRingtone is written only once the key is
    // open.
    WCHAR szRingtone[SETTINGS_BUFFER_UNITS];
    memset(szRingtone, 0, sizeof(szRingtone));
    HKEY hPhone = NULL;
    if (SettingsCreatePhoneKey(&hPhone) != ERROR_SUCCESS)
        return;
    // The reading yields at most 128 characters, which the caller's 129 units hold.
    SettingsReadString(hPhone, TEXT("MultiLine2Ringtone"), TEXT(""), szRingtone);
    wcscpy(pszRingtone, szRingtone);
    SettingsCloseKey(hPhone);
}

void WINAPI SetOrientation(DWORD dwValue)
{
    HKEY hMaker = NULL;
    HKEY hCamera = NULL;
    // One call creates both levels of Camera\Common when they are missing.
    if (SettingsCreateMakerSubkey(TEXT("Camera\\Common"), &hMaker, &hCamera) != ERROR_SUCCESS)
        return;
    SettingsWriteDword(hCamera, TEXT("RotateScreen"), dwValue);
    SettingsCloseMakerSubkey(hMaker, hCamera);
}

void WINAPI SetCallSession(DWORD dwValue)
{
    HKEY hMaker = NULL;
    HKEY hPhone = NULL;
    // Takes two steps through the maker key but arrives at the same key that GetCallSession opens
    // in one.
    if (SettingsCreateMakerSubkey(g_szPhoneSubkey, &hMaker, &hPhone) != ERROR_SUCCESS)
        return;
    SettingsWriteDword(hPhone, TEXT("VTCallSession"), dwValue);
    SettingsCloseMakerSubkey(hMaker, hPhone);
}

DWORD WINAPI GetCallSession(void)
{
    HKEY hPhone = NULL;
    if (SettingsCreatePhoneKey(&hPhone) != ERROR_SUCCESS)
        return 0;
    // A result of 0 can mean a stored 0, a missing value or a key out of reach.
    DWORD dwValue = SettingsReadRaw(hPhone, TEXT("VTCallSession"), 0);
    SettingsCloseKey(hPhone);
    return dwValue;
}
