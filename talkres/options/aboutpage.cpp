// The about page: the title, the version line (the constant "2.5" and the
// video-telephony library's version), the maker's logo from a bitmap file of
// the device and the year line (the sign and the year of talkres's file).
// The normal presentation keeps the template's layout, enlarges two fonts
// and centres the logo below the version line; the large-button
// presentation puts six text lines and a second logo at fixed pixel places
// per orientation. The page scrolls when its lines reach below it.

#include <aygshell.h>

#include "forwarding/forwarding.h"
#include "options.h"
#include "talkres.h"
#include "ui/ui.h"

#define IDC_ABOUT_TITLE 1030
#define IDC_ABOUT_FURTHER 1032
#define IDC_ABOUT_YEAR 1033
#define IDC_ABOUT_LAST 1034
#define IDC_ABOUT_SECOND 1035
#define IDC_ABOUT_VERSION 7209

#define IDS_ABOUT_TITLE 7212

#define ABOUT_LOGO_FILE TEXT("\\Windows\\VELMORABOUTLOGO.BMP")
#define ABOUT_LARGE_LOGO_FILE TEXT("\\Windows\\VELMORABOUTLOGO2.BMP")
#define ABOUT_LARGE_FACE TEXT("Helvetica Neue LTd Pro 55 Roman")
// The key whose presence keeps the maker's logo off the page.
#define ABOUT_NO_LOGO_KEY TEXT("ControlPanel\\LV")
#define ABOUT_VERSION_PREFIX TEXT("2.5")
#define ABOUT_COPYRIGHT_SIGN 0x00A9

// The lines as the page shows them: at most this many characters.
#define ABOUT_LINE_CCH 256
// wsprintfW writes at most 1024 units, its terminator included.
#define FORMAT_OUTPUT_CCH 1024
// The normal presentation's two fonts, before ScreenScale.
#define ABOUT_FONT_HEIGHT 16
#define ABOUT_LARGE_LOGO_CX 109
#define ABOUT_LARGE_LOGO_CY 41

// One line (or, entry 0, the logo) of the large-button presentation: its
// font and its place in portrait and in landscape, in pixels of the
// 480 x 800 screen; and, while the page is open, its window and font.
typedef struct tagAboutPlacement {
    int nId;  // 0: the logo
    int nFontHeight;
    int nFontWeight;
    DWORD dwAlignment;
    int xPortrait, yPortrait, cxPortrait;
    int xLandscape, yLandscape, cxLandscape;
    HWND hwnd;
    HFONT hFont;
} AboutPlacement;

#define ABOUT_ENTRIES 7

static AboutPlacement s_AboutPlacementTable[ABOUT_ENTRIES] = {
    {0, 0, 0, 0, 186, 479, ABOUT_LARGE_LOGO_CX, 346, 171, ABOUT_LARGE_LOGO_CX, NULL, NULL},
    {IDC_ABOUT_TITLE, 43, 500, SS_CENTER, 0, 188, 480, 0, 12, 800, NULL, NULL},
    {IDC_ABOUT_SECOND, 22, 500, SS_CENTER, 0, 246, 480, 0, 70, 800, NULL, NULL},
    {IDC_ABOUT_VERSION, 22, 500, SS_CENTER, 0, 278, 480, 0, 102, 800, NULL, NULL},
    {IDC_ABOUT_YEAR, 14, 500, SS_CENTER, 0, 530, 480, 0, 221, 800, NULL, NULL},
    {IDC_ABOUT_FURTHER, 14, 500, SS_CENTER, 0, 545, 480, 0, 236, 800, NULL, NULL},
    {IDC_ABOUT_LAST, 14, 500, SS_CENTER, 0, 560, 480, 0, 251, 800, NULL, NULL},
};

// The windows the page places and scrolls: slot 0 the logo, slots 1-6 the
// lines in table order, each with its place at scroll position 0.
typedef struct tagAboutSlot {
    HWND hwnd;
    int x, y, cx, cy;
} AboutSlot;

