// A window's own scroll bars (WS_VSCROLL, WS_HSCROLL) as parts of the
// window outside its client area: the vertical bar along the right edge,
// the horizontal one along the bottom, each SM_CXVSCROLL thick, shown while
// the window has the bar's style (SetScrollInfo sets and clears it as the
// range needs, controls/scrollbar.cpp). The client area is the window less
// the bars that show; the client origin stays the window's, so children
// and client coordinates do not move when a bar comes or goes, only the
// client size changes (and the window gets WM_SIZE).
//
// The bars look like the scroll bar control (controls/paint.h's
// DrawScrollBar and ScrollPartsOf, the same geometry its taps use). A bar
// whose range has nothing to scroll (shown through SIF_DISABLENOSCROLL),
// or that EnableScrollBar disabled, or of a disabled window, is drawn
// disabled and takes no taps.
//
// Input: WM_NCHITTEST answers HTVSCROLL / HTHSCROLL on a bar; a
// WM_NCLBUTTONDOWN there holds the capture until the pen is lifted and
// tells the window, as on the device, with WM_VSCROLL (WM_HSCROLL), lParam
// NULL:
//   - an arrow: SB_LINEUP / SB_LINEDOWN once, then SB_ENDSCROLL on release;
//   - the track above or below the thumb: SB_PAGEUP / SB_PAGEDOWN once,
//     then SB_ENDSCROLL;
//   - the thumb: SB_THUMBTRACK with the position under the pen each time
//     it changes while the pen moves (GetScrollInfo's nTrackPos reads it
//     too), then SB_THUMBPOSITION with the position where the pen was
//     lifted, then SB_ENDSCROLL.
// The bar does not repeat while the pen is held still; the window moves
// its own position (SetScrollInfo), as on the device. Losing the capture
// ends the gesture the same way (SB_ENDSCROLL last).

#include <windows.h>

#include <algorithm>

#include "controls/paint.h"
#include "user/paint.h"
#include "user/screen.h"
#include "user/window.h"

namespace wince {
namespace {

DWORD StyleBitOf(int bar) { return bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL; }

bool Shows(const Window &w, int bar) { return (w.style & StyleBitOf(bar)) != 0; }

int Thickness() { return GetSystemMetrics(SM_CXVSCROLL); }

bool Scrolls(const ScrollValues &v)
{
    return v.max > v.min && (v.page == 0 || (long long)v.page <= (long long)v.max - v.min);
}

// What a bar shows, taken under the lock: its place (window coordinates),
// the window's screen origin and the values.
struct BarView {
    int bar = SB_VERT;
    RECT rect = {0, 0, 0, 0};
    POINT origin = {0, 0};
    ScrollValues v;
    bool enabled = false;

