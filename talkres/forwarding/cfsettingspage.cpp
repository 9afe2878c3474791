// The forwarding settings sheet: one page that shows the four video-call
// forwarding conditions the query reported (a check box and a number each,
// and the no-answer delay) for editing. Accepting it works out which
// conditions differ from what the network reported, makes the numbers dial
// strings and hands the changes to the set dialog.
//
//   nothing changed              callforwarding recorded as queried; the sheet closes
//   the set dialog succeeded     the sheet closes
//   the user gave up             the sheet closes (Cancel in the failure warning)
//   anything else                the sheet stays open with the user's entries
//                                (Cancel while waiting, a refused request)

#include <aygshell.h>

#include "cfpages.h"
#include "talkres.h"
#include "ui/ui.h"

#define IDC_CF_HEADER 7202
#define IDC_CF_ALLCALL_LABEL 1030
#define IDC_CF_CONDITIONS_LABEL 1031
#define IDC_CF_ALLCALL 1020
#define IDC_CF_NOANS 1021
#define IDC_CF_UNAVAILABLE 1022
#define IDC_CF_BUSY 1023
#define IDC_CF_ALLCALL_NUMBER 1050
#define IDC_CF_NOANS_NUMBER 1051
#define IDC_CF_UNAVAILABLE_NUMBER 1052
#define IDC_CF_BUSY_NUMBER 1053
#define IDC_CF_DELAY 7207
#define IDC_CF_DELAY_LABEL 7208

// PSH_PROPSHEETPAGE, PSH_USECALLBACK, PSH_HASHELP, PSH_MAXIMIZE and 0x1000:
// the options sheet's flags without PSH_PROPTITLE.
#define CF_SHEET_FLAGS 0x3308
#define CF_SHEET_VERSION 0x020E
#define CF_DELAY_CHOICES 6
// 20 seconds: the network's usual no-answer delay, for a reported delay
// that is none of the choices.
#define CF_DEFAULT_DELAY 3
#define CF_TYPED_NUMBER_LIMIT 64
#define CF_TEXT_CCH 128
// The most wsprintfW writes, the terminator included.
#define CF_FORMATTED_CCH 1024

// One forwarding settings sheet at a time.
static VideoCFInfo *s_pQueried = NULL;
static HINSTANCE s_hCFModule = NULL;
static HFONT s_hCFFont = NULL;
static WNDPROC s_pfnHeaderPrev = NULL;

// The conditional forwarding's controls, which unconditional forwarding
// overrides: disabled while 1020 is checked.
static const int s_aConditionalControls[] = {IDC_CF_NOANS,     IDC_CF_NOANS_NUMBER, IDC_CF_DELAY_LABEL,
                                             IDC_CF_DELAY,     IDC_CF_UNAVAILABLE,  IDC_CF_BUSY,
                                             IDC_CF_UNAVAILABLE_NUMBER, IDC_CF_BUSY_NUMBER};
// What unchecking 1020 enables again; the delay list follows 1021.
static const int s_aConditionalInputs[] = {IDC_CF_NOANS,       IDC_CF_NOANS_NUMBER,       IDC_CF_UNAVAILABLE,
                                           IDC_CF_BUSY,        IDC_CF_UNAVAILABLE_NUMBER, IDC_CF_BUSY_NUMBER};
static const int s_aConditionalBoxes[] = {IDC_CF_NOANS, IDC_CF_UNAVAILABLE, IDC_CF_BUSY};
static const int s_aFontControls[] = {IDC_CF_ALLCALL_LABEL, IDC_CF_ALLCALL,     IDC_CF_CONDITIONS_LABEL, IDC_CF_NOANS,
                                      IDC_CF_DELAY_LABEL,   IDC_CF_UNAVAILABLE, IDC_CF_BUSY};
static const int s_aNumberEdits[] = {IDC_CF_ALLCALL_NUMBER, IDC_CF_NOANS_NUMBER, IDC_CF_UNAVAILABLE_NUMBER,
                                     IDC_CF_BUSY_NUMBER};
#define COUNT_OF(a) ((int)(sizeof(a) / sizeof((a)[0])))