// One about page at a time.
static AboutSlot s_AboutWindows[ABOUT_ENTRIES];
static HFONT s_hBoldFont = NULL;
static HFONT s_hNormalFont = NULL;
static HWND s_hwndLogo = NULL;
static HBITMAP s_hLogoBitmap = NULL;
static int s_nAboutPageHeight = 0;
// The presentation chosen when the page was made.
static BOOL s_bLargePresentation = FALSE;
// The version and year formats as the template gives them.
static WCHAR s_szVersionFormat[ABOUT_LINE_CCH];
static WCHAR s_szYearFormat[ABOUT_LINE_CCH];

static BOOL IsPortrait(void)
{
    return GetSystemMetrics(SM_CXSCREEN) < GetSystemMetrics(SM_CYSCREEN);
}

// The large-button places are those of the 480 x 800 screen; a smaller
// screen would cut the lines off, so it keeps the normal presentation.
static BOOL LargeLayoutFits(void)
{
    int cx = GetSystemMetrics(SM_CXSCREEN);
    int cy = GetSystemMetrics(SM_CYSCREEN);
    int nShort = cx < cy ? cx : cy;
    int nLong = cx < cy ? cy : cx;
    return nShort >= 480 && nLong >= 800;
}

BOOL IsAboutLogoEnabled(void)
{
    HKEY hKey = NULL;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, ABOUT_NO_LOGO_KEY, 0, 0, &hKey) == ERROR_SUCCESS) {
        RegCloseKey(hKey);
        return FALSE;
    }
    return TRUE;
}

int GetModuleFileYear(void)
{
    WCHAR szPath[MAX_PATH];
    szPath[0] = 0;
    if (!GetModuleFileNameW(g_hInstance, szPath, MAX_PATH))
        return 0;
    szPath[MAX_PATH - 1] = 0;
    WIN32_FILE_ATTRIBUTE_DATA data;
    memset(&data, 0, sizeof(data));
    if (!GetFileAttributesExW(szPath, GetFileExInfoStandard, &data))
        return 0;
    FILETIME ftLocal;
    SYSTEMTIME st;
    if (!FileTimeToLocalFileTime(&data.ftCreationTime, &ftLocal) || !FileTimeToSystemTime(&ftLocal, &st))
        return 0;
    return st.wYear;
}

// The formats are the template's texts of the two lines, read while the
// lines hold them: when the page is made and after each re-layout.
static void ReadAboutFormats(HWND hwndPage)
{
    s_szVersionFormat[0] = 0;
    s_szYearFormat[0] = 0;
    GetDlgItemTextW(hwndPage, IDC_ABOUT_VERSION, s_szVersionFormat, ABOUT_LINE_CCH);
    GetDlgItemTextW(hwndPage, IDC_ABOUT_YEAR, s_szYearFormat, ABOUT_LINE_CCH);
    s_szVersionFormat[ABOUT_LINE_CCH - 1] = 0;
    s_szYearFormat[ABOUT_LINE_CCH - 1] = 0;
}

// Makes the text the line's, cut to the 255 characters a line holds.
static void SetAboutLine(HWND hwndPage, int nId, LPCWSTR pszLine)
{
    WCHAR sz[ABOUT_LINE_CCH];
    wcsncpy(sz, pszLine, ABOUT_LINE_CCH - 1);
    sz[ABOUT_LINE_CCH - 1] = 0;
    SetDlgItemTextW(hwndPage, nId, sz);
}

// Each line is its format filled in. A format that does not take exactly
// the arguments given (a translation with other conversions) is shown as it
// stands, so nothing is read that was not passed.
void FillAboutTexts(HWND hwndPage, HFONT hFont)
{
    WCHAR szOut[FORMAT_OUTPUT_CCH];
    if (FormatTakesExactly(s_szVersionFormat, "sd")) {
        wsprintfW(szOut, s_szVersionFormat, ABOUT_VERSION_PREFIX, VTLib_GetVersion());
        SetAboutLine(hwndPage, IDC_ABOUT_VERSION, szOut);
    } else {
        SetAboutLine(hwndPage, IDC_ABOUT_VERSION, s_szVersionFormat);
    }
    if (FormatTakesExactly(s_szYearFormat, "cd")) {
        wsprintfW(szOut, s_szYearFormat, (int)ABOUT_COPYRIGHT_SIGN, GetModuleFileYear());
        SetAboutLine(hwndPage, IDC_ABOUT_YEAR, szOut);
    } else {
        SetAboutLine(hwndPage, IDC_ABOUT_YEAR, s_szYearFormat);
    }
    if (hFont) {
        HWND hTitle = GetDlgItem(hwndPage, IDC_ABOUT_TITLE);
        if (hTitle)
            SendMessageW(hTitle, WM_SETFONT, (WPARAM)hFont, TRUE);
    }
}

