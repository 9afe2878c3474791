// Moving, sizing and reordering windows, deferred batches of positions, and
// the conversion of points between a window's client area and the screen.
//
// SetWindowPos sends WM_WINDOWPOSCHANGING (whose WINDOWPOS the procedure may
// change), applies the change and sends WM_WINDOWPOSCHANGED with the flags
// given plus SWP_NOCLIENTMOVE / SWP_NOCLIENTSIZE for what did not change;
// DefWindowProcW turns that into WM_MOVE and WM_SIZE. Nothing is sent when
// nothing changes.
//
// A move, a size or a z-order change invalidates what the window covered
// before and what it covers now, in every window showing there (the window
// itself repaints whole: no bits are kept to move). SWP_NOREDRAW is taken
// but does not hold the repaint back, since nothing else would restore
// the pixels.

#include <windows.h>

#include <vector>

#include "kernel/handles.h"
#include "kernel/threadstop.h"
#include "gdi/surface.h"
#include "shell/shell.h"
#include "user/paint.h"
#include "user/window.h"

using wince::UserLock;

namespace {

struct DeferBatch {
    std::vector<WINDOWPOS> moves;
};

// Moves a point by the screen position of a window's client origin, once
// (direction 1: client to screen) or back (-1).
bool MovePoint(HWND hWnd, LPPOINT p, int direction)
{
    auto w = wince::CheckWindow(hWnd);
    if (!w || !p)
        return false;
    std::lock_guard<std::mutex> lock(UserLock());
    int x, y;
    wince::ScreenOriginLocked(*w, &x, &y);
    p->x += direction * x;
    p->y += direction * y;
    return true;
}

}  // namespace

extern "C" {

BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags)
{
    auto w = wince::CheckWindow(hWnd);
    if (!w)
        return FALSE;
    WINDOWPOS wp;
    wp.hwnd = hWnd;
    wp.hwndInsertAfter = hWndInsertAfter;
    wp.flags = uFlags & ~(SWP_NOCLIENTMOVE | SWP_NOCLIENTSIZE);
    {
        std::lock_guard<std::mutex> lock(UserLock());
        wp.x = (uFlags & SWP_NOMOVE) ? w->x : X;
        wp.y = (uFlags & SWP_NOMOVE) ? w->y : Y;
        wp.cx = (uFlags & SWP_NOSIZE) ? w->cx : cx;
        wp.cy = (uFlags & SWP_NOSIZE) ? w->cy : cy;
    }
    if (!(uFlags & SWP_NOSENDCHANGING))
        SendMessageW(hWnd, WM_WINDOWPOSCHANGING, 0, (LPARAM)&wp);
    if (!IsWindow(hWnd))
        return FALSE;
    if (wp.cx < 0)
        wp.cx = 0;
    if (wp.cy < 0)
        wp.cy = 0;
    bool moved, sized, reordered = false;
    const bool top_level = w->parent == nullptr;
    wince::PaintRects before = wince::CoverOf(hWnd);
    {
        std::lock_guard<std::mutex> lock(UserLock());
        moved = !(wp.flags & SWP_NOMOVE) && (wp.x != w->x || wp.y != w->y);
        sized = !(wp.flags & SWP_NOSIZE) && (wp.cx != w->cx || wp.cy != w->cy);
        if (moved) {
            w->x = wp.x;
            w->y = wp.y;
        }
        if (sized) {
            w->cx = wp.cx;
            w->cy = wp.cy;
        }
        if (!(wp.flags & SWP_NOZORDER))
            reordered = wince::PlaceInZOrderLocked(w, wp.hwndInsertAfter);
        // A window that has been placed has no WM_SIZE / WM_MOVE due any more.
        if (moved || sized)
            w->need_size = false;
    }
    if (moved || sized || reordered)
        wince::InvalidateScreenArea(wince::gdi::UnionLists(before, wince::CoverOf(hWnd)));
    if (reordered && top_level)
        wince::NoteTopLevelChange(hWnd);
    bool shown = false, hidden = false;
    if (wp.flags & SWP_SHOWWINDOW)
        shown = !ShowWindow(hWnd, SW_SHOWNA);
    else if (wp.flags & SWP_HIDEWINDOW)
        hidden = ShowWindow(hWnd, SW_HIDE) != FALSE;
    if (!moved)
        wp.flags |= SWP_NOCLIENTMOVE;
    if (!sized)
        wp.flags |= SWP_NOCLIENTSIZE;
    if (moved || sized || reordered || shown || hidden)
        SendMessageW(hWnd, WM_WINDOWPOSCHANGED, 0, (LPARAM)&wp);
    if (top_level && !(uFlags & SWP_NOACTIVATE) && w->tid == wince::CurrentThreadId() && IsWindowVisible(hWnd))
        SetActiveWindow(hWnd);
    return TRUE;
}

