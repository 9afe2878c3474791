// Two platform calls reached through the module that exports them, so talkres
// also runs on a platform build that lacks them: GetUserDefaultUILanguage
// (COREDLL) and SHSipPreference (AYGSHELL).

#include "ui.h"

typedef LANGID(WINAPI *PFN_GETUSERDEFAULTUILANGUAGE)(void);
typedef BOOL(WINAPI *PFN_SHSIPPREFERENCE)(HWND, int);

// SIP_DOWN of SHSipPreference.
#define TALKRES_SIP_DOWN 1
// The UI language when the platform cannot tell it: English (United States).
#define TALKRES_DEFAULT_UI_LANGUAGE 0x0409

LANGID UiLanguage(void)
{
    HMODULE hCore = GetModuleHandleW(TEXT("coredll.dll"));
    PFN_GETUSERDEFAULTUILANGUAGE pfn =
        hCore ? (PFN_GETUSERDEFAULTUILANGUAGE)GetProcAddressW(hCore, TEXT("GetUserDefaultUILanguage")) : NULL;
    if (!pfn)
        return TALKRES_DEFAULT_UI_LANGUAGE;
    return (LANGID)(pfn() & 0xFFFF);
}

void LowerSoftKeyboard(HWND hwnd)
{
    HMODULE hShell = GetModuleHandleW(TEXT("aygshell.dll"));
    PFN_SHSIPPREFERENCE pfn = hShell ? (PFN_SHSIPPREFERENCE)GetProcAddressW(hShell, TEXT("SHSipPreference")) : NULL;
    if (pfn)
        pfn(hwnd, TALKRES_SIP_DOWN);
}