static void ClearSlot(int i)
{
    s_AboutWindows[i].hwnd = NULL;
    s_AboutWindows[i].x = s_AboutWindows[i].y = s_AboutWindows[i].cx = s_AboutWindows[i].cy = 0;
}

void CreateAboutLogo(HWND hwndPage, LPCWSTR pszFile, BOOL bLarge)
{
    if (!hwndPage)
        return;
    ClearSlot(0);
    if (!IsAboutLogoEnabled())
        return;
    // A child of the page, so it goes with the page when another tab or a
    // dialog is in front.
    HWND hwnd = CreateWindowExW(0, TEXT("static"), NULL, WS_CHILD | WS_VISIBLE | SS_BITMAP, 0, 0, 0, 0, hwndPage,
                                NULL, g_hInstance, NULL);
    if (!hwnd)
        return;
    HBITMAP hBitmap = SHLoadDIBitmap(pszFile);
    if (!hBitmap)
        return;  // an empty window of no size: no logo
    SendMessageW(hwnd, STM_SETIMAGE, IMAGE_BITMAP, (LPARAM)hBitmap);
    // The static does not own a bitmap given to it: the page deletes it.
    if (s_hLogoBitmap)
        DeleteObject(s_hLogoBitmap);
    s_hLogoBitmap = hBitmap;
    s_hwndLogo = hwnd;
    if (bLarge)
        s_AboutPlacementTable[0].hwnd = hwnd;
    RECT rc;
    SetRect(&rc, 0, 0, 0, 0);
    GetClientRect(hwnd, &rc);
    s_AboutWindows[0].hwnd = hwnd;
    s_AboutWindows[0].cx = rc.right;
    s_AboutWindows[0].cy = rc.bottom;
}

static int WindowHeight(HWND hwnd)
{
    RECT rc;
    if (!hwnd || !GetWindowRect(hwnd, &rc))
        return 0;
    return rc.bottom - rc.top;
}

void PlaceAboutLargeMode(void)
{
    BOOL bPortrait = IsPortrait();
    for (int i = 0; i < ABOUT_ENTRIES; ++i) {
        const AboutPlacement *e = &s_AboutPlacementTable[i];
        AboutSlot *s = &s_AboutWindows[i];
        s->hwnd = e->hwnd;
        s->x = bPortrait ? e->xPortrait : e->xLandscape;
        s->y = bPortrait ? e->yPortrait : e->yLandscape;
        s->cx = bPortrait ? e->cxPortrait : e->cxLandscape;
        s->cy = WindowHeight(e->hwnd);
    }
    s_AboutWindows[0].cx = ABOUT_LARGE_LOGO_CX;
    s_AboutWindows[0].cy = ABOUT_LARGE_LOGO_CY;
}

