// Scroll bars: the scroll bar control (SBS_HORZ, SBS_VERT) and the scroll
// bars of any window (SB_HORZ, SB_VERT), with one set of rules for both.
//
// The values are a range (nMin to nMax), a page and a position. The page is
// kept between 0 and the range's size (nMax - nMin + 1); the position
// between nMin and nMax - (page - 1), and at nMin when the page covers the
// whole range. Every change of the range or page clamps the position again,
// so a position set beyond the range reads back clamped (the pack's
// GetVScrollPos / SetVScrollPos rely on this).
//
// A window's bar has values once SetScrollInfo (or SetScrollPos,
// SetScrollRange) was called for it, or when the window has the bar's style
// (WS_VSCROLL, WS_HSCROLL); GetScrollInfo fails for a bar that has neither.
// Setting a range or page shows the bar when there is something to scroll
// and hides it otherwise; with SIF_DISABLENOSCROLL it shows, disabled when
// there is nothing to scroll. A window's bar is a part of the window
// outside its client area (user/ncscroll.cpp).
//
// The scroll bar control takes the arrow, Page Up / Down, Home and End keys
// and taps on its arrows and track, and tells its parent with WM_VSCROLL or
// WM_HSCROLL (SB_LINEUP ... SB_BOTTOM, then SB_ENDSCROLL); the parent moves
// the position, as on the device.
//
// The control paints an arrow square at each end and the thumb (sized by
// the page) in the track between them (controls/paint.h), and paints again
// when its values change.

#include <windows.h>

#include <algorithm>

#include "controls/controls.h"
#include "controls/paint.h"

