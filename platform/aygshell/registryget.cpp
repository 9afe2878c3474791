// AYGSHELL's one-call registry readers.

#include <aygshell.h>

extern "C" {

HRESULT RegistryGetDWORD(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName, DWORD *pdwData)
{
    if (!pdwData)
        return E_INVALIDARG;
    HKEY key;
    LONG r = RegOpenKeyExW(hKey, pszSubKey, 0, 0, &key);
    if (r != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(r);
    DWORD type = 0, value = 0, size = sizeof value;
    r = RegQueryValueExW(key, pszValueName, nullptr, &type, (LPBYTE)&value, &size);
    RegCloseKey(key);
    if (r != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(r);
    if (type != REG_DWORD || size != sizeof value)
        return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
    *pdwData = value;
    return S_OK;
}

HRESULT RegistryGetString(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName, LPWSTR pszData, UINT cchData)
{
    if (!pszData || cchData == 0)
        return E_INVALIDARG;
    HKEY key;
    LONG r = RegOpenKeyExW(hKey, pszSubKey, 0, 0, &key);
    if (r != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(r);
    DWORD type = 0, size = 0;
    r = RegQueryValueExW(key, pszValueName, nullptr, &type, nullptr, &size);
    if (r == ERROR_SUCCESS && type != REG_SZ && type != REG_EXPAND_SZ)
        r = ERROR_INVALID_DATA;
    if (r == ERROR_SUCCESS && size > cchData * sizeof(WCHAR) + sizeof(WCHAR))
        r = ERROR_INSUFFICIENT_BUFFER;
    if (r == ERROR_SUCCESS) {
        // Read into a buffer one unit larger, so an unterminated value still
        // comes out terminated.
        DWORD cb = cchData * sizeof(WCHAR);
        r = RegQueryValueExW(key, pszValueName, nullptr, &type, (LPBYTE)pszData, &cb);
        if (r == ERROR_SUCCESS) {
            size_t units = cb / sizeof(WCHAR);
            if (units >= cchData && (units == 0 || pszData[units - 1] != 0))
                r = ERROR_INSUFFICIENT_BUFFER;
            else if (units < cchData)
                pszData[units] = 0;
        }
    }
    RegCloseKey(key);
    return r == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(r);
}

}  // extern "C"
