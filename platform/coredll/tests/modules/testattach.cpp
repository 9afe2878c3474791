// A test module whose entry point records each notification in the registry
// under HKLM\Software\CoredllTests\Attach: counters "attach" and "detach",
// the handle it was given ("handle") and that handle's module file name
// ("path"). With the value "refuse" set to 1 it fails its attach.

#include <windows.h>

namespace {

// A plain static: only a real unload and reload sets it back to 0.
int g_attached = 0;

const WCHAR kKey[] = TEXT("Software\\CoredllTests\\Attach");

void Bump(HKEY key, LPCWSTR name)
{
    DWORD v = 0, size = sizeof v;
    if (RegQueryValueExW(key, name, NULL, NULL, (BYTE *)&v, &size) != ERROR_SUCCESS)
        v = 0;
    ++v;
    RegSetValueExW(key, name, 0, REG_DWORD, (const BYTE *)&v, sizeof v);
}

}  // namespace

extern "C" {

DLLEXPORT BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID lpvReserved)
{
    HKEY key;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, NULL, 0, 0, NULL, &key, NULL) != ERROR_SUCCESS)
        return TRUE;
    BOOL result = TRUE;
    if (fdwReason == DLL_PROCESS_ATTACH) {
        ++g_attached;
        Bump(key, TEXT("attach"));
        DWORD refuse = 0, size = sizeof refuse;
        if (RegQueryValueExW(key, TEXT("refuse"), NULL, NULL, (BYTE *)&refuse, &size) == ERROR_SUCCESS &&
            refuse == 1)
            result = FALSE;
    } else if (fdwReason == DLL_PROCESS_DETACH) {
        Bump(key, TEXT("detach"));
    }
    DWORD handle = (DWORD)(UINT_PTR)hinstDLL;
    RegSetValueExW(key, TEXT("handle"), 0, REG_DWORD, (const BYTE *)&handle, sizeof handle);
    WCHAR path[MAX_PATH];
    DWORD n = GetModuleFileNameW(hinstDLL, path, MAX_PATH);
    if (n == 0)
        path[0] = 0;
    RegSetValueExW(key, TEXT("path"), 0, REG_SZ, (const BYTE *)path, (DWORD)((wcslen(path) + 1) * sizeof(WCHAR)));
    RegCloseKey(key);
    return result;
}

// How many attaches this mapping of the module has seen.
DLLEXPORT int AttachCount(void) { return g_attached; }

}  // extern "C"