namespace wince {
namespace {

void Clamp(ScrollValues &v)
{
    if (v.max < v.min)
        v.max = v.min;
    const long long size = (long long)v.max - v.min + 1;
    if ((long long)v.page > size)
        v.page = (UINT)size;
    long long top = (long long)v.max - (v.page > 0 ? (long long)v.page - 1 : 0);
    if (top < v.min)
        top = v.min;
    if (v.pos < v.min)
        v.pos = v.min;
    if (v.pos > top)
        v.pos = (int)top;
}

// Applies a SCROLLINFO; the position after clamping.
int Apply(ScrollValues &v, const SCROLLINFO &si)
{
    if (si.fMask & SIF_RANGE) {
        v.min = si.nMin;
        v.max = si.nMax;
    }
    if (si.fMask & SIF_PAGE)
        v.page = si.nPage;
    if (si.fMask & SIF_POS)
        v.pos = si.nPos;
    if (si.fMask & SIF_TRACKPOS)
        v.track = si.nTrackPos;
    Clamp(v);
    v.set = true;
    return v.pos;
}

BOOL Read(const ScrollValues &v, SCROLLINFO *si)
{
    if (si->fMask & SIF_RANGE) {
        si->nMin = v.min;
        si->nMax = v.max;
    }
    if (si->fMask & SIF_PAGE)
        si->nPage = v.page;
    if (si->fMask & SIF_POS)
        si->nPos = v.pos;
    if (si->fMask & SIF_TRACKPOS)
        si->nTrackPos = v.track;
    return (si->fMask & SIF_ALL) ? TRUE : FALSE;
}

bool GoodInfo(const SCROLLINFO *si)
{
    return si && (si->cbSize == sizeof(SCROLLINFO) || si->cbSize == sizeof(SCROLLINFO) - sizeof(int));
}

DWORD StyleBit(int bar) { return bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL; }

// SetScrollInfo on a window's own bar.
int SetWindowBar(HWND hwnd, int bar, const SCROLLINFO &si, bool redraw)
{
    auto w = CheckWindow(hwnd);
    if (!w)
        return 0;
    int pos;
    bool showing_changed;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        ScrollValues &v = w->scroll[bar];
        const ScrollValues before = v;
        const DWORD style = w->style;
        pos = Apply(v, si);
        if (si.fMask & SIF_DISABLENOSCROLL) {
            w->style |= StyleBit(bar);
        } else if (si.fMask & (SIF_RANGE | SIF_PAGE)) {
            bool scrolls = v.max > v.min && (v.page == 0 || (long long)v.page <= (long long)v.max - v.min);
            if (scrolls)
                w->style |= StyleBit(bar);
            else
                w->style &= ~StyleBit(bar);
        }
        showing_changed = (style ^ w->style) & StyleBit(bar);
        redraw = redraw && (v.min != before.min || v.max != before.max || v.page != before.page || v.pos != before.pos);
    }
    WindowBarChanged(hwnd, showing_changed, redraw);
    return pos;
}

bool GetWindowBar(HWND hwnd, int bar, ScrollValues *out)
{
    auto w = CheckWindow(hwnd);
    if (!w)
        return false;
    std::lock_guard<std::mutex> lock(UserLock());
    if (!w->scroll[bar].set && !(w->style & StyleBit(bar))) {
        SetLastError(ERROR_NO_SCROLLBARS);
        return false;
    }
    *out = w->scroll[bar];
    return true;
}

bool BadBar(int bar)
{
    if (bar == SB_HORZ || bar == SB_VERT || bar == SB_CTL)
        return false;
    SetLastError(ERROR_INVALID_PARAMETER);
    return true;
}

struct ScrollBarState : PaintedState {
    ScrollValues values;
    UINT arrows = ESB_ENABLE_BOTH;
};

void Tell(HWND hwnd, int code)
{
    HWND parent = GetParent(hwnd);
    if (!parent)
        return;
    UINT msg = (StyleOf(hwnd) & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
    SendMessageW(parent, msg, MAKEWPARAM(code, 0), (LPARAM)hwnd);
}


void PaintBar(HWND hwnd, const ScrollBarState &s, WPARAM wParam)
{
    ControlPaint p(hwnd, s, wParam);
    if (!p.dc())
        return;
    ControlColors(hwnd, p.dc(), WM_CTLCOLORSCROLLBAR);
    const ScrollValues &v = s.values;
    DrawScrollBar(p.dc(), p.client(), (StyleOf(hwnd) & SBS_VERT) != 0, v.min, v.max, v.page, v.pos,
                  IsWindowEnabled(hwnd) && s.arrows != ESB_DISABLE_BOTH, p.px(1));
}

LRESULT ScrollBarMessage(HWND hwnd, ScrollBarState *s, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace

LRESULT CALLBACK ScrollBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto s = EnsureState<ScrollBarState>(hwnd);
    if (!s)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    LRESULT result = 0;
    if (HandlePainting(hwnd, *s, msg, wParam, lParam, PaintBar, &result))
        return result;
    const ScrollValues before = s->values;
    const UINT arrows = s->arrows;
    result = ScrollBarMessage(hwnd, s.get(), msg, wParam, lParam);
    const ScrollValues &v = s->values;
    if (v.min != before.min || v.max != before.max || v.page != before.page || v.pos != before.pos ||
        arrows != s->arrows)
        RedrawNow(hwnd);
    return result;
}


namespace {

LRESULT ScrollBarMessage(HWND hwnd, ScrollBarState *s, UINT msg, WPARAM wParam, LPARAM lParam)
{
    ScrollValues &v = s->values;
    const DWORD style = StyleOf(hwnd);
    const bool vertical = (style & SBS_VERT) != 0;
    switch (msg) {
    case SBM_SETPOS: {
        int old = v.pos;
        v.pos = (int)wParam;
        Clamp(v);
        return old;
    }
    case SBM_GETPOS:
        return v.pos;
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
        int old = v.pos;
        v.min = (int)wParam;
        v.max = (int)lParam;
        Clamp(v);
        return old;
    }
    case SBM_GETRANGE:
        if (wParam)
            *(int *)wParam = v.min;
        if (lParam)
            *(int *)lParam = v.max;
        return 0;
    case SBM_SETSCROLLINFO: {
        const SCROLLINFO *si = (const SCROLLINFO *)lParam;
        if (!GoodInfo(si))
            return 0;
        return Apply(v, *si);
    }
    case SBM_GETSCROLLINFO: {
        SCROLLINFO *si = (SCROLLINFO *)lParam;
        if (!GoodInfo(si))
            return FALSE;
        return Read(v, si);
    }
    case SBM_ENABLE_ARROWS:
        s->arrows = (UINT)wParam;
        return TRUE;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS;
    case WM_KEYDOWN: {
        int code;
        switch (wParam) {
        case VK_UP:
        case VK_LEFT: code = SB_LINEUP; break;
        case VK_DOWN:
        case VK_RIGHT: code = SB_LINEDOWN; break;
        case VK_PRIOR: code = SB_PAGEUP; break;
        case VK_NEXT: code = SB_PAGEDOWN; break;
        case VK_HOME: code = SB_TOP; break;
        case VK_END: code = SB_BOTTOM; break;
        default: return 0;
        }
        Tell(hwnd, code);
        Tell(hwnd, SB_ENDSCROLL);
        return 0;
    }
    case WM_LBUTTONDOWN: {
        if (style & WS_DISABLED)
            return 0;
        const SIZE size = ClientSizeOf(hwnd);
        const int length = vertical ? size.cy : size.cx;
        const int across = vertical ? size.cx : size.cy;
        const int at = vertical ? (SHORT)HIWORD(lParam) : (SHORT)LOWORD(lParam);
        // The arrows are square at each end; the thumb sits in the track
        // between them where the position puts it.
        const int track = std::max(0, length - 2 * across);
        const long long span = (long long)v.max - v.min + 1;
        const int thumb = track > 0 && span > 0 && v.page ? (int)std::max<long long>(across / 2, track * (long long)v.page / span) : across / 2;
        const long long range = span - (v.page ? v.page : 1);
        const int thumb_at = across + (range > 0 ? (int)((long long)(track - thumb) * (v.pos - v.min) / range) : 0);
        int code;
        if (at < across)
            code = SB_LINEUP;
        else if (at >= length - across)
            code = SB_LINEDOWN;
        else if (at < thumb_at)
            code = SB_PAGEUP;
        else if (at >= thumb_at + thumb)
            code = SB_PAGEDOWN;
        else
            return 0;
        Tell(hwnd, code);
        return 0;
    }
    case WM_LBUTTONUP:
        Tell(hwnd, SB_ENDSCROLL);
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

}  // namespace

}  // namespace wince

extern "C" {

int SetScrollInfo(HWND hwnd, int fnBar, LPCSCROLLINFO lpsi, BOOL fRedraw)
{
    if (wince::BadBar(fnBar))
        return 0;
    if (!wince::GoodInfo(lpsi)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (fnBar == SB_CTL)
        return (int)SendMessageW(hwnd, SBM_SETSCROLLINFO, fRedraw, (LPARAM)lpsi);
    return wince::SetWindowBar(hwnd, fnBar, *lpsi, fRedraw != FALSE);
}

BOOL GetScrollInfo(HWND hwnd, int fnBar, LPSCROLLINFO lpsi)
{
    if (wince::BadBar(fnBar))
        return FALSE;
    if (!wince::GoodInfo(lpsi)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (fnBar == SB_CTL)
        return (BOOL)SendMessageW(hwnd, SBM_GETSCROLLINFO, 0, (LPARAM)lpsi);
    wince::ScrollValues v;
    if (!wince::GetWindowBar(hwnd, fnBar, &v))
        return FALSE;
    return wince::Read(v, lpsi);
}

int SetScrollPos(HWND hWnd, int nBar, int nPos, BOOL bRedraw)
{
    if (nBar == SB_CTL)
        return (int)SendMessageW(hWnd, SBM_SETPOS, (WPARAM)nPos, bRedraw);
    SCROLLINFO si = {sizeof si, SIF_POS, 0, 0, 0, 0, 0};
    if (!GetScrollInfo(hWnd, nBar, &si) && GetLastError() != ERROR_NO_SCROLLBARS)
        return 0;
    int old = si.nPos;
    si.fMask = SIF_POS;
    si.nPos = nPos;
    SetScrollInfo(hWnd, nBar, &si, bRedraw);
    return old;
}

int GetScrollPos(HWND hWnd, int nBar)
{
    SCROLLINFO si = {sizeof si, SIF_POS, 0, 0, 0, 0, 0};
    return GetScrollInfo(hWnd, nBar, &si) ? si.nPos : 0;
}

BOOL SetScrollRange(HWND hWnd, int nBar, int nMinPos, int nMaxPos, BOOL bRedraw)
{
    if (nBar == SB_CTL) {
        SendMessageW(hWnd, bRedraw ? SBM_SETRANGEREDRAW : SBM_SETRANGE, (WPARAM)nMinPos, nMaxPos);
        return IsWindow(hWnd);
    }
    SCROLLINFO si = {sizeof si, SIF_RANGE, nMinPos, nMaxPos, 0, 0, 0};
    if (wince::BadBar(nBar) || !wince::CheckWindow(hWnd))
        return FALSE;
    SetScrollInfo(hWnd, nBar, &si, bRedraw);
    return TRUE;
}

BOOL GetScrollRange(HWND hWnd, int nBar, LPINT lpMinPos, LPINT lpMaxPos)
{
    SCROLLINFO si = {sizeof si, SIF_RANGE, 0, 0, 0, 0, 0};
    BOOL ok = GetScrollInfo(hWnd, nBar, &si);
    if (lpMinPos)
        *lpMinPos = ok ? si.nMin : 0;
    if (lpMaxPos)
        *lpMaxPos = ok ? si.nMax : 0;
    return ok;
}

BOOL ShowScrollBar(HWND hWnd, int wBar, BOOL bShow)
{
    if (wBar == SB_CTL)
        return ShowWindow(hWnd, bShow ? SW_SHOWNA : SW_HIDE), TRUE;
    auto w = wince::CheckWindow(hWnd);
    if (!w)
        return FALSE;
    DWORD bits = wBar == SB_BOTH ? (WS_VSCROLL | WS_HSCROLL) : wBar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
    bool changed;
    {
        std::lock_guard<std::mutex> lock(wince::UserLock());
        const DWORD before = w->style;
        if (bShow)
            w->style |= bits;
        else
            w->style &= ~bits;
        changed = before != w->style;
    }
    wince::WindowBarChanged(hWnd, changed, false);
    return TRUE;
}

BOOL EnableScrollBar(HWND hWnd, UINT wSBflags, UINT wArrows)
{
    if (wSBflags == SB_CTL)
        return (BOOL)SendMessageW(hWnd, SBM_ENABLE_ARROWS, wArrows, 0);
    // A window's bar is enabled or disabled whole: any arrow disabled
    // disables it.
    auto w = wince::CheckWindow(hWnd);
    if (!w)
        return FALSE;
    {
        std::lock_guard<std::mutex> lock(wince::UserLock());
        for (int bar : {SB_HORZ, SB_VERT})
            if (wSBflags == SB_BOTH || (int)wSBflags == bar)
                w->scroll[bar].disabled = wArrows != ESB_ENABLE_BOTH;
    }
    wince::WindowBarChanged(hWnd, false, true);
    return TRUE;
}

}  // extern "C"
