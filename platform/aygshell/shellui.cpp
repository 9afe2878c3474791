// SHInitDialog, the soft keyboard's calls (SHSipPreference, SipGetInfo,
// SipSetInfo, SipShowIM) and SetDialogAutoScrollBar. The keyboard itself,
// its window and its place are the shell's (coredll shell/sip.cpp); these
// are the device's calls onto it.

#include <windows.h>

#include <aygshell.h>

#include <map>
#include <mutex>

#include "shell/shell.h"

namespace {

// A dialog with an automatic scroll bar: its procedure before ours and how
// far its children are scrolled.
struct Scroller {
    WNDPROC prev = nullptr;
    int pos = 0;
};

std::mutex g_mu;
std::map<HWND, Scroller> g_scrollers;

// The lowest child bottom, in client coordinates as if unscrolled.
int ContentHeight(HWND dlg, int pos)
{
    int bottom = 0;
    for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        RECT r;
        if (!GetWindowRect(c, &r))
            continue;
        POINT p = {r.right, r.bottom};
        ScreenToClient(dlg, &p);
        if (p.y + pos > bottom)
            bottom = p.y + pos;
    }
    return bottom;
}

void Measure(HWND dlg, int pos)
{
    RECT rc;
    GetClientRect(dlg, &rc);
    SCROLLINFO si = {};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    const int content = ContentHeight(dlg, pos);
    si.nMax = content > 0 ? content - 1 : 0;
    si.nPage = (UINT)(rc.bottom > 0 ? rc.bottom : 0);
    si.nPos = pos;
    SetScrollInfo(dlg, SB_VERT, &si, TRUE);
}

// Moves the children so the dialog shows its content from `want` down
// (clamped by the scroll bar); the position it took.
int ScrollTo(HWND dlg, int from, int want)
{
    SCROLLINFO si = {};
    si.cbSize = sizeof si;
    si.fMask = SIF_POS;
    si.nPos = want;
    const int to = SetScrollInfo(dlg, SB_VERT, &si, TRUE);
    const int dy = from - to;
    if (dy) {
        for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            RECT r;
            if (!GetWindowRect(c, &r))
                continue;
            POINT p = {r.left, r.top};
            ScreenToClient(dlg, &p);
            SetWindowPos(c, nullptr, p.x, p.y + dy, 0, 0, SWP_NOZORDER | SWP_NOSIZE | SWP_NOACTIVATE);
        }
        InvalidateRect(dlg, nullptr, TRUE);
    }
    return to;
}

LRESULT CALLBACK ScrollerProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    Scroller s;
    {
        std::lock_guard<std::mutex> lock(g_mu);
        auto it = g_scrollers.find(h);
        if (it == g_scrollers.end())
            return DefWindowProcW(h, msg, wp, lp);
        s = it->second;
    }
    switch (msg) {
    case WM_VSCROLL: {
        SCROLLINFO si = {};
        si.cbSize = sizeof si;
        si.fMask = SIF_ALL;
        GetScrollInfo(h, SB_VERT, &si);
        const int line = 16 * GetSystemMetrics(SM_CYMENU) / 26;
        const int page = si.nPage > 0 ? (int)si.nPage : line;
        int want = s.pos;
        switch (LOWORD(wp)) {
        case SB_LINEUP: want -= line; break;
        case SB_LINEDOWN: want += line; break;
        case SB_PAGEUP: want -= page; break;
        case SB_PAGEDOWN: want += page; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: want = (short)HIWORD(wp); break;
        case SB_TOP: want = si.nMin; break;
        case SB_BOTTOM: want = si.nMax; break;
        default: return 0;  // SB_ENDSCROLL
        }
        const int to = ScrollTo(h, s.pos, want);
        std::lock_guard<std::mutex> lock(g_mu);
        g_scrollers[h].pos = to;
        return 0;
    }
    case WM_SIZE: {
        LRESULT r = CallWindowProcW(s.prev, h, msg, wp, lp);
        Measure(h, s.pos);
        // A taller window may leave the position past the new end.
        const int to = ScrollTo(h, s.pos, s.pos);
        std::lock_guard<std::mutex> lock(g_mu);
        g_scrollers[h].pos = to;
        return r;
    }
    case WM_NCDESTROY: {
        {
            std::lock_guard<std::mutex> lock(g_mu);
            g_scrollers.erase(h);
        }
        SetWindowLongPtrW(h, GWLP_WNDPROC, (LONG_PTR)s.prev);
        return CallWindowProcW(s.prev, h, msg, wp, lp);
    }
    default: break;
    }
    return CallWindowProcW(s.prev, h, msg, wp, lp);
}

}  // namespace

