// The options sheet host: CreateVTOpt opens the video-call options as a
// maximized property sheet with bottom tabs and the soft-key menu bar, stores
// the record when the sheet is accepted, and closes the sheet when another
// application pushes it aside.

#include <aygshell.h>

#include "forwarding/cfpages.h"
#include "options.h"
#include "talkres.h"
#include "ui/ui.h"

int g_RepositionExpected = 0;
int g_SheetOrientation = 0;
int g_OrientationChanged = 0;

// The sheet window's procedure before the subclass.
static WNDPROC s_pfnSheetPrev = NULL;
// One sheet at a time: the subclass's previous procedure and the pages'
// state are module-wide, so a nested CreateVTOpt opens nothing.
static BOOL s_bSheetOpen = FALSE;

// The sheet's flags: PSH_PROPTITLE, PSH_PROPSHEETPAGE, PSH_USECALLBACK,
// PSH_HASHELP, PSH_MAXIMIZE and 0x1000, as the host's sheets have them.
#define OPTIONS_SHEET_FLAGS 0x3309
#define OPTIONS_SHEET_VERSION 0x020E
#define TITLE_CCH 260

int CurrentOrientation(void)
{
    int cx = GetSystemMetrics(SM_CXSCREEN);
    int cy = GetSystemMetrics(SM_CYSCREEN);
    if (cy > cx)
        return 1;
    if (cx > cy)
        return -1;
    return 0;
}

// The 192-dpi screens double the pages' font heights.
static void UpdateScreenScale(void)
{
    int cx = GetSystemMetrics(SM_CXSCREEN);
    int cy = GetSystemMetrics(SM_CYSCREEN);
    if ((cx == 640 && cy == 480) || (cx == 480 && cy == 640) || (cx == 800 && cy == 480) || (cx == 480 && cy == 800))
        g_ScreenScale = 2;
}

LRESULT CALLBACK OptionsSheetWndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_ACTIVATE:
        // Deactivated with no window named as taking over: another
        // application has the screen, and the sheet closes as cancelled.
        if (LOWORD(wParam) == WA_INACTIVE && lParam == 0)
            PostMessageW(hwnd, WM_COMMAND, IDCANCEL, 0);
        else
            g_SheetOrientation = CurrentOrientation();
        break;
    case WM_WININICHANGE:
        if (wParam == SETTINGCHANGE_RESET) {
            int nOrientation = CurrentOrientation();
            g_OrientationChanged = nOrientation != g_SheetOrientation ? 1 : 0;
            g_SheetOrientation = nOrientation;
        }
        break;
    case WM_WINDOWPOSCHANGED: {
        const WINDOWPOS *pwp = (const WINDOWPOS *)lParam;
        if (!g_RepositionExpected && pwp && (pwp->flags & SWP_NOOWNERZORDER)) {
            // Moved by the shell without a page having announced a child
            // window: closed, unless a rotation explains the move.
            if (!g_OrientationChanged)
                PostMessageW(hwnd, WM_COMMAND, IDCANCEL, 0);
            return 0;
        }
        g_RepositionExpected = 0;
        break;
    }
    default:
        break;
    }
    if (!s_pfnSheetPrev)
        return DefWindowProcW(hwnd, uMsg, wParam, lParam);
    return CallWindowProcW(s_pfnSheetPrev, hwnd, uMsg, wParam, lParam);
}

