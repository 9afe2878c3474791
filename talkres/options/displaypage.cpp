// The display options page: the video-call options of one VTOptSetting
// record, edited in place and stored when the sheet applies. The page
// scrolls inside the sheet, keeps the focused control visible when the soft
// keyboard shrinks it, and re-lays itself out on rotation.

#include <aygshell.h>

#include "options.h"
#include "talkres.h"
#include "ui/ui.h"

#define IDC_SHOW_CALL_TIME 1020
#define IDC_SHOW_NUMBER_NAME 1021
#define IDC_ACCEPT_MUTED 1022
#define IDC_MAKE_MUTED 1023
#define IDC_MUTE_LABEL 1030
#define IDC_VIEW_LABEL 1032
#define IDC_CAMERA_LABEL 1033
#define IDC_CALL_LABEL 1034
#define IDC_EXTRA_LABEL 1035
#define IDC_MUTE_VIDEO 1040
#define IDC_VIEW_MODE 1041
#define IDC_PICTURE 7200
#define IDC_BROWSE 7201
#define IDC_UNMIRRORED 7204

#define IDS_PAGE_TITLE 7210
#define IDS_MUTE_PICTURE_WARNING 7443
#define IDS_CHOOSER_TITLE 7444
#define IDS_NUMBER_NAME_LARGE 7600

// The mute-video choice that shows the picture file, and the one it becomes
// without a file.
#define MUTE_WITH_PICTURE 2
#define MUTE_STANDARD_PICTURE 3
// The store reads a picture path of at most this many characters back.
#define PICTURE_PATH_MAX 128
#define TEXT_CCH 260

// One display options page at a time.
static VTOptSetting *s_pSetting = NULL;
static HFONT s_hHeadingFont = NULL;
static int s_nPageHeight = 0;
static int s_bSipShown = 0;

typedef struct tagScrollEntry {
    int nId;
    HWND hwnd;
    RECT rc;
} ScrollEntry;

// The controls scrolling moves, in this order.
static ScrollEntry s_ScrollList[] = {
    {IDC_MUTE_LABEL, NULL, {0, 0, 0, 0}},     {IDC_MUTE_VIDEO, NULL, {0, 0, 0, 0}},
    {IDC_PICTURE, NULL, {0, 0, 0, 0}},        {IDC_BROWSE, NULL, {0, 0, 0, 0}},
    {IDC_VIEW_LABEL, NULL, {0, 0, 0, 0}},     {IDC_VIEW_MODE, NULL, {0, 0, 0, 0}},
    {IDC_CAMERA_LABEL, NULL, {0, 0, 0, 0}},   {IDC_UNMIRRORED, NULL, {0, 0, 0, 0}},
    {IDC_ACCEPT_MUTED, NULL, {0, 0, 0, 0}},   {IDC_MAKE_MUTED, NULL, {0, 0, 0, 0}},
    {IDC_CALL_LABEL, NULL, {0, 0, 0, 0}},     {IDC_SHOW_CALL_TIME, NULL, {0, 0, 0, 0}},
    {IDC_SHOW_NUMBER_NAME, NULL, {0, 0, 0, 0}},
};
#define SCROLL_ENTRIES ((int)(sizeof(s_ScrollList) / sizeof(s_ScrollList[0])))

static FocusTrackEntry s_FocusTrackTable[] = {
    {IDC_MUTE_VIDEO, NULL},   {IDC_PICTURE, NULL},      {IDC_BROWSE, NULL},
    {IDC_VIEW_MODE, NULL},    {IDC_UNMIRRORED, NULL},   {IDC_ACCEPT_MUTED, NULL},
    {IDC_MAKE_MUTED, NULL},   {IDC_SHOW_CALL_TIME, NULL}, {IDC_SHOW_NUMBER_NAME, NULL},
};

typedef BOOL(WINAPI *PFN_GETOPENFILENAMEEX)(LPOPENFILENAMEEX);
#define CHOOSER_FLAGS (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)
#define CHOOSER_EXFLAGS 0x20002   // the chooser's view and content-protection flags

