// Focus tracking: the controls of a page report to the page when they take
// the focus, so the page can scroll them into view.

#include "ui.h"

// The table of the page that installed the subclass (one such page at a time).
static FocusTrackEntry *s_pFocusTrack = NULL;
static int s_cFocusTrack = 0;

static FocusTrackEntry *FindFocusTrackEntry(int nId)
{
    for (int i = 0; i < s_cFocusTrack; ++i) {
        if (s_pFocusTrack[i].nId == nId)
            return &s_pFocusTrack[i];
    }
    return NULL;
}

void InstallFocusTrack(HWND hwndDlg, FocusTrackEntry *pTable, int cEntries)
{
    s_pFocusTrack = pTable;
    s_cFocusTrack = pTable ? cEntries : 0;
    for (int i = 0; i < s_cFocusTrack; ++i) {
        HWND hwndCtrl = GetDlgItem(hwndDlg, pTable[i].nId);
        if (!hwndCtrl)
            continue;
        WNDPROC pfnPrev = (WNDPROC)SetWindowLongPtrW(hwndCtrl, GWLP_WNDPROC, (LONG_PTR)FocusTrackWndProc);
        // A control subclassed before (a page made again) keeps the procedure
        // saved for it; saving FocusTrackWndProc would make it call itself.
        if (pfnPrev && pfnPrev != FocusTrackWndProc)
            pTable[i].pfnPrev = pfnPrev;
    }
}

LRESULT CALLBACK FocusTrackWndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    FocusTrackEntry *pEntry = FindFocusTrackEntry((int)GetWindowLongW(hwnd, GWL_ID));
    WNDPROC pfnPrev = pEntry ? pEntry->pfnPrev : NULL;
    if (uMsg == WM_SETFOCUS) {
        HWND hwndParent = GetParent(hwnd);
        if (hwndParent)
            PostMessageW(hwndParent, WM_CONTROLFOCUSED, (WPARAM)hwnd, 0);
    }
    if (!pfnPrev || pfnPrev == FocusTrackWndProc)
        return 0;
    return CallWindowProcW(pfnPrev, hwnd, uMsg, wParam, lParam);
}
