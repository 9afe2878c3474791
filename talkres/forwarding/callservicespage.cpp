// The call-services page of the options sheet: a list with the one service
// it offers, video-call forwarding, and a button that opens the selected
// entry. Opening asks the network for the current forwarding (the query
// dialog) and, when the query succeeds, shows it for editing in the
// forwarding settings sheet. What the user changes reaches the network and
// the number store inside those two; the page keeps nothing of it.

#include "cfpages.h"
#include "options/options.h"
#include "talkres.h"
#include "ui/ui.h"

#define IDC_CALLSERVICES_LABEL 1030
#define IDC_CALLSERVICES_LIST 7206
#define IDC_CALLSERVICES_OPEN 7205

#define ENTRY_CCH 128

// One call-services page at a time.
static HFONT s_hPageFont = NULL;

static void OnInitDialog(HWND hwndPage)
{
    if (!g_bDBMUI) {
        static const int aLabel[] = {IDC_CALLSERVICES_LABEL};
        if (s_hPageFont)
            DeleteObject(s_hPageFont);
        s_hPageFont = SetPageFont(hwndPage, 500, aLabel, 1);
    }
    WCHAR szEntry[ENTRY_CCH];
    szEntry[0] = 0;
    LoadStringW(g_hInstance, IDS_CALLSERVICES_ENTRY, szEntry, ENTRY_CCH);
    // No entry is selected: the user picks the service first.
    SendDlgItemMessageW(hwndPage, IDC_CALLSERVICES_LIST, LB_INSERTSTRING, 0, (LPARAM)szEntry);
}

// The selected entry (the only one there is) opens: the query, then the
// settings sheet when the query brought the network's conditions. Each child
// window is announced to the sheet just before it shows and the announcement
// withdrawn when it has gone, so the options sheet's next repositioning by
// the shell is judged as usual again.
static void OpenSelectedEntry(HWND hwndPage)
{
    if (SendDlgItemMessageW(hwndPage, IDC_CALLSERVICES_LIST, LB_GETCURSEL, 0, 0) != 0)
        return;
    VideoCFInfo queried;
    memset(&queried, 0, sizeof(queried));
    g_RepositionExpected = 1;
    RunCFQueryDialog(hwndPage, g_hInstance, &queried);
    g_RepositionExpected = 0;
    if (queried.bCancelled != 0 || queried.bDone != 1)
        return;
    g_RepositionExpected = 1;
    RunCFSettingsSheet(hwndPage, g_hInstance, &queried);
    g_RepositionExpected = 0;
}

INT_PTR CALLBACK CallServicesPageProc(HWND hwndPage, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    switch (uMsg) {
    case WM_INITDIALOG:
        OnInitDialog(hwndPage);
        return TRUE;
    case WM_SIZE:
        ApplyLayoutTemplate(g_hInstance, hwndPage,
                            GetSystemMetrics(SM_CYSCREEN) > GetSystemMetrics(SM_CXSCREEN)
                                ? IDD_CALLSERVICES_PAGE_PORTRAIT
                                : IDD_CALLSERVICES_PAGE);
        return FALSE;
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_ACTIVE)
            SetSheetTitle(hwndPage, IDS_CALLSERVICES_TITLE);
        return FALSE;
    case WM_DESTROY:
        if (s_hPageFont) {
            DeleteObject(s_hPageFont);
            s_hPageFont = NULL;
        }
        return FALSE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDM_OPTIONS_CANCEL: PostMessageW(GetParent(hwndPage), PSM_PRESSBUTTON, PSBTN_CANCEL, 0); break;
        case IDM_OPTIONS_OK: PostMessageW(GetParent(hwndPage), PSM_PRESSBUTTON, PSBTN_OK, 0); break;
        case IDC_CALLSERVICES_OPEN: OpenSelectedEntry(hwndPage); break;
        default: break;
        }
        return TRUE;
    default:
        return FALSE;
    }
}
