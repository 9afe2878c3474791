// The platform shell (AYGSHELL) as the pack uses it.
#pragma once

#include "windows.h"

WINCE_BEGIN_C
// Reads a REG_DWORD of 4 bytes; *pdwData keeps its preset when it cannot.
__attribute__((visibility("default"))) HRESULT RegistryGetDWORD(HKEY hKey, LPCWSTR pszSubKey,
    LPCWSTR pszValueName, DWORD *pdwData);
// Reads a REG_SZ into a buffer of cchData units, always terminated on success.
__attribute__((visibility("default"))) HRESULT RegistryGetString(HKEY hKey, LPCWSTR pszSubKey,
    LPCWSTR pszValueName, LPWSTR pszData, UINT cchData);
// A bitmap from a BMP file of the device (a device path); NULL when the file
// is missing (ERROR_FILE_NOT_FOUND) or is not a bitmap (ERROR_INVALID_DATA).
__attribute__((visibility("default"))) HBITMAP SHLoadDIBitmap(LPCWSTR szFileName);
WINCE_END_C