extern "C" {

BOOL SHInitDialog(PSHINITDLGINFO pshidi)
{
    if (!pshidi || !IsWindow(pshidi->hDlg)) {
        SetLastError(pshidi ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!(pshidi->dwMask & SHIDIM_FLAGS))
        return TRUE;
    HWND dlg = pshidi->hDlg;
    const DWORD f = pshidi->dwFlags;
    // A child dialog (a property sheet's page) lives in a window that is
    // already placed: its OK is still its own (the navigation bar's OK goes
    // to the page the sheet shows), the empty bar is the top-level window's,
    // and it is not sized.
    const bool child = (GetWindowLongW(dlg, GWL_STYLE) & WS_CHILD) != 0;
    HWND top = dlg;
    while (top && (GetWindowLongW(top, GWL_STYLE) & WS_CHILD))
        top = GetParent(top);
    if (f & SHIDIF_DONEBUTTON) {
        SetWindowLongW(dlg, GWL_EXSTYLE, GetWindowLongW(dlg, GWL_EXSTYLE) | WS_EX_CAPTIONOKBTN);
        wince::NavigationBarLookAgain();
    }
    // The bar first, so the dialog is sized to the work area it leaves.
    if (f & SHIDIF_EMPTYMENU) {
        SHMENUBARINFO mb = {};
        mb.cbSize = sizeof mb;
        mb.hwndParent = top ? top : dlg;
        mb.dwFlags = SHCMBF_EMPTYBAR;
        if (!SHCreateMenuBar(&mb))
            return FALSE;
    }
    if (f & SHIDIF_SIPDOWN)
        wince::SetSoftKeyboard(false);
    if (!child && (f & (SHIDIF_SIZEDLG | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_FULLSCREENNOMENUBAR))) {
        RECT work;
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        SetWindowPos(dlg, nullptr, work.left, work.top, work.right - work.left, work.bottom - work.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return TRUE;
}

BOOL SHSipPreference(HWND hwnd, SIPSTATE st)
{
    (void)hwnd;
    switch (st) {
    case SIP_UP: return wince::SetSoftKeyboard(true) ? TRUE : FALSE;
    case SIP_DOWN:
    case SIP_FORCEDOWN: return wince::SetSoftKeyboard(false) ? TRUE : FALSE;
    case SIP_UNCHANGED:
    case SIP_INPUTDIALOG: return TRUE;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

BOOL SipGetInfo(SIPINFO *pSipInfo)
{
    if (!pSipInfo || pSipInfo->cbSize != sizeof(SIPINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    pSipInfo->fdwFlags = SIPF_DOCKED | (wince::SoftKeyboardUp() ? SIPF_ON : 0);
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &pSipInfo->rcVisibleDesktop, 0);
    pSipInfo->rcSipRect = wince::SoftKeyboardRect();
    pSipInfo->dwImDataSize = 0;
    return TRUE;
}

BOOL SipSetInfo(SIPINFO *pSipInfo)
{
    if (!pSipInfo || pSipInfo->cbSize != sizeof(SIPINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return wince::SetSoftKeyboard((pSipInfo->fdwFlags & SIPF_ON) != 0) ? TRUE : FALSE;
}

BOOL SipShowIM(DWORD dwFlag)
{
    if (dwFlag != SIPF_ON && dwFlag != SIPF_OFF) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return wince::SetSoftKeyboard(dwFlag == SIPF_ON) ? TRUE : FALSE;
}

BOOL SetDialogAutoScrollBar(HWND hDlg)
{
    if (!IsWindow(hDlg)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> lock(g_mu);
        if (g_scrollers.count(hDlg)) {
            const int pos = g_scrollers[hDlg].pos;
            Measure(hDlg, pos);
            return TRUE;
        }
        g_scrollers[hDlg] = Scroller{};
    }
    WNDPROC prev = (WNDPROC)SetWindowLongPtrW(hDlg, GWLP_WNDPROC, (LONG_PTR)ScrollerProc);
    {
        std::lock_guard<std::mutex> lock(g_mu);
        g_scrollers[hDlg].prev = prev;
    }
    Measure(hDlg, 0);
    return TRUE;
}

}  // extern "C"
