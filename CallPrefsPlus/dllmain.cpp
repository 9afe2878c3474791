// The library entry of CallPrefsPlus and its one export: the control panel
// calls CallPrefsPlusAddPages while it builds the phone settings sheet, and
// the library hands it the Advanced page.

#include "callprefsplus.h"

HINSTANCE g_hInstance = NULL;

// 0x98: the tab shows the page's own title, and the callback moves the
// sheet's tabs when the page is made.
#define ADVANCED_PAGE_FLAGS (PSP_USETITLE | PSP_RTLREADING | PSP_USECALLBACK)
#define TITLE_CCH 260

BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID lpvReserved)
{
    if (fdwReason == DLL_PROCESS_ATTACH)
        g_hInstance = hinstDLL;
    return TRUE;
}

// The sheet's tabs go to the bottom when the page is made, as on every
// sheet of the device.
UINT CALLBACK AdvancedPageCallback(HWND hwnd, UINT uMsg, LPPROPSHEETPAGEW ppsp)
{
    if (uMsg == PSPCB_CREATE && hwnd) {
        HWND hwndTabs = GetDlgItem(hwnd, IDC_SHEET_TABS);
        if (hwndTabs)
            SetWindowLongW(hwndTabs, GWL_STYLE, GetWindowLongW(hwndTabs, GWL_STYLE) | TCS_BOTTOM);
    }
    return 1;
}

// Always TRUE: a page that cannot be made, or that the panel does not take
// (a null add-page function takes none), is simply not added.
BOOL WINAPI CallPrefsPlusAddPages(LPFNADDPROPSHEETPAGE pfnAddPage, LPARAM lParam)
{
    // The sheet copies the title with the page.
    WCHAR szTitle[TITLE_CCH];
    szTitle[0] = 0;
    LoadStringW(g_hInstance, IDS_ADVANCED_TITLE, szTitle, TITLE_CCH);

    PROPSHEETPAGEW psp;
    memset(&psp, 0, sizeof(psp));
    psp.dwSize = sizeof(PROPSHEETPAGEW);
    psp.dwFlags = ADVANCED_PAGE_FLAGS;
    psp.hInstance = g_hInstance;
    psp.pszTemplate = MAKEINTRESOURCEW(IDD_ADVANCED_PAGE);
    psp.pszTitle = szTitle;
    psp.pfnDlgProc = AdvancedPageProc;
    psp.lParam = 0;
    psp.pfnCallback = AdvancedPageCallback;

    HPROPSHEETPAGE hPage = CreatePropertySheetPageW(&psp);
    if (!hPage)
        return TRUE;
    if (!pfnAddPage || !pfnAddPage(hPage, lParam))
        DestroyPropertySheetPage(hPage);
    return TRUE;
}
