// A video-telephony library that lacks one export: built four times, each
// export list leaving one of the four out. Every call of an export is
// counted under HKLM\Software\VTLacks (value "calls"), so a test sees that a
// binding that failed never called into the library.

#include <velmor3gvt.h>
#include <windows.h>

namespace {

int Count()
{
    HKEY key;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, TEXT("Software\\VTLacks"), 0, NULL, 0, 0, NULL, &key, NULL) !=
        ERROR_SUCCESS)
        return 0;
    DWORD calls = 0, size = sizeof calls;
    if (RegQueryValueExW(key, TEXT("calls"), NULL, NULL, (BYTE *)&calls, &size) != ERROR_SUCCESS)
        calls = 0;
    ++calls;
    RegSetValueExW(key, TEXT("calls"), 0, REG_DWORD, (const BYTE *)&calls, sizeof calls);
    RegCloseKey(key);
    return 7;
}

}  // namespace

extern "C" {

DLLEXPORT int WINAPI Velmor3GVT_GetVersion(void) { return Count(); }
DLLEXPORT int WINAPI Velmor3GVT_GetCF(VideoCFRequest *) { return Count(); }
DLLEXPORT int WINAPI Velmor3GVT_SetCF(VideoCFRequest *) { return Count(); }
DLLEXPORT int WINAPI Velmor3GVT_SSCancel(void) { return Count(); }

}  // extern "C"
