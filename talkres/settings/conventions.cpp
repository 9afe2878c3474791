// The settings store conventions shared by every settings function of talkres.

#include "conventions.h"

// The maker word, formatted into the maker key path "Software\<maker>".
static const WCHAR kMakerWord[] = TEXT("Velmor");

// Yields "Software\Velmor", 15 characters and the terminator, so pszPath needs at least 16 units.
// wsprintfW is not told the buffer's size; both callers pass SETTINGS_BUFFER_UNITS, and a longer
// maker word must still fit that.
static void FormatMakerKeyPath(LPWSTR pszPath)
{
    wsprintfW(pszPath, TEXT("Software\\%s"), kMakerWord);
}

const WCHAR g_szPhoneSubkey[] = TEXT("Phone");
// Spells the maker word out again, so a change to kMakerWord must be made here too, or the
// one-step and two-step routes reach different keys. The capital W makes no difference, as
// registry key names are compared without regard to case.
const WCHAR g_szPhoneKeyPath[] = TEXT("SoftWare\\Velmor\\Phone");

LONG SettingsCreateKey(HKEY hParent, LPCWSTR pszPath, HKEY *phKey)
{
    DWORD dwDisposition = 0;
    HKEY hKey = NULL;
    // Whether the key was created or already there lands in dwDisposition and goes no further, so
    // callers cannot tell the two apart.
    LONG lResult = RegCreateKeyExW(hParent, pszPath, 0, (LPWSTR)TEXT(""), 0, 0, NULL, &hKey, &dwDisposition);
    if (lResult == ERROR_SUCCESS)
        *phKey = hKey;
    return lResult;
}

LONG SettingsOpenKey(HKEY hParent, LPCWSTR pszPath, HKEY *phKey)
{
    HKEY hKey = NULL;
    LONG lResult = RegOpenKeyExW(hParent, pszPath, 0, 0, &hKey);
    if (lResult == ERROR_SUCCESS)
        *phKey = hKey;
    return lResult;
}

LONG SettingsCloseKey(HKEY hKey)
{
    return RegCloseKey(hKey);
}

LONG SettingsCreateMakerKey(HKEY *phKey)
{
    WCHAR szPath[SETTINGS_BUFFER_UNITS];
    FormatMakerKeyPath(szPath);
    return SettingsCreateKey(HKEY_LOCAL_MACHINE, szPath, phKey);
}

LONG SettingsOpenMakerKey(HKEY *phKey)
{
    WCHAR szPath[SETTINGS_BUFFER_UNITS];
    FormatMakerKeyPath(szPath);
    return SettingsOpenKey(HKEY_LOCAL_MACHINE, szPath, phKey);
}

LONG SettingsCreatePhoneKey(HKEY *phKey)
{
    return SettingsCreateKey(HKEY_LOCAL_MACHINE, g_szPhoneKeyPath, phKey);
}

LONG SettingsCreateMakerSubkey(LPCWSTR pszSubkey, HKEY *phMaker, HKEY *phSubkey)
{
    HKEY hMaker = NULL;
    LONG lResult = SettingsCreateMakerKey(&hMaker);
    if (lResult != ERROR_SUCCESS)
        return lResult;
    // Both handles stay local until both keys are open, so a caller that gets an error has nothing
    // to close.
    HKEY hSubkey = NULL;
    lResult = SettingsCreateKey(hMaker, pszSubkey, &hSubkey);
    if (lResult != ERROR_SUCCESS) {
        SettingsCloseKey(hMaker);
        return lResult;
    }
    *phMaker = hMaker;
    *phSubkey = hSubkey;
    return ERROR_SUCCESS;
}

void SettingsCloseMakerSubkey(HKEY hMaker, HKEY hSubkey)
{
    SettingsCloseKey(hSubkey);
    SettingsCloseKey(hMaker);
}