static BOOL IsChecked(HWND hwndPage, int nId)
{
    return SendDlgItemMessageW(hwndPage, nId, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
}

static void SetCheck(HWND hwndPage, int nId, BOOL bChecked)
{
    SendDlgItemMessageW(hwndPage, nId, BM_SETCHECK, bChecked ? BST_CHECKED : BST_UNCHECKED, 0);
}

static void InsertString(HWND hwndList, int nIndex, UINT uStringId)
{
    WCHAR sz[TEXT_CCH];
    sz[0] = 0;
    LoadStringW(g_hInstance, uStringId, sz, TEXT_CCH - 1);
    SendMessageW(hwndList, CB_INSERTSTRING, (WPARAM)nIndex, (LPARAM)sz);
}

static void EnablePicture(HWND hwndPage, BOOL bEnable)
{
    HWND h = GetDlgItem(hwndPage, IDC_PICTURE);
    if (h)
        EnableWindow(h, bEnable);
    h = GetDlgItem(hwndPage, IDC_BROWSE);
    if (h)
        EnableWindow(h, bEnable);
}

static void MoveScrollList(int nOffset)
{
    for (int i = 0; i < SCROLL_ENTRIES; ++i) {
        if (s_ScrollList[i].hwnd)
            SetWindowPos(s_ScrollList[i].hwnd, NULL, s_ScrollList[i].rc.left, s_ScrollList[i].rc.top - nOffset, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// Where each scrolled control sits at scroll position 0, in page coordinates
// vertically (left and right stay as read); a missing control ends the list.
static void CaptureScrollList(HWND hwndPage)
{
    for (int i = 0; i < SCROLL_ENTRIES; ++i) {
        s_ScrollList[i].hwnd = NULL;
        SetRect(&s_ScrollList[i].rc, 0, 0, 0, 0);
    }
    int nOffset = 0;
    for (int i = 0; i < SCROLL_ENTRIES; ++i) {
        HWND h = GetDlgItem(hwndPage, s_ScrollList[i].nId);
        if (!h)
            break;
        RECT rc;
        GetWindowRect(h, &rc);
        if (i == 0) {
            POINT pt = {rc.left, rc.top};
            ScreenToClient(hwndPage, &pt);
            nOffset = rc.top - pt.y;
        }
        s_ScrollList[i].hwnd = h;
        s_ScrollList[i].rc = rc;
        s_ScrollList[i].rc.top -= nOffset;
        s_ScrollList[i].rc.bottom -= nOffset;
    }
}

static void OnInitDialog(HWND hwndPage, const PROPSHEETPAGEW *pPage)
{
    HWND h;
    if (!s_pSetting)
        return;
    if (!g_bDBMUI) {
        HDC hdc = GetDC(hwndPage);
        if (hdc) {
            if (s_hHeadingFont)
                DeleteObject(s_hHeadingFont);
            s_hHeadingFont = CreateDlgFont(hdc, NULL, 13 * g_ScreenScale, 728);
            ReleaseDC(hwndPage, hdc);
            static const int aLabels[] = {IDC_MUTE_LABEL, IDC_VIEW_LABEL, IDC_CAMERA_LABEL, IDC_CALL_LABEL,
                                          IDC_EXTRA_LABEL};
            for (int i = 0; i < (int)(sizeof(aLabels) / sizeof(aLabels[0])); ++i) {
                h = GetDlgItem(hwndPage, aLabels[i]);
                if (h)
                    SendMessageW(h, WM_SETFONT, (WPARAM)s_hHeadingFont, TRUE);
            }
        }
    }
    h = GetDlgItem(hwndPage, IDC_MUTE_VIDEO);
    if (h) {
        InsertString(h, 0, 7442);
        InsertString(h, 1, 7401);
        InsertString(h, 2, 7402);
        InsertString(h, 3, 7403);
        SendMessageW(h, CB_SETCURSEL, (WPARAM)s_pSetting->MuteVideo, 0);
    }
    h = GetDlgItem(hwndPage, IDC_VIEW_MODE);
    if (h) {
        InsertString(h, 0, 7407);
        InsertString(h, 1, 7406);
        if (!IsLargeButtonMode()) {
            InsertString(h, 2, 7405);
            InsertString(h, 3, 7404);
        }
        SendMessageW(h, CB_SETCURSEL, (WPARAM)s_pSetting->ViewMode, 0);
    }
    if (s_pSetting->bShowCallTime)
        SetCheck(hwndPage, IDC_SHOW_CALL_TIME, TRUE);
    if (s_pSetting->bShowPhoneNum_Name)
        SetCheck(hwndPage, IDC_SHOW_NUMBER_NAME, TRUE);
    if (!s_pSetting->bMirrorCamera)
        SetCheck(hwndPage, IDC_UNMIRRORED, TRUE);
    if (s_pSetting->bAcceptVideoCallMuteVideo)
        SetCheck(hwndPage, IDC_ACCEPT_MUTED, TRUE);
    if (s_pSetting->bMakeVideoCallMuteVideo)
        SetCheck(hwndPage, IDC_MAKE_MUTED, TRUE);
    EnablePicture(hwndPage, s_pSetting->MuteVideo == MUTE_WITH_PICTURE);
    // The typed path is bounded by what the store can read back.
    SendDlgItemMessageW(hwndPage, IDC_PICTURE, EM_LIMITTEXT, PICTURE_PATH_MAX, 0);
    if (s_pSetting->PicFileName[0])
        SetDlgItemTextW(hwndPage, IDC_PICTURE, s_pSetting->PicFileName);
    else if (s_pSetting->MuteVideo == MUTE_WITH_PICTURE)
        SendDlgItemMessageW(hwndPage, IDC_MUTE_VIDEO, CB_SETCURSEL, MUTE_STANDARD_PICTURE, 0);
    InstallFocusTrack(hwndPage, s_FocusTrackTable, (int)(sizeof(s_FocusTrackTable) / sizeof(s_FocusTrackTable[0])));
    (void)pPage;
}

static void OnSize(HWND hwndPage)
{
    ApplyLayoutTemplate(g_hInstance, hwndPage, CurrentOrientation() == 1 ? IDD_DISPLAY_PAGE_PORTRAIT : IDD_DISPLAY_PAGE);
    if (IsLargeButtonMode()) {
        WCHAR sz[TEXT_CCH];
        sz[0] = 0;
        LoadStringW(g_hInstance, IDS_NUMBER_NAME_LARGE, sz, TEXT_CCH - 1);
        SetDlgItemTextW(hwndPage, IDC_SHOW_NUMBER_NAME, sz);
    }
    RECT rcPage;
    GetWindowRect(hwndPage, &rcPage);
    s_nPageHeight = rcPage.bottom - rcPage.top;
    CaptureScrollList(hwndPage);

    SCROLLINFO si;
    memset(&si, 0, sizeof(si));
    si.cbSize = sizeof(si);
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    si.nMax = s_ScrollList[SCROLL_ENTRIES - 1].rc.bottom;
    si.nPage = (UINT)s_nPageHeight;
    si.nPos = 0;
    SetScrollInfo(hwndPage, SB_VERT, &si, TRUE);
    MoveScrollList(0);

    SIPINFO sip;
    memset(&sip, 0, sizeof(sip));
    sip.cbSize = sizeof(sip);
    if (SipGetInfo(&sip) && (sip.fdwFlags & SIPF_ON))
        s_bSipShown = 1;
    if (s_bSipShown) {
        // Only a control of the page is brought into view, never the tabs
        // or the menu bar that may hold the focus.
        HWND hwndFocus = GetFocus();
        if (hwndFocus && IsChild(hwndPage, hwndFocus))
            PostMessageW(hwndPage, WM_CONTROLFOCUSED, (WPARAM)hwndFocus, 0);
    }
}

// WM_VSCROLL requests the page posted itself to bring a focused control
// into view, not yet handled: those carry their base in the high word.
static int s_nOwnScrollPosts = 0;

static void OnVScroll(HWND hwndPage, WPARAM wParam)
{
    // The bar gives a position with the thumb's requests only (its high word
    // is 0 for the arrows and the track): those move from where the page is.
    if (s_nOwnScrollPosts > 0)
        --s_nOwnScrollPosts;
    else if (LOWORD(wParam) != SB_THUMBTRACK)
        wParam = MAKEWPARAM(LOWORD(wParam), (WORD)GetVScrollPos(hwndPage));
    int nPos;
    if (!VScrollTarget(wParam, s_nPageHeight, &nPos))
        return;
    SetVScrollPos(hwndPage, nPos);
    MoveScrollList(GetVScrollPos(hwndPage));
}

static void OnControlFocused(HWND hwndPage, HWND hwndCtrl)
{
    // Only a control inside the page moves the page.
    if (!hwndCtrl || !IsChild(hwndPage, hwndCtrl))
        return;
    RECT rcPage, rcCtrl;
    if (!GetWindowRect(hwndPage, &rcPage) || !GetWindowRect(hwndCtrl, &rcCtrl))
        return;
    int p = GetVScrollPos(hwndPage);
    if (rcCtrl.top < rcPage.top) {
        int nTarget = 2 * rcCtrl.top - rcCtrl.bottom - rcPage.top + p;
        if (nTarget < 0)
            nTarget = 0;
        if (PostMessageW(hwndPage, WM_VSCROLL, MAKEWPARAM(SB_LINEUP, (WORD)nTarget), 0))
            ++s_nOwnScrollPosts;
    } else if (rcCtrl.bottom > rcPage.bottom) {
        int nTarget = 2 * rcCtrl.bottom - rcPage.bottom - rcCtrl.top + p;
        if (PostMessageW(hwndPage, WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, (WORD)nTarget), 0))
            ++s_nOwnScrollPosts;
    }
}

// The chosen picture is taken when its path names a picture and the store
// can read it back.
static BOOL IsUsablePicture(LPCWSTR pszPath)
{
    if (wcslen(pszPath) > PICTURE_PATH_MAX)
        return FALSE;
    WCHAR szLower[MAX_PATH];
    wcsncpy(szLower, pszPath, MAX_PATH - 1);
    szLower[MAX_PATH - 1] = 0;
    _wcslwr(szLower);
    // The extension may stand anywhere in the path, as the device's page has it.
    static const WCHAR *const aExtensions[] = {TEXT(".jpg"), TEXT(".gif"), TEXT(".bmp"), TEXT(".png")};
    for (int i = 0; i < 4; ++i) {
        if (wcsstr(szLower, aExtensions[i]))
            return TRUE;
    }
    return FALSE;
}

static void ChoosePicture(HWND hwndPage)
{
    g_RepositionExpected = 1;
    WCHAR szTitle[TEXT_CCH], szWarning[TEXT_CCH], szCaption[TEXT_CCH];
    szTitle[0] = szWarning[0] = szCaption[0] = 0;
    LoadStringW(g_hInstance, IDS_CHOOSER_TITLE, szTitle, TEXT_CCH - 1);
    LoadStringW(g_hInstance, IDS_MUTE_PICTURE_WARNING, szWarning, TEXT_CCH - 1);
    LoadStringW(g_hInstance, IDS_OPTIONS_TITLE, szCaption, TEXT_CCH - 1);

    WCHAR szFile[MAX_PATH];
    szFile[0] = 0;
    OPENFILENAMEEX req;
    memset(&req, 0, sizeof(req));
    req.lStructSize = sizeof(req);
    req.hwndOwner = hwndPage;
    req.lpstrFile = szFile;
    req.nMaxFile = MAX_PATH;
    req.lpstrTitle = szTitle;
    req.Flags = CHOOSER_FLAGS;
    req.ExFlags = CHOOSER_EXFLAGS;

    // The shell's extended chooser, imported by ordinal as on the device.
    HMODULE hShell = LoadLibraryW(TEXT("aygshell.dll"));
    PFN_GETOPENFILENAMEEX pfnChoose =
        hShell ? (PFN_GETOPENFILENAMEEX)(void (*)(void))GetProcAddressW(hShell, MAKEINTRESOURCEW(2042)) : NULL;
    if (pfnChoose && pfnChoose(&req)) {
        szFile[MAX_PATH - 1] = 0;
        if (IsUsablePicture(szFile)) {
            SetDlgItemTextW(hwndPage, IDC_PICTURE, szFile);
        } else if (wcslen(szFile) > PICTURE_PATH_MAX) {
            // Too long for the store: the picture already chosen stays.
            MessageBoxW(hwndPage, szWarning, szCaption, MB_ICONEXCLAMATION);
        } else {
            SetDlgItemTextW(hwndPage, IDC_PICTURE, TEXT(""));
            MessageBoxW(hwndPage, szWarning, szCaption, MB_ICONEXCLAMATION);
        }
    }
    if (hShell)
        FreeLibrary(hShell);
    g_RepositionExpected = 0;
}

static void OnCommand(HWND hwndPage, WPARAM wParam)
{
    int nId = LOWORD(wParam);
    switch (nId) {
    case IDC_SHOW_CALL_TIME: s_pSetting->bShowCallTime = IsChecked(hwndPage, nId); break;
    case IDC_SHOW_NUMBER_NAME: s_pSetting->bShowPhoneNum_Name = IsChecked(hwndPage, nId); break;
    case IDC_ACCEPT_MUTED: s_pSetting->bAcceptVideoCallMuteVideo = IsChecked(hwndPage, nId); break;
    case IDC_MAKE_MUTED: s_pSetting->bMakeVideoCallMuteVideo = IsChecked(hwndPage, nId); break;
    case IDC_UNMIRRORED: s_pSetting->bMirrorCamera = IsChecked(hwndPage, nId) ? 0 : 1; break;
    case IDC_MUTE_VIDEO:
        EnablePicture(hwndPage, SendDlgItemMessageW(hwndPage, IDC_MUTE_VIDEO, CB_GETCURSEL, 0, 0) == MUTE_WITH_PICTURE);
        break;
    case IDM_OPTIONS_CANCEL: PostMessageW(GetParent(hwndPage), PSM_PRESSBUTTON, PSBTN_CANCEL, 0); break;
    case IDM_OPTIONS_OK: PostMessageW(GetParent(hwndPage), PSM_PRESSBUTTON, PSBTN_OK, 0); break;
    case IDC_BROWSE:
        if (HIWORD(wParam) == BN_CLICKED)
            ChoosePicture(hwndPage);
        break;
    default: break;
    }
}

// A drop-down list without a selection keeps the record's value.
static void ReadChoice(HWND hwndPage, int nId, DWORD *pdwValue)
{
    HWND h = GetDlgItem(hwndPage, nId);
    if (!h)
        return;
    LRESULT lSel = SendMessageW(h, CB_GETCURSEL, 0, 0);
    if (lSel != CB_ERR)
        *pdwValue = (DWORD)lSel;
}

static void ReadCheck(HWND hwndPage, int nId, BOOL *pbValue, BOOL bInverted)
{
    if (!GetDlgItem(hwndPage, nId))
        return;
    BOOL b = IsChecked(hwndPage, nId);
    *pbValue = bInverted ? !b : b;
}

static void OnApply(HWND hwndPage)
{
    ReadCheck(hwndPage, IDC_SHOW_CALL_TIME, &s_pSetting->bShowCallTime, FALSE);
    ReadCheck(hwndPage, IDC_SHOW_NUMBER_NAME, &s_pSetting->bShowPhoneNum_Name, FALSE);
    ReadCheck(hwndPage, IDC_UNMIRRORED, &s_pSetting->bMirrorCamera, TRUE);
    ReadCheck(hwndPage, IDC_ACCEPT_MUTED, &s_pSetting->bAcceptVideoCallMuteVideo, FALSE);
    ReadCheck(hwndPage, IDC_MAKE_MUTED, &s_pSetting->bMakeVideoCallMuteVideo, FALSE);
    ReadChoice(hwndPage, IDC_MUTE_VIDEO, &s_pSetting->MuteVideo);
    ReadChoice(hwndPage, IDC_VIEW_MODE, &s_pSetting->ViewMode);
    memset(s_pSetting->PicFileName, 0, sizeof(s_pSetting->PicFileName));
    GetDlgItemTextW(hwndPage, IDC_PICTURE, s_pSetting->PicFileName, MAX_PATH);
    if (s_pSetting->PicFileName[0]) {
        SetDlgItemTextW(hwndPage, IDC_PICTURE, s_pSetting->PicFileName);
    } else if (s_pSetting->MuteVideo == MUTE_WITH_PICTURE) {
        SendDlgItemMessageW(hwndPage, IDC_MUTE_VIDEO, CB_SETCURSEL, MUTE_STANDARD_PICTURE, 0);
        s_pSetting->MuteVideo = MUTE_STANDARD_PICTURE;
    }
    SetVTOptSetting(s_pSetting);
    // The sheet ignores a press while it is closing.
    PostMessageW(GetParent(hwndPage), PSM_PRESSBUTTON, PSBTN_OK, 0);
}

INT_PTR CALLBACK DisplayPageProc(HWND hwndPage, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_INITDIALOG: {
        const PROPSHEETPAGEW *pPage = (const PROPSHEETPAGEW *)lParam;
        // Set at every creation, NULL included, so no page uses a record
        // of an earlier sheet.
        s_pSetting = pPage ? (VTOptSetting *)pPage->lParam : NULL;
        if (!s_pSetting)
            return FALSE;
        OnInitDialog(hwndPage, pPage);
        return TRUE;
    }
    case WM_SIZE:
        OnSize(hwndPage);
        return 0;
    case WM_VSCROLL:
        OnVScroll(hwndPage, wParam);
        return 0;
    case WM_CONTROLFOCUSED:
        OnControlFocused(hwndPage, (HWND)wParam);
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_ACTIVE)
            SetSheetTitle(hwndPage, IDS_PAGE_TITLE);
        s_bSipShown = 0;
        return 0;
    case WM_COMMAND:
        if (!s_pSetting)
            return FALSE;
        OnCommand(hwndPage, wParam);
        return TRUE;
    case WM_NOTIFY: {
        const NMHDR *pnm = (const NMHDR *)lParam;
        if (pnm && pnm->code == PSN_APPLY && s_pSetting) {
            OnApply(hwndPage);
            SetWindowLongPtrW(hwndPage, DWLP_MSGRESULT, PSNRET_NOERROR);
            return TRUE;
        }
        return 0;
    }
    case WM_DESTROY:
        // Requests still posted die with the window.
        s_nOwnScrollPosts = 0;
        if (s_hHeadingFont) {
            DeleteObject(s_hHeadingFont);
            s_hHeadingFont = NULL;
        }
        s_pSetting = NULL;
        return 0;
    default:
        return FALSE;
    }
}