BOOL MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint)
{
    return SetWindowPos(hWnd, nullptr, X, Y, nWidth, nHeight,
                        SWP_NOZORDER | SWP_NOACTIVATE | (bRepaint ? 0 : SWP_NOREDRAW));
}

BOOL BringWindowToTop(HWND hWnd) { return SetWindowPos(hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

HDWP BeginDeferWindowPos(int nNumWindows)
{
    if (nNumWindows < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto batch = std::make_shared<DeferBatch>();
    batch->moves.reserve((size_t)(nNumWindows < 256 ? nNumWindows : 256));
    uintptr_t h = wince::AllocHandle(wince::HandleKind::Other, batch);
    if (!h) {
        SetLastError(ERROR_NO_SYSTEM_RESOURCES);
        return nullptr;
    }
    return (HDWP)h;
}

HDWP DeferWindowPos(HDWP hWinPosInfo, HWND hWnd, HWND hWndInsertAfter, int x, int y, int cx, int cy, UINT uFlags)
{
    auto batch = wince::Lookup<DeferBatch>((uintptr_t)hWinPosInfo, wince::HandleKind::Other);
    if (!batch) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!wince::CheckWindow(hWnd))
        return nullptr;
    WINDOWPOS wp = {hWnd, hWndInsertAfter, x, y, cx, cy, uFlags};
    // A second move of one window replaces the first.
    for (WINDOWPOS &m : batch->moves) {
        if (m.hwnd == hWnd) {
            m = wp;
            return hWinPosInfo;
        }
    }
    batch->moves.push_back(wp);
    return hWinPosInfo;
}

BOOL EndDeferWindowPos(HDWP hWinPosInfo)
{
    auto batch = wince::Lookup<DeferBatch>((uintptr_t)hWinPosInfo, wince::HandleKind::Other);
    if (!batch || !wince::FreeHandle((uintptr_t)hWinPosInfo, wince::HandleKind::Other)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    BOOL ok = TRUE;
    for (const WINDOWPOS &m : batch->moves)
        if (!SetWindowPos(m.hwnd, m.hwndInsertAfter, m.x, m.y, m.cx, m.cy, m.flags))
            ok = FALSE;
    return ok;
}

BOOL ClientToScreen(HWND hWnd, LPPOINT lpPoint) { return MovePoint(hWnd, lpPoint, 1) ? TRUE : FALSE; }

BOOL ScreenToClient(HWND hWnd, LPPOINT lpPoint) { return MovePoint(hWnd, lpPoint, -1) ? TRUE : FALSE; }

int MapWindowPoints(HWND hWndFrom, HWND hWndTo, LPPOINT lpPoints, UINT cPoints)
{
    int fx = 0, fy = 0, tx = 0, ty = 0;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        if (hWndFrom) {
            auto f = wince::WindowOf(hWndFrom);
            if (!f) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return 0;
            }
            wince::ScreenOriginLocked(*f, &fx, &fy);
        }
        if (hWndTo) {
            auto t = wince::WindowOf(hWndTo);
            if (!t) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return 0;
            }
            wince::ScreenOriginLocked(*t, &tx, &ty);
        }
    }
    const int dx = fx - tx, dy = fy - ty;
    for (UINT i = 0; lpPoints && i < cPoints; ++i) {
        lpPoints[i].x += dx;
        lpPoints[i].y += dy;
    }
    SetLastError(0);
    return MAKELONG((WORD)(SHORT)dx, (WORD)(SHORT)dy);
}

}  // extern "C"