int CALLBACK OptionsSheetCallback(HWND hwndSheet, UINT uMsg, LPARAM lParam)
{
    switch (uMsg) {
    case PSCB_INITIALIZED: {
        HWND hwndTabs = GetDlgItem(hwndSheet, IDC_SHEET_TABS);
        if (!hwndTabs)
            return 0;
        SetWindowLongW(hwndTabs, GWL_STYLE, GetWindowLongW(hwndTabs, GWL_STYLE) | TCS_BOTTOM);
        WNDPROC pfnPrev = (WNDPROC)SetWindowLongPtrW(hwndSheet, GWLP_WNDPROC, (LONG_PTR)OptionsSheetWndProc);
        if (pfnPrev != OptionsSheetWndProc)
            s_pfnSheetPrev = pfnPrev;

        SHMENUBARINFO mbi;
        memset(&mbi, 0, sizeof(mbi));
        mbi.cbSize = sizeof(mbi);
        mbi.hwndParent = hwndSheet;
        mbi.dwFlags = SHCMBF_HMENU;
        mbi.nToolBarId = IDM_OPTIONS_MENUBAR;
        mbi.hInstRes = g_hInstance;
        SHCreateMenuBar(&mbi);

        WCHAR szTitle[TITLE_CCH];
        szTitle[0] = 0;
        LoadStringW(g_hInstance, IDS_OPTIONS_TITLE, szTitle, TITLE_CCH - 1);
        SetWindowTextW(hwndSheet, szTitle);
        return 0;
    }
    case PSCB_GETVERSION:
        return OPTIONS_SHEET_VERSION;
    case PSCB_GETTITLE:
        // The sheet's buffer holds MAX_PATH units: at most 259 and the terminator.
        if (lParam)
            LoadStringW(g_hInstance, IDS_OPTIONS_TITLE, (LPWSTR)lParam, MAX_PATH);
        return 0;
    default:
        return 0;
    }
}

// The sheet's pages from the left. A page that reaches video-call
// forwarding is left out while SupportCF is 0; only the display options page
// takes the option record.
typedef struct tagOptionsPageEntry {
    UINT uTemplateId;
    DLGPROC pfnDlgProc;
    BOOL bNeedsCF;
    BOOL bTakesRecord;
} OptionsPageEntry;

static const OptionsPageEntry s_OptionsPages[] = {
    {IDD_DISPLAY_PAGE, DisplayPageProc, FALSE, TRUE},
    {IDD_CALLSERVICES_PAGE, CallServicesPageProc, TRUE, FALSE},
    {IDD_ABOUT_PAGE, AboutPageProc, FALSE, FALSE},
};
#define OPTIONS_PAGE_COUNT ((int)(sizeof(s_OptionsPages) / sizeof(s_OptionsPages[0])))

int WINAPI CreateVTOpt(HWND hwndOwner)
{
    if (s_bSheetOpen)
        return 1;
    UpdateScreenScale();

    VTOptSetting setting;
    memset(&setting, 0, sizeof(setting));
    VideoCFSettings cf;
    memset(&cf, 0, sizeof(cf));
    GetVTOptSetting(&setting);
    GetVideoCFSettings(&cf);
    LoadDBMUIFlag();

    PROPSHEETPAGEW pages[OPTIONS_PAGE_COUNT];
    memset(pages, 0, sizeof(pages));
    UINT nPages = 0;
    for (int i = 0; i < OPTIONS_PAGE_COUNT; ++i) {
        const OptionsPageEntry *pEntry = &s_OptionsPages[i];
        if (pEntry->bNeedsCF && !cf.SupportCF)
            continue;
        PROPSHEETPAGEW *pPage = &pages[nPages++];
        pPage->dwSize = sizeof(PROPSHEETPAGEW);
        pPage->dwFlags = PSP_DEFAULT;
        pPage->hInstance = g_hInstance;
        pPage->pszTemplate = MAKEINTRESOURCEW(pEntry->uTemplateId);
        pPage->pfnDlgProc = pEntry->pfnDlgProc;
        pPage->lParam = pEntry->bTakesRecord ? (LPARAM)&setting : 0;
    }

    PROPSHEETHEADERW psh;
    memset(&psh, 0, sizeof(psh));
    psh.dwSize = sizeof(PROPSHEETHEADERW);
    psh.dwFlags = OPTIONS_SHEET_FLAGS;
    psh.hwndParent = hwndOwner;
    psh.hInstance = g_hInstance;
    psh.pszCaption = TEXT("");
    psh.nPages = nPages;
    psh.nStartPage = 0;
    psh.ppsp = pages;
    psh.pfnCallback = OptionsSheetCallback;

    s_bSheetOpen = TRUE;
    int nResult = RunPropertySheet(&psh);
    s_bSheetOpen = FALSE;
    s_pfnSheetPrev = NULL;
    if (nResult == 1)
        SetVTOptSetting(&setting);
    return 1;
}
