// The conventions by which talkres reaches and reads the settings store (the
// registry): every call reaches the keys it needs, reads or writes its values
// and closes the keys, inner key first, before it returns. Nothing is cached.
#pragma once

#include <windows.h>

// Units of every path and string work buffer.
#define SETTINGS_BUFFER_UNITS MAX_PATH
// A string query passes this many bytes, so a stored string of up to 128
// characters with its terminator (258 bytes) fits and a longer one does not.
#define SETTINGS_STRING_QUERY_BYTES 259
#define SETTINGS_STRING_MAX_CHARS 128

// "Phone", the phone key below the maker key.
extern const WCHAR g_szPhoneSubkey[];
// "SoftWare\Velmor\Phone", the phone key reached in one step.
extern const WCHAR g_szPhoneKeyPath[];

// Create-access: the key is opened and created (with missing parents) when it
// is missing. Returns the registry status; *phKey is set only on success.
LONG SettingsCreateKey(HKEY hParent, LPCWSTR pszPath, HKEY *phKey);
// Open-access: a missing key is a failure and nothing is created.
LONG SettingsOpenKey(HKEY hParent, LPCWSTR pszPath, HKEY *phKey);
LONG SettingsCloseKey(HKEY hKey);

// The maker key, HKLM "Software\Velmor", its path formatted from the maker word.
LONG SettingsCreateMakerKey(HKEY *phKey);
LONG SettingsOpenMakerKey(HKEY *phKey);
// The phone key in one step through "SoftWare\Velmor\Phone" (create-access).
LONG SettingsCreatePhoneKey(HKEY *phKey);
// The maker key, then pszSubkey below it (create-access). On failure whatever
// was reached is closed again and the error of the failing step is returned.
LONG SettingsCreateMakerSubkey(LPCWSTR pszSubkey, HKEY *phMaker, HKEY *phSubkey);
// Closes a key reached by SettingsCreateMakerSubkey and its maker key.
void SettingsCloseMakerSubkey(HKEY hMaker, HKEY hSubkey);

// Queries a 32-bit value into a 4-byte buffer with the size 4. pdwType and
// pcbData receive the stored type and size (either may be null).
LONG SettingsQueryDword(HKEY hKey, LPCWSTR pszName, DWORD *pdwValue, DWORD *pdwType, DWORD *pcbData);

// The readings. A value is unreadable when its query fails; then the default
// is the result. The type of a 4-byte value is not examined.
// Flag: non-zero gives 1, zero gives 0.
BOOL SettingsReadFlag(HKEY hKey, LPCWSTR pszName, BOOL bDefault);
// Exact-one: exactly 1 gives 1, anything else 0.
BOOL SettingsReadExactOne(HKEY hKey, LPCWSTR pszName, BOOL bDefault);
// Raw: the stored 32-bit value unchanged.
DWORD SettingsReadRaw(HKEY hKey, LPCWSTR pszName, DWORD dwDefault);
// REG_DWORD of 4 bytes only: *pdwField is set only when the query succeeds and
// the value is REG_DWORD of 4 bytes; otherwise it keeps its preset. Returns the
// query's status (a value of the wrong type or size still returns 0).
LONG SettingsReadDwordStrict(HKEY hKey, LPCWSTR pszName, DWORD *pdwField);
// String: copies the stored string, or pszDefault when the value is unreadable
// or longer than 128 characters, into pszField (at least 129 units).
void SettingsReadString(HKEY hKey, LPCWSTR pszName, LPCWSTR pszDefault, LPWSTR pszField);

// Writes a REG_DWORD of 4 bytes; the result is not examined.
void SettingsWriteDword(HKEY hKey, LPCWSTR pszName, DWORD dwValue);
// Writes a REG_SZ of (characters + 1) x 2 bytes; the result is not examined.
void SettingsWriteString(HKEY hKey, LPCWSTR pszName, LPCWSTR pszValue);