LONG SettingsQueryDword(HKEY hKey, LPCWSTR pszName, DWORD *pdwValue, DWORD *pdwType, DWORD *pcbData)
{
    // The preset 0 matters for values shorter than four bytes: the query succeeds and fills only
    // the low bytes, so a stored 2-byte 01 00 reads as 1. A value longer than four bytes fails
    // with ERROR_MORE_DATA and counts as unreadable.
    DWORD dwValue = 0;
    DWORD dwType = 0;
    DWORD cbData = 4;
    LONG lResult = RegQueryValueExW(hKey, pszName, NULL, &dwType, (LPBYTE)&dwValue, &cbData);
    if (lResult == ERROR_SUCCESS)
        *pdwValue = dwValue;
    // Type and size are handed out whatever the status, unlike the value, so check the status
    // before using them.
    if (pdwType)
        *pdwType = dwType;
    if (pcbData)
        *pcbData = cbData;
    return lResult;
}

BOOL SettingsReadFlag(HKEY hKey, LPCWSTR pszName, BOOL bDefault)
{
    DWORD dwValue = 0;
    if (SettingsQueryDword(hKey, pszName, &dwValue, NULL, NULL) != ERROR_SUCCESS)
        return bDefault;
    // A stored 0 gives FALSE even when bDefault is TRUE; the default stands in only for a failed
    // query.
    return dwValue != 0 ? TRUE : FALSE;
}

BOOL SettingsReadExactOne(HKEY hKey, LPCWSTR pszName, BOOL bDefault)
{
    DWORD dwValue = 0;
    if (SettingsQueryDword(hKey, pszName, &dwValue, NULL, NULL) != ERROR_SUCCESS)
        return bDefault;
    // A stored 2 gives FALSE here but TRUE from SettingsReadFlag, so the two readings are not
    // interchangeable.
    return dwValue == 1 ? TRUE : FALSE;
}

DWORD SettingsReadRaw(HKEY hKey, LPCWSTR pszName, DWORD dwDefault)
{
    DWORD dwValue = 0;
    if (SettingsQueryDword(hKey, pszName, &dwValue, NULL, NULL) != ERROR_SUCCESS)
        return dwDefault;
    return dwValue;
}

LONG SettingsReadDwordStrict(HKEY hKey, LPCWSTR pszName, DWORD *pdwField)
{
    DWORD dwValue = 0;
    DWORD dwType = 0;
    DWORD cbData = 0;
    LONG lResult = SettingsQueryDword(hKey, pszName, &dwValue, &dwType, &cbData);
    // A 4-byte REG_BINARY value passes the other 32-bit readings but is left out here.
    if (lResult == ERROR_SUCCESS && dwType == REG_DWORD && cbData == 4)
        *pdwField = dwValue;
    return lResult;
}

void SettingsReadString(HKEY hKey, LPCWSTR pszName, LPCWSTR pszDefault, LPWSTR pszField)
{
    // The zero fill terminates whatever the query leaves in the buffer: it
    // writes at most 259 of its 520 bytes.
    WCHAR szBuffer[SETTINGS_BUFFER_UNITS];
    memset(szBuffer, 0, sizeof(szBuffer));
    DWORD dwType = REG_SZ;
    DWORD cbData = SETTINGS_STRING_QUERY_BYTES;
    LONG lResult = RegQueryValueExW(hKey, pszName, NULL, &dwType, (LPBYTE)szBuffer, &cbData);
    // A value stored without its terminator can fit the query with 129
    // characters; it counts as too long, like one stored with its terminator,
    // so the field never receives more than 128 characters.
    if (lResult == ERROR_SUCCESS && wcslen(szBuffer) <= SETTINGS_STRING_MAX_CHARS)
        wcscpy(pszField, szBuffer);
    else
        wcscpy(pszField, pszDefault);
}

void SettingsWriteDword(HKEY hKey, LPCWSTR pszName, DWORD dwValue)
{
    RegSetValueExW(hKey, pszName, 0, REG_DWORD, (const BYTE *)&dwValue, 4);
}

void SettingsWriteString(HKEY hKey, LPCWSTR pszName, LPCWSTR pszValue)
{
    // The size counts the terminator: "abc" is stored as (3 + 1) x 2 = 8 bytes.
    RegSetValueExW(hKey, pszName, 0, REG_SZ, (const BYTE *)pszValue, (DWORD)((wcslen(pszValue) + 1) * sizeof(WCHAR)));
}