int RunCFSettingsSheet(HWND hwndParent, HINSTANCE hModule, VideoCFInfo *pQueried)
{
    s_hCFModule = hModule;

    PROPSHEETPAGEW page;
    memset(&page, 0, sizeof(page));
    page.dwSize = sizeof(PROPSHEETPAGEW);
    page.dwFlags = PSP_DEFAULT;
    page.hInstance = hModule;
    page.pszTemplate = MAKEINTRESOURCEW(IDD_CFSETTINGS_PAGE);
    page.pfnDlgProc = CFSettingsPageProc;
    page.lParam = (LPARAM)pQueried;

    PROPSHEETHEADERW psh;
    memset(&psh, 0, sizeof(psh));
    psh.dwSize = sizeof(PROPSHEETHEADERW);
    psh.dwFlags = CF_SHEET_FLAGS;
    psh.hwndParent = hwndParent;
    psh.hInstance = hModule;
    psh.nPages = 1;
    psh.nStartPage = 0;
    psh.ppsp = &page;
    psh.pfnCallback = CFSettingsSheetCallback;
    return RunPropertySheet(&psh);
}

int CALLBACK CFSettingsSheetCallback(HWND hwndSheet, UINT uMsg, LPARAM lParam)
{
    (void)hwndSheet;
    (void)lParam;
    switch (uMsg) {
    case PSCB_GETVERSION:
        return CF_SHEET_VERSION;
    case PSCB_GETTITLE:
        // The sheet keeps the title it has.
        return 1;
    default:
        return 0;
    }
}