    bool vertical() const { return bar == SB_VERT; }
    RECT OnScreen() const
    {
        RECT r = rect;
        OffsetRect(&r, origin.x, origin.y);
        return r;
    }
    int Shown() const { return v.tracking ? v.track : v.pos; }
    ScrollParts Parts() const { return ScrollPartsOf(OnScreen(), vertical(), v.min, v.max, v.page, Shown()); }
    int Along(POINT p) const { return vertical() ? p.y : p.x; }
    int Start(const RECT &r) const { return vertical() ? r.top : r.left; }
    int Length(const RECT &r) const { return vertical() ? r.bottom - r.top : r.right - r.left; }
};

bool ViewOf(HWND hwnd, int bar, BarView *out)
{
    auto w = WindowOf(hwnd);
    if (!w)
        return false;
    std::lock_guard<std::mutex> lock(UserLock());
    out->bar = bar;
    out->rect = BarRectLocked(*w, bar);
    if (IsRectEmpty(&out->rect))
        return false;
    int x, y;
    ScreenOriginLocked(*w, &x, &y);
    out->origin = POINT{x, y};
    out->v = w->scroll[bar];
    out->enabled = !(w->style & WS_DISABLED) && !out->v.disabled && Scrolls(out->v);
    return true;
}

// The position that puts the thumb's leading edge at `start` (a screen
// coordinate along the bar): the nearest one, kept inside the range.
int PositionAt(const BarView &b, int start)
{
    const ScrollParts p = b.Parts();
    if (!p.has_thumb)
        return b.v.pos;
    const int room = b.Length(p.track) - b.Length(p.thumb);
    if (room <= 0)
        return b.v.min;
    const long long top = (long long)b.v.max - b.v.min + 1 - (b.v.page > 0 ? b.v.page : 1);
    const int at = std::max(0, std::min(room, start - b.Start(p.track)));
    return (int)(b.v.min + (at * top + room / 2) / room);
}

void SetTracking(HWND hwnd, int bar, bool on, int track)
{
    auto w = WindowOf(hwnd);
    if (!w)
        return;
    std::lock_guard<std::mutex> lock(UserLock());
    w->scroll[bar].tracking = on;
    if (on)
        w->scroll[bar].track = track;
}

void Tell(HWND hwnd, int bar, int code, int pos)
{
    SendMessageW(hwnd, bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, (WORD)pos), 0);
}

// The pen's point of a mouse message, on the screen.
POINT PenOf(const MSG &m)
{
    POINT p = {(SHORT)LOWORD(m.lParam), (SHORT)HIWORD(m.lParam)};
    ClientToScreen(m.hwnd, &p);
    return p;
}

// A pen press on a bar, to its release (or the loss of the capture).
void Track(HWND hwnd, int bar, POINT pen)
{
    BarView b;
    if (!ViewOf(hwnd, bar, &b) || !b.enabled)
        return;
    const ScrollParts p = b.Parts();
    int code = -1;
    bool thumb = false;
    if (PtInRect(&p.up, pen))
        code = SB_LINEUP;
    else if (PtInRect(&p.down, pen))
        code = SB_LINEDOWN;
    else if (p.has_thumb && PtInRect(&p.thumb, pen))
        thumb = true;
    else if (p.has_thumb && PtInRect(&p.track, pen))
        code = b.Along(pen) < b.Start(p.thumb) ? SB_PAGEUP : SB_PAGEDOWN;
    else
        return;
    SetCapture(hwnd);
    if (code >= 0)
        Tell(hwnd, bar, code, 0);
    const int grab = b.Along(pen) - b.Start(p.thumb);
    int last = b.v.pos;
    if (thumb)
        SetTracking(hwnd, bar, true, last);
    MSG m;
    while (GetCapture() == hwnd) {
        const BOOL got = GetMessageW(&m, nullptr, 0, 0);
        if (got <= 0) {
            if (got == 0)
                PostQuitMessage((int)m.wParam);  // the loop outside ends too
            break;
        }
        if (m.message != WM_MOUSEMOVE && m.message != WM_LBUTTONUP) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
            continue;
        }
        if (thumb && ViewOf(hwnd, bar, &b)) {
            const int pos = PositionAt(b, b.Along(PenOf(m)) - grab);
            if (m.message == WM_MOUSEMOVE && pos != last) {
                SetTracking(hwnd, bar, true, pos);
                Tell(hwnd, bar, SB_THUMBTRACK, pos);
                PaintWindowBars(hwnd);
            }
            last = pos;
        }
        if (m.message == WM_LBUTTONUP)
            break;
    }
    if (thumb) {
        SetTracking(hwnd, bar, false, 0);
        Tell(hwnd, bar, SB_THUMBPOSITION, last);
    }
    Tell(hwnd, bar, SB_ENDSCROLL, 0);
    if (GetCapture() == hwnd)
        ReleaseCapture();
    PaintWindowBars(hwnd);
}

