// AYGSHELL's one-call registry readers.

#include <aygshell.h>

#include <vector>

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
    // The value is read whole into a buffer of its own, one unit larger, so
    // that an unterminated value comes out terminated and the caller's buffer
    // is written only when the string fits.
    DWORD type = 0, size = 0;
    r = RegQueryValueExW(key, pszValueName, nullptr, &type, nullptr, &size);
    std::vector<WCHAR> text;
    if (r == ERROR_SUCCESS) {
        text.assign(size / sizeof(WCHAR) + 1, 0);
        r = RegQueryValueExW(key, pszValueName, nullptr, &type, (LPBYTE)text.data(), &size);
    }
    RegCloseKey(key);
    if (r == ERROR_SUCCESS && type != REG_SZ && type != REG_EXPAND_SZ)
        r = ERROR_INVALID_DATA;
    if (r != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(r);
    size_t len = wcsnlen(text.data(), size / sizeof(WCHAR));
    if (len + 1 > cchData)
        return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    memcpy(pszData, text.data(), len * sizeof(WCHAR));
    pszData[len] = 0;
    return S_OK;
}

}  // extern "C"
