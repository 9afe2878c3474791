// The library entry of talkres: keeps the module instance handle, from which
// talkres loads its own dialog templates and strings, and makes the header
// painter's style. At unload it stops a blinking LED, whose thread would
// otherwise go on running in unloaded code, and destroys the style.

#include <windows.h>

#include "settings/deviceservices.h"
#include "talkres.h"
#include "ui/ui.h"

HINSTANCE g_hInstance = NULL;

BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID lpvReserved)
{
    if (fdwReason == DLL_PROCESS_ATTACH) {
        g_hInstance = hinstDLL;
        HeaderStyleAttach();
    } else if (fdwReason == DLL_PROCESS_DETACH) {
        StopBlinkAtDetach();
        HeaderStyleDetach();
    }
    return TRUE;
}