// The normal presentation: the lines where the template put them and the
// logo centred across the page between the version line and the year line.
static void PlaceAboutNormalMode(HWND hwndPage)
{
    RECT rcVersion, rcYear;
    SetRect(&rcVersion, 0, 0, 0, 0);
    SetRect(&rcYear, 0, 0, 0, 0);
    for (int i = 1; i < ABOUT_ENTRIES; ++i) {
        AboutSlot *s = &s_AboutWindows[i];
        ClearSlot(i);
        HWND hwnd = GetDlgItem(hwndPage, s_AboutPlacementTable[i].nId);
        RECT rc;
        if (!hwnd || !GetWindowRect(hwnd, &rc))
            continue;
        MapWindowPoints(NULL, hwndPage, (LPPOINT)&rc, 2);
        s->hwnd = hwnd;
        s->x = rc.left;
        s->y = rc.top;
        s->cx = rc.right - rc.left;
        s->cy = rc.bottom - rc.top;
        if (s_AboutPlacementTable[i].nId == IDC_ABOUT_VERSION)
            rcVersion = rc;
        else if (s_AboutPlacementTable[i].nId == IDC_ABOUT_YEAR)
            rcYear = rc;
    }
    if (!s_AboutWindows[0].hwnd)
        return;
    RECT rcPage;
    GetClientRect(hwndPage, &rcPage);
    AboutSlot *logo = &s_AboutWindows[0];
    logo->x = (rcPage.right - logo->cx) / 2;
    logo->y = (rcVersion.bottom + rcYear.top - logo->cy) / 2;
    if (logo->y < rcVersion.bottom)
        logo->y = rcVersion.bottom;
}

void MoveAboutWindows(int nOffset)
{
    for (int i = 0; i < ABOUT_ENTRIES; ++i) {
        if (s_AboutWindows[i].hwnd)
            SetWindowPos(s_AboutWindows[i].hwnd, NULL, s_AboutWindows[i].x, s_AboutWindows[i].y - nOffset, 0, 0,
                         SWP_NOSIZE);
    }
}

static void OnInitDialog(HWND hwndPage)
{
    // Read first, so no format of an earlier page is ever used.
    ReadAboutFormats(hwndPage);
    HDC hdc = GetDC(hwndPage);
    if (!hdc)
        return;
    s_bLargePresentation = IsLargeButtonMode() && LargeLayoutFits();
    if (s_bLargePresentation) {
        FillAboutTexts(hwndPage, NULL);
        for (int i = 1; i < ABOUT_ENTRIES; ++i) {
            AboutPlacement *e = &s_AboutPlacementTable[i];
            if (e->hFont) {
                DeleteObject(e->hFont);
                e->hFont = NULL;
            }
            e->hwnd = GetDlgItem(hwndPage, e->nId);
            if (!e->hwnd)
                continue;
            e->hFont = CreateDlgFont(hdc, ABOUT_LARGE_FACE, e->nFontHeight, e->nFontWeight);
            if (e->hFont)
                SendMessageW(e->hwnd, WM_SETFONT, (WPARAM)e->hFont, TRUE);
            DWORD dwStyle = (DWORD)GetWindowLongW(e->hwnd, GWL_STYLE);
            SetWindowLongW(e->hwnd, GWL_STYLE, (LONG)((dwStyle & ~(DWORD)0xF) | e->dwAlignment));
        }
        ReleaseDC(hwndPage, hdc);
        CreateAboutLogo(hwndPage, ABOUT_LARGE_LOGO_FILE, TRUE);
        PlaceAboutLargeMode();
    } else {
        if (s_hBoldFont)
            DeleteObject(s_hBoldFont);
        if (s_hNormalFont)
            DeleteObject(s_hNormalFont);
        s_hBoldFont = CreateDlgFont(hdc, NULL, ABOUT_FONT_HEIGHT * g_ScreenScale, FW_BOLD);
        s_hNormalFont = CreateDlgFont(hdc, NULL, ABOUT_FONT_HEIGHT * g_ScreenScale, 0);
        FillAboutTexts(hwndPage, s_hBoldFont);
        HWND hFurther = GetDlgItem(hwndPage, IDC_ABOUT_FURTHER);
        if (hFurther)
            SendMessageW(hFurther, WM_SETFONT, (WPARAM)s_hNormalFont, TRUE);
        ReleaseDC(hwndPage, hdc);
        CreateAboutLogo(hwndPage, ABOUT_LOGO_FILE, FALSE);
    }
}

