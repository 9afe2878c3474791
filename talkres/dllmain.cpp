// The library entry of talkres: keeps the module instance handle, from which
// talkres loads its own dialog templates and strings.

#include <windows.h>

#include "talkres.h"

HINSTANCE g_hInstance = NULL;

BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID lpvReserved)
{
    if (fdwReason == DLL_PROCESS_ATTACH)
        g_hInstance = hinstDLL;
    return TRUE;
}
