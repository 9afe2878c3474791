// The UI language, the soft keyboard and the property sheet as the helpers
// and pages use them. The UI language is reached through the module that
// exports it, so talkres also runs on a platform build that lacks
// GetUserDefaultUILanguage.

#include <aygshell.h>
#include <commctrl.h>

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

typedef int(WINAPI *PFN_PROPERTYSHEETW)(LPCPROPSHEETHEADERW);

int RunPropertySheet(LPCPROPSHEETHEADERW pHeader)
{
    // COMMCTRL's sheet, imported by ordinal as the device's host does.
    HMODULE hCommCtrl = LoadLibraryW(TEXT("commctrl.dll"));
    PFN_PROPERTYSHEETW pfnPropertySheet =
        hCommCtrl ? (PFN_PROPERTYSHEETW)(void (*)(void))GetProcAddressW(hCommCtrl, MAKEINTRESOURCEW(18)) : NULL;
    int nResult = pfnPropertySheet ? pfnPropertySheet(pHeader) : -1;
    if (hCommCtrl)
        FreeLibrary(hCommCtrl);
    return nResult;
}