static void OnSize(HWND hwndPage)
{
    ApplyLayoutTemplate(g_hInstance, hwndPage, IsPortrait() ? IDD_ABOUT_PAGE_PORTRAIT : IDD_ABOUT_PAGE);
    // The re-layout gave the two lines their template texts back.
    ReadAboutFormats(hwndPage);
    if (s_bLargePresentation)
        PlaceAboutLargeMode();
    else
        PlaceAboutNormalMode(hwndPage);

    // The range ends at the lowest window the page shows.
    int nBottom = 0;
    for (int i = 0; i < ABOUT_ENTRIES; ++i) {
        if (s_AboutWindows[i].hwnd && s_AboutWindows[i].y + s_AboutWindows[i].cy > nBottom)
            nBottom = s_AboutWindows[i].y + s_AboutWindows[i].cy;
    }
    s_nAboutPageHeight = WindowHeight(hwndPage);
    SCROLLINFO si;
    memset(&si, 0, sizeof(si));
    si.cbSize = sizeof(si);
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    si.nMax = nBottom;
    si.nPage = (UINT)s_nAboutPageHeight;
    si.nPos = 0;
    SetScrollInfo(hwndPage, SB_VERT, &si, TRUE);

    FillAboutTexts(hwndPage, NULL);
    // HWND_TOP, not topmost: the logo stays inside the page's stacking.
    for (int i = 0; i < ABOUT_ENTRIES; ++i) {
        const AboutSlot *s = &s_AboutWindows[i];
        if (s->hwnd)
            SetWindowPos(s->hwnd, HWND_TOP, s->x, s->y, s->cx, s->cy, SWP_SHOWWINDOW);
    }
}

static void OnVScroll(HWND hwndPage, WPARAM wParam)
{
    // The bar gives a position with the thumb's requests only (its high word
    // is 0 for the arrows and the track): those move from where the page is.
    if (LOWORD(wParam) != SB_THUMBTRACK)
        wParam = MAKEWPARAM(LOWORD(wParam), (WORD)GetVScrollPos(hwndPage));
    int nPos;
    if (!VScrollTarget(wParam, s_nAboutPageHeight, &nPos))
        return;
    SetVScrollPos(hwndPage, nPos);
    MoveAboutWindows(GetVScrollPos(hwndPage));
}

// Whatever the page holds is released, whichever presentation made it.
static void OnDestroy(void)
{
    if (s_hBoldFont) {
        DeleteObject(s_hBoldFont);
        s_hBoldFont = NULL;
    }
    if (s_hNormalFont) {
        DeleteObject(s_hNormalFont);
        s_hNormalFont = NULL;
    }
    for (int i = 0; i < ABOUT_ENTRIES; ++i) {
        if (s_AboutPlacementTable[i].hFont) {
            DeleteObject(s_AboutPlacementTable[i].hFont);
            s_AboutPlacementTable[i].hFont = NULL;
        }
        s_AboutPlacementTable[i].hwnd = NULL;
        ClearSlot(i);
    }
    if (s_hLogoBitmap) {
        if (s_hwndLogo)
            SendMessageW(s_hwndLogo, STM_SETIMAGE, IMAGE_BITMAP, 0);
        DeleteObject(s_hLogoBitmap);
        s_hLogoBitmap = NULL;
    }
    s_hwndLogo = NULL;
    s_bLargePresentation = FALSE;
}

INT_PTR CALLBACK AboutPageProc(HWND hwndPage, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    switch (uMsg) {
    case WM_INITDIALOG:
        OnInitDialog(hwndPage);
        return TRUE;
    case WM_SIZE:
        OnSize(hwndPage);
        return 0;
    case WM_VSCROLL:
        OnVScroll(hwndPage, wParam);
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_ACTIVE) {
            FillAboutTexts(hwndPage, NULL);
            SetSheetTitle(hwndPage, IDS_ABOUT_TITLE);
        }
        return 0;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDM_OPTIONS_CANCEL: PostMessageW(GetParent(hwndPage), PSM_PRESSBUTTON, PSBTN_CANCEL, 0); return TRUE;
        case IDM_OPTIONS_OK: PostMessageW(GetParent(hwndPage), PSM_PRESSBUTTON, PSBTN_OK, 0); return TRUE;
        default: return FALSE;
        }
    case WM_DESTROY:
        OnDestroy();
        return 0;
    default:
        return FALSE;
    }
}
