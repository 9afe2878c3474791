// The registry API of COREDLL.
#pragma once

#include "windef.h"

// The root keys are fixed handle values rather than results of an open call. The constant is
// unsigned, so going through ULONG_PTR zero-extends it on a 64-bit build: 0x80000000 becomes
// 0x0000000080000000, not 0xFFFFFFFF80000000.
#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)0x80000000)
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)0x80000001)
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)0x80000002)
#define HKEY_USERS ((HKEY)(ULONG_PTR)0x80000003)

#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
// Same value as REG_DWORD, so a switch over value types cannot have a case for both.
#define REG_DWORD_LITTLE_ENDIAN 4
#define REG_DWORD_BIG_ENDIAN 5
#define REG_LINK 6
#define REG_MULTI_SZ 7
#define REG_QWORD 11

#define REG_OPTION_NON_VOLATILE 0x0
#define REG_OPTION_VOLATILE 0x1
// These two are results passed back through lpdwDisposition, not dwOptions bits, although 0x1 is
// also REG_OPTION_VOLATILE.
#define REG_CREATED_NEW_KEY 0x1
#define REG_OPENED_EXISTING_KEY 0x2

#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
// Combines query (0x1), enumerate (0x8) and notify (0x10) into 0x19, plus 0x20000; KEY_WRITE
// likewise adds set value (0x2) and create subkey (0x4) to 0x20000.
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006
#define KEY_ALL_ACCESS 0xF003F

WINCE_BEGIN_C
__attribute__((visibility("default"))) LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved,
    LPWSTR lpClass, DWORD dwOptions, REGSAM samDesired, LPSECURITY_ATTRIBUTES lpSecurityAttributes,
    PHKEY phkResult, LPDWORD lpdwDisposition);
__attribute__((visibility("default"))) LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions,
    REGSAM samDesired, PHKEY phkResult);
// The registry calls return their error code directly, with 0 for success, so a plain truth test
// on the result reads backwards.
__attribute__((visibility("default"))) LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName,
    LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
__attribute__((visibility("default"))) LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved,
    DWORD dwType, const BYTE *lpData, DWORD cbData);
__attribute__((visibility("default"))) LONG RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName);
__attribute__((visibility("default"))) LONG RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey);
__attribute__((visibility("default"))) LONG RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName,
    LPDWORD lpcchName, LPDWORD lpReserved, LPWSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime);
// The name's size counts WCHAR units (cch) but the data's size counts bytes (cb), so a ten-unit
// string takes 20 bytes of data.
__attribute__((visibility("default"))) LONG RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName,
    LPDWORD lpcchValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
__attribute__((visibility("default"))) LONG RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass,
    LPDWORD lpReserved, LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
    LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
    LPDWORD lpcbSecurityDescriptor, PFILETIME lpftLastWriteTime);
__attribute__((visibility("default"))) LONG RegFlushKey(HKEY hKey);
__attribute__((visibility("default"))) LONG RegCloseKey(HKEY hKey);
WINCE_END_C
