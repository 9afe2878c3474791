// The UI language and the soft keyboard as the helpers use them. The UI
// language is reached through the module that exports it, so talkres also
// runs on a platform build that lacks GetUserDefaultUILanguage.

#include <aygshell.h>

#include "ui.h"

typedef LANGID(WINAPI *PFN_GETUSERDEFAULTUILANGUAGE)(void);
// The UI language when the platform cannot tell it: English (United States).
#define TALKRES_DEFAULT_UI_LANGUAGE 0x0409

LANGID UiLanguage(void)
{
    HMODULE hCore = LoadLibraryW(TEXT("coredll.dll"));
    PFN_GETUSERDEFAULTUILANGUAGE pfn =
        hCore ? (PFN_GETUSERDEFAULTUILANGUAGE)(void (*)(void))GetProcAddressW(hCore, TEXT("GetUserDefaultUILanguage"))
              : NULL;
    LANGID wLanguage = pfn ? (LANGID)(pfn() & 0xFFFF) : TALKRES_DEFAULT_UI_LANGUAGE;
    if (hCore)
        FreeLibrary(hCore);
    return wLanguage;
}

void LowerSoftKeyboard(HWND hwnd)
{
    SHSipPreference(hwnd, SIP_DOWN);
}