static BOOL IsChecked(HWND hwndPage, int nId)
{
    return SendDlgItemMessageW(hwndPage, nId, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

static void EnableControls(HWND hwndPage, const int *pIds, int cIds, BOOL bEnable)
{
    for (int i = 0; i < cIds; ++i) {
        HWND h = GetDlgItem(hwndPage, pIds[i]);
        if (h)
            EnableWindow(h, bEnable);
    }
}

static void EnableDelay(HWND hwndPage, BOOL bEnable)
{
    static const int aDelay[] = {IDC_CF_DELAY_LABEL, IDC_CF_DELAY};
    EnableControls(hwndPage, aDelay, COUNT_OF(aDelay), bEnable);
}

// Unconditional forwarding overrides the others: their controls are
// disabled and their boxes shown unchecked while 1020 is checked.
static void ShowUnconditional(HWND hwndPage)
{
    EnableControls(hwndPage, s_aConditionalControls, COUNT_OF(s_aConditionalControls), FALSE);
    for (int i = 0; i < COUNT_OF(s_aConditionalBoxes); ++i)
        SendDlgItemMessageW(hwndPage, s_aConditionalBoxes[i], BM_SETCHECK, BST_UNCHECKED, 0);
}

// The conditional forwarding as the query reported it: states, numbers and
// delay, each box enabled, the delay list with the no-answer box.
static void ShowConditionalsAsQueried(HWND hwndPage)
{
    SendDlgItemMessageW(hwndPage, IDC_CF_DELAY, CB_SETCURSEL, (WPARAM)s_pQueried->nNoAnsDelay, 0);
    SetDlgItemTextW(hwndPage, IDC_CF_NOANS_NUMBER, s_pQueried->szNoAns);
    SetDlgItemTextW(hwndPage, IDC_CF_UNAVAILABLE_NUMBER, s_pQueried->szUnavailable);
    SetDlgItemTextW(hwndPage, IDC_CF_BUSY_NUMBER, s_pQueried->szBusy);
    // Each stored state as it is: the box shows any non-zero state checked.
    SendDlgItemMessageW(hwndPage, IDC_CF_NOANS, BM_SETCHECK, (WPARAM)s_pQueried->bNoAns, 0);
    SendDlgItemMessageW(hwndPage, IDC_CF_UNAVAILABLE, BM_SETCHECK, (WPARAM)s_pQueried->bUnavailable, 0);
    SendDlgItemMessageW(hwndPage, IDC_CF_BUSY, BM_SETCHECK, (WPARAM)s_pQueried->bBusy, 0);
    EnableControls(hwndPage, s_aConditionalInputs, COUNT_OF(s_aConditionalInputs), TRUE);
    EnableDelay(hwndPage, s_pQueried->bNoAns != 0);
}

static void FillDelayList(HWND hwndPage)
{
    WCHAR szFormat[CF_TEXT_CCH];
    szFormat[0] = 0;
    LoadStringW(s_hCFModule, IDS_CFDELAY_FORMAT, szFormat, CF_TEXT_CCH);
    // The format takes the one integer the call gives, or the seconds show
    // alone.
    if (!FormatTakesExactly(szFormat, "d"))
        wcscpy(szFormat, TEXT("%d"));
    HWND hwndDelay = GetDlgItem(hwndPage, IDC_CF_DELAY);
    for (int i = 0; i < CF_DELAY_CHOICES; ++i) {
        // As long as wsprintfW may write (a width in the format pads), then
        // cut to the entry's length.
        WCHAR szEntry[CF_FORMATTED_CCH];
        szEntry[0] = 0;
        wsprintfW(szEntry, szFormat, 5 * (i + 1));
        szEntry[CF_TEXT_CCH - 1] = 0;
        SendMessageW(hwndDelay, CB_INSERTSTRING, (WPARAM)i, (LPARAM)szEntry);
    }
}

static void OnInitDialog(HWND hwndPage, const PROPSHEETPAGEW *pPage)
{
    HWND hwndHeader = GetDlgItem(hwndPage, IDC_CF_HEADER);
    if (hwndHeader) {
        WNDPROC pfnPrev = (WNDPROC)SetWindowLongPtrW(hwndHeader, GWLP_WNDPROC, (LONG_PTR)HeaderWndProc);
        if (pfnPrev != HeaderWndProc)
            s_pfnHeaderPrev = pfnPrev;
    }
    // The header's weight is the module's, kept from sheet to sheet: set
    // for this sheet's flag either way, so an earlier sheet's light header
    // does not stay once the flag is 0 again.
    SetHeaderWeight(g_bDBMUI ? FALSE : TRUE);
    if (!g_bDBMUI) {
        if (s_hCFFont)
            DeleteObject(s_hCFFont);
        s_hCFFont = SetPageFont(hwndPage, 500, s_aFontControls, COUNT_OF(s_aFontControls));
    }
    s_pQueried = pPage ? (VideoCFInfo *)pPage->lParam : NULL;

    SHINITDLGINFO shidi;
    memset(&shidi, 0, sizeof(shidi));
    shidi.dwMask = SHIDIM_FLAGS;
    shidi.hDlg = hwndPage;
    shidi.dwFlags = SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_EMPTYMENU;
    SHInitDialog(&shidi);

    FillDelayList(hwndPage);
    if (!s_pQueried)
        return;
    // A delay that is none of the choices shows (and counts) as 20 seconds.
    if (s_pQueried->nNoAnsDelay < 0 || s_pQueried->nNoAnsDelay > CF_DELAY_CHOICES - 1)
        s_pQueried->nNoAnsDelay = CF_DEFAULT_DELAY;
    // The conditions as the query reported them, then unconditional
    // forwarding over them. Under it the delay list is disabled with the
    // rest, as after checking 1020: an accept keeps the network's delay
    // then, so a choice made there would be dropped without a word.
    ShowConditionalsAsQueried(hwndPage);
    SetDlgItemTextW(hwndPage, IDC_CF_ALLCALL_NUMBER, s_pQueried->szAllCall);
    SendDlgItemMessageW(hwndPage, IDC_CF_ALLCALL, BM_SETCHECK, (WPARAM)s_pQueried->bAllCall, 0);
    if (s_pQueried->bAllCall)
        ShowUnconditional(hwndPage);
    for (int i = 0; i < COUNT_OF(s_aNumberEdits); ++i)
        SendDlgItemMessageW(hwndPage, s_aNumberEdits[i], EM_LIMITTEXT, CF_TYPED_NUMBER_LIMIT, 0);
}

static void ReadNumber(HWND hwndPage, int nId, WCHAR *pszField)
{
    memset(pszField, 0, CF_NUMBER_UNITS * sizeof(WCHAR));
    GetDlgItemTextW(hwndPage, nId, pszField, CF_NUMBER_UNITS);
}

static void TakeDialString(WCHAR *pszField)
{
    if (!pszField[0])
        return;
    const WCHAR *pszDial = FilterDialString(pszField);
    memset(pszField, 0, CF_NUMBER_UNITS * sizeof(WCHAR));
    wcsncpy(pszField, pszDial, CF_NUMBER_UNITS - 1);
}

// How an accept ended: the page has ended (and the sheet with it), or it
// stays open for the user to correct the entries.
enum CFAcceptOutcome { CF_ACCEPT_ENDED, CF_ACCEPT_STAYS_OPEN };

static CFAcceptOutcome Accept(HWND hwndPage)
{
    if (!s_pQueried) {
        EndDialog(hwndPage, 0);
        return CF_ACCEPT_ENDED;
    }
    VideoCFInfo edited;
    memset(&edited, 0, sizeof(edited));
    edited.bAllCall = IsChecked(hwndPage, IDC_CF_ALLCALL) ? 1 : 0;
    ReadNumber(hwndPage, IDC_CF_ALLCALL_NUMBER, edited.szAllCall);
    if (edited.bAllCall) {
        // The conditional forwarding cannot be seen or changed while
        // unconditional forwarding is on: it stays as the network has it,
        // and so is never marked as changed.
        edited.bNoAns = s_pQueried->bNoAns;
        edited.bUnavailable = s_pQueried->bUnavailable;
        edited.bBusy = s_pQueried->bBusy;
        memcpy(edited.szNoAns, s_pQueried->szNoAns, sizeof(edited.szNoAns));
        memcpy(edited.szUnavailable, s_pQueried->szUnavailable, sizeof(edited.szUnavailable));
        memcpy(edited.szBusy, s_pQueried->szBusy, sizeof(edited.szBusy));
        edited.nNoAnsDelay = s_pQueried->nNoAnsDelay;
    } else {
        edited.bNoAns = IsChecked(hwndPage, IDC_CF_NOANS) ? 1 : 0;
        edited.bUnavailable = IsChecked(hwndPage, IDC_CF_UNAVAILABLE) ? 1 : 0;
        edited.bBusy = IsChecked(hwndPage, IDC_CF_BUSY) ? 1 : 0;
        ReadNumber(hwndPage, IDC_CF_NOANS_NUMBER, edited.szNoAns);
        ReadNumber(hwndPage, IDC_CF_UNAVAILABLE_NUMBER, edited.szUnavailable);
        ReadNumber(hwndPage, IDC_CF_BUSY_NUMBER, edited.szBusy);
        edited.nNoAnsDelay = (LONG)SendDlgItemMessageW(hwndPage, IDC_CF_DELAY, CB_GETCURSEL, 0, 0);
    }
    if (CompareCFInfo(s_pQueried, &edited) == 1) {
        // Nothing to send; the recorded unconditional state is brought in
        // line with the network's.
        SetVideoCallForwardingStatus(s_pQueried->bAllCall);
        EndDialog(hwndPage, 0);
        return CF_ACCEPT_ENDED;
    }
    TakeDialString(edited.szAllCall);
    TakeDialString(edited.szNoAns);
    TakeDialString(edited.szUnavailable);
    TakeDialString(edited.szBusy);
    edited.bDone = 0;
    edited.bCancelled = 0;
    RunCFSetDialog(hwndPage, s_hCFModule, &edited);
    if (edited.bDone == 1 || edited.bCancelled == 1) {
        EndDialog(hwndPage, 1);
        return CF_ACCEPT_ENDED;
    }
    return CF_ACCEPT_STAYS_OPEN;
}

static void OnCommand(HWND hwndPage, int nId)
{
    switch (nId) {
    case IDOK:
        Accept(hwndPage);
        break;
    case IDC_CF_ALLCALL:
        if (IsChecked(hwndPage, IDC_CF_ALLCALL))
            ShowUnconditional(hwndPage);
        else if (s_pQueried)
            ShowConditionalsAsQueried(hwndPage);
        break;
    case IDC_CF_NOANS:
        EnableDelay(hwndPage, IsChecked(hwndPage, IDC_CF_NOANS));
        break;
    default:
        break;
    }
}

INT_PTR CALLBACK CFSettingsPageProc(HWND hwndPage, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_INITDIALOG:
        OnInitDialog(hwndPage, (const PROPSHEETPAGEW *)lParam);
        return TRUE;
    case WM_COMMAND:
        OnCommand(hwndPage, LOWORD(wParam));
        return FALSE;
    case WM_NOTIFY: {
        const NMHDR *pnm = (const NMHDR *)lParam;
        if (!pnm || pnm->code != (UINT)PSN_APPLY)
            return FALSE;
        // An accept the set dialog left undecided (a failure not given up
        // on, or Cancel while it waited) keeps the sheet open with the
        // user's entries instead of closing it as if it had worked.
        if (Accept(hwndPage) == CF_ACCEPT_STAYS_OPEN) {
            SetWindowLongPtrW(hwndPage, DWLP_MSGRESULT, PSNRET_INVALID_NOCHANGEPAGE);
            return TRUE;
        }
        return FALSE;
    }
    case WM_SIZE:
        // The page scrolls when its controls reach below the sheet.
        SetDialogAutoScrollBar(hwndPage);
        return FALSE;
    case WM_DESTROY: {
        HWND hwndHeader = GetDlgItem(hwndPage, IDC_CF_HEADER);
        if (hwndHeader && s_pfnHeaderPrev)
            SetWindowLongPtrW(hwndHeader, GWLP_WNDPROC, (LONG_PTR)s_pfnHeaderPrev);
        s_pfnHeaderPrev = NULL;
        if (s_hCFFont) {
            DeleteObject(s_hCFFont);
            s_hCFFont = NULL;
        }
        s_pQueried = NULL;
        return FALSE;
    }
    default:
        return FALSE;
    }
}