LRESULT HitTest(HWND hwnd, POINT pt)
{
    auto w = WindowOf(hwnd);
    if (!w)
        return HTNOWHERE;
    std::lock_guard<std::mutex> lock(UserLock());
    int x, y;
    ScreenOriginLocked(*w, &x, &y);
    const POINT at = {pt.x - x, pt.y - y};
    const RECT client = ClientAreaLocked(*w);
    if (PtInRect(&client, at))
        return HTCLIENT;
    RECT bar = BarRectLocked(*w, SB_VERT);
    if (PtInRect(&bar, at))
        return HTVSCROLL;
    bar = BarRectLocked(*w, SB_HORZ);
    if (PtInRect(&bar, at))
        return HTHSCROLL;
    return HTNOWHERE;
}

}  // namespace

RECT ClientAreaLocked(const Window &w)
{
    int cx = w.cx, cy = w.cy;
    if (w.style & (WS_VSCROLL | WS_HSCROLL)) {
        const int t = Thickness();
        if (Shows(w, SB_VERT))
            cx -= t;
        if (Shows(w, SB_HORZ))
            cy -= t;
    }
    return RECT{0, 0, std::max(cx, 0), std::max(cy, 0)};
}

RECT BarRectLocked(const Window &w, int bar)
{
    if ((bar != SB_VERT && bar != SB_HORZ) || !Shows(w, bar))
        return RECT{0, 0, 0, 0};
    const RECT c = ClientAreaLocked(w);
    RECT r = bar == SB_VERT ? RECT{c.right, 0, w.cx, c.bottom} : RECT{0, c.bottom, c.right, w.cy};
    if (r.right <= r.left || r.bottom <= r.top)
        return RECT{0, 0, 0, 0};
    return r;
}

void WindowBarChanged(HWND hwnd, bool showing_changed, bool redraw)
{
    auto w = WindowOf(hwnd);
    if (!w)
        return;
    RECT client;
    bool placed;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        client = ClientAreaLocked(*w);
        placed = !w->need_size;
        if (showing_changed) {
            // The whole window: what was bar is client now, or the other way.
            const PaintRects all{RECT{0, 0, w->cx, w->cy}};
            InvalidateLocked(w, &all, true);
        } else if (redraw) {
            InvalidateBarsLocked(w);
        }
    }
    // A window still due its first WM_SIZE gets the new size with it.
    if (showing_changed && placed)
        SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
}

void PaintWindowBars(HWND hwnd)
{
    BarView bars[2];
    bool shows[2] = {ViewOf(hwnd, SB_HORZ, &bars[0]), ViewOf(hwnd, SB_VERT, &bars[1])};
    if (!shows[0] && !shows[1])
        return;
    HDC dc = GetWindowDC(hwnd);
    if (!dc)
        return;
    const int px1 = std::max(1, ScaleForScreen(1));
    for (int i = 0; i < 2; ++i) {
        if (!shows[i])
            continue;
        const BarView &b = bars[i];
        DrawScrollBar(dc, b.rect, b.vertical(), b.v.min, b.v.max, b.v.page, b.Shown(), b.enabled, px1);
    }
    if (shows[0] && shows[1]) {
        // The square where the two bars meet.
        RECT corner = {bars[1].rect.left, bars[0].rect.top, bars[1].rect.right, bars[0].rect.bottom};
        FillRect(dc, &corner, GetSysColorBrush(COLOR_BTNFACE));
    }
    ReleaseDC(hwnd, dc);
}

bool BarMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT *result)
{
    switch (msg) {
    case WM_NCHITTEST:
        *result = HitTest(hwnd, POINT{(SHORT)LOWORD(lParam), (SHORT)HIWORD(lParam)});
        return true;
    case WM_NCLBUTTONDOWN:
        if (wParam == HTVSCROLL || wParam == HTHSCROLL)
            Track(hwnd, wParam == HTVSCROLL ? SB_VERT : SB_HORZ, POINT{(SHORT)LOWORD(lParam), (SHORT)HIWORD(lParam)});
        *result = 0;
        return true;
    default:
        return false;
    }
}

}  // namespace wince
