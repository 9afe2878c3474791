// Update regions and WM_PAINT: invalidating and validating windows, the
// exposure of what a change of the window tree uncovers, BeginPaint and
// EndPaint, UpdateWindow and RedrawWindow (see user/paint.h).

#include "user/paint.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "gdi/dc.h"
#include "gdi/gdiobj.h"
#include "kernel/threadstop.h"
#include "user/msgqueue.h"
#include "user/screen.h"
#include "user/window.h"

namespace wince {
namespace {

using gdi::BoundsOf;
using gdi::EmptyRect;
using gdi::Intersect;
using gdi::IntersectList;

// An update region of more rectangles than this becomes its bounding box:
// painting a little more is cheaper than keeping a region of slivers.
constexpr size_t kMaxUpdateRects = 24;

// The queue's list of invalid windows, kept in step with the regions.
void ListInvalid(const Window &w, bool invalid)
{
    MsgQueue &q = *w.queue;
    std::lock_guard<std::mutex> lock(q.mu);
    auto it = std::find(q.invalid.begin(), q.invalid.end(), w.hwnd);
    if (invalid && it == q.invalid.end()) {
        q.invalid.push_back(w.hwnd);
        q.Signal(QS_PAINT);
    } else if (!invalid && it != q.invalid.end()) {
        q.invalid.erase(it);
        q.state.notify_all();  // it may be idle now
    }
}

RECT ClientRectOf(const Window &w) { return ClientAreaLocked(w); }

// The window's client area on the screen: what its children are clipped to.
RECT ClientScreenRectLocked(const Window &w)
{
    RECT r = ClientAreaLocked(w);
    int x, y;
    ScreenOriginLocked(w, &x, &y);
    OffsetRect(&r, x, y);
    return r;
}

// Whether client-coordinate rectangles (null: the whole window) touch a bar
// of the window's that shows.
bool TouchesBarsLocked(const Window &w, const PaintRects *rects)
{
    for (int bar : {SB_HORZ, SB_VERT}) {
        const RECT b = BarRectLocked(w, bar);
        if (EmptyRect(b))
            continue;
        if (!rects)
            return true;
        for (const RECT &r : *rects)
            if (!EmptyRect(Intersect(r, b)))
                return true;
    }
    return false;
}

PaintRects Offset(PaintRects l, int dx, int dy)
{
    for (RECT &r : l)
        OffsetRect(&r, dx, dy);
    return l;
}

// Subtracts the visible siblings above `w`, and above each window it is
// in, then keeps what lies inside its ancestors.
void ClipAboveLocked(const Window &w, PaintRects *vis)
{
    std::shared_ptr<Window> keep;
    const Window *cur = &w;
    for (;;) {
        std::shared_ptr<Window> parent = cur->parent ? WindowOf(cur->parent) : nullptr;
        const std::vector<HWND> &siblings = parent ? parent->children : TopLevelLocked();
        for (HWND h : siblings) {
            if (h == cur->hwnd)
                break;
            auto sw = WindowOf(h);
            if (sw && (sw->style & WS_VISIBLE))
                *vis = gdi::Subtract(*vis, ScreenRectLocked(*sw));
        }
        if (!parent || vis->empty())
            break;
        *vis = IntersectList(*vis, ClientScreenRectLocked(*parent));
        keep = parent;
        cur = keep.get();
    }
}

void InvalidateAreaInLocked(HWND h, const PaintRects &area, const RECT &bounds)
{
    auto w = WindowOf(h);
    if (!w || !(w->style & WS_VISIBLE) || w->destroying)
        return;
    const RECT r = ScreenRectLocked(*w);
    if (EmptyRect(Intersect(r, bounds)))
        return;  // children lie inside their parent: none of them shows there either
    PaintRects mine = gdi::IntersectLists(FramePartLocked(*w, bounds), area);
    if (!mine.empty()) {
        mine = Offset(std::move(mine), -r.left, -r.top);
        InvalidateLocked(w, &mine, true);
    }
    for (HWND c : w->children)
        InvalidateAreaInLocked(c, area, bounds);
}

RECT WholeScreen()
{
    const ScreenMode m = CurrentScreen();
    return RECT{0, 0, m.cx, m.cy};
}

// A region handle's rectangles; false when it is not a region.
bool RegionRects(HRGN h, PaintRects *out)
{
    auto rgn = gdi::ObjectAs<gdi::RegionObject>(h, HandleKind::Region);
    if (!rgn) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    *out = rgn->rects;
    return true;
}

// Invalidates or validates a window (and with `children` its descendants,
// each for the same screen area) for a rectangle list in its client
// coordinates (null: the whole client area).
void ChangeUpdate(const std::shared_ptr<Window> &w, const PaintRects *client, bool invalidate, bool erase,
                  bool children)
{
    std::lock_guard<std::mutex> lock(UserLock());
    if (invalidate)
        InvalidateLocked(w, client, erase);
    else
        ValidateLocked(w, client);
    if (!children)
        return;
    std::vector<HWND> subtree;
    CollectSubtreeLocked(w->hwnd, &subtree);
    const RECT top = ScreenRectLocked(*w);
    for (HWND h : subtree) {
        auto c = WindowOf(h);
        if (!c || c == w)
            continue;
        const RECT r = ScreenRectLocked(*c);
        PaintRects mine;
        if (client)
            mine = Offset(*client, top.left - r.left, top.top - r.top);
        if (invalidate)
            InvalidateLocked(c, client ? &mine : nullptr, erase);
        else
            ValidateLocked(c, client ? &mine : nullptr);
    }
}

// The window's update region and whether its background is to be erased;
// `take` validates the window (BeginPaint takes the region whole).
bool ReadUpdate(const std::shared_ptr<Window> &w, bool take, PaintRects *region)
{
    std::lock_guard<std::mutex> lock(UserLock());
    *region = w->update;
    const bool erase = w->erase;
    if (take)
        ValidateLocked(w, nullptr);
    return erase;
}

// The entry points' forms: a rectangle or a region (null: the whole client
// area).
BOOL ChangeByRect(HWND hwnd, const RECT *rect, bool invalidate, bool erase)
{
    auto w = CheckWindow(hwnd);
    if (!w)
        return FALSE;
    PaintRects rects;
    if (rect && !EmptyRect(*rect))
        rects.push_back(*rect);
    ChangeUpdate(w, rect ? &rects : nullptr, invalidate, erase, false);
    return TRUE;
}

BOOL ChangeByRgn(HWND hwnd, HRGN rgn, bool invalidate, bool erase)
{
    auto w = CheckWindow(hwnd);
    if (!w)
        return FALSE;
    PaintRects rects;
    if (rgn && !RegionRects(rgn, &rects))
        return FALSE;
    ChangeUpdate(w, rgn ? &rects : nullptr, invalidate, erase, false);
    return TRUE;
}

// Sends WM_PAINT now to a window with an update region (any thread's; the
// owner handles it inside its message wait).
void PaintNow(HWND hwnd)
{
    auto w = WindowOf(hwnd);
    if (!w)
        return;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        if (w->update.empty() && !w->nc_dirty)
            return;
    }
    if (w->tid == CurrentThreadId())
        DispatchPaint(w, 0, 0);
    else
        SendMessageW(hwnd, WM_PAINT, 0, 0);
}

}  // namespace

RECT ScreenRectLocked(const Window &w)
{
    int x, y;
    ScreenOriginLocked(w, &x, &y);
    return RECT{x, y, x + w.cx, y + w.cy};
}

// The window's part of the screen, with or without its visible children,
// of the whole window or its client area only.
PaintRects PartLocked(const Window &w, const RECT &screen, bool less_children, bool client_only = false)
{
    if (!VisibleLocked(w))
        return {};
    PaintRects vis{Intersect(client_only ? ClientScreenRectLocked(w) : ScreenRectLocked(w), screen)};
    if (EmptyRect(vis[0]))
        return {};
    for (HWND c : less_children ? w.children : std::vector<HWND>()) {
        auto cw = WindowOf(c);
        if (cw && (cw->style & WS_VISIBLE))
            vis = gdi::Subtract(vis, ScreenRectLocked(*cw));
    }
    ClipAboveLocked(w, &vis);
    return vis;
}

PaintRects CoverLocked(const Window &w, const RECT &screen) { return PartLocked(w, screen, false); }

PaintRects VisiblePartLocked(const Window &w, const RECT &screen) { return PartLocked(w, screen, true, true); }

PaintRects FramePartLocked(const Window &w, const RECT &screen) { return PartLocked(w, screen, true); }

PaintRects CoverOf(HWND hwnd)
{
    const RECT screen = WholeScreen();
    std::lock_guard<std::mutex> lock(UserLock());
    auto w = WindowOf(hwnd);
    return w ? CoverLocked(*w, screen) : PaintRects{};
}

void InvalidateLocked(const std::shared_ptr<Window> &w, const PaintRects *client, bool erase)
{
    if (w->destroying || !VisibleLocked(*w))
        return;
    const RECT all = ClientRectOf(*w);
    const bool was = !w->update.empty() || w->nc_dirty;
    if (TouchesBarsLocked(*w, client)) {
        w->nc_dirty = true;
        if (!was)
            ListInvalid(*w, true);
    }
    if (EmptyRect(all))
        return;
    PaintRects add = client ? IntersectList(*client, all) : PaintRects{all};
    if (add.empty())
        return;
    if (!was) {
        w->update = std::move(add);
    } else if (!(w->update.size() == 1 && EqualRect(&w->update[0], &all))) {
        w->update = gdi::UnionLists(w->update, add);
        if (w->update.size() > kMaxUpdateRects)
            w->update = PaintRects{BoundsOf(w->update)};
    }
    if (erase)
        w->erase = true;
    w->paint_serial++;
    if (!was)
        ListInvalid(*w, true);
}

void ValidateLocked(const std::shared_ptr<Window> &w, const PaintRects *client)
{
    w->paint_serial++;
    if (w->update.empty() && !w->nc_dirty)
        return;
    if (client) {
        w->update = gdi::SubtractList(w->update, IntersectList(*client, ClientRectOf(*w)));
    } else {
        w->update.clear();
        w->nc_dirty = false;
    }
    if (w->update.empty()) {
        w->erase = false;
        if (!w->nc_dirty)
            ListInvalid(*w, false);
    }
}

void InvalidateBarsLocked(const std::shared_ptr<Window> &w)
{
    if (w->destroying || !VisibleLocked(*w) || !TouchesBarsLocked(*w, nullptr))
        return;
    const bool was = !w->update.empty() || w->nc_dirty;
    w->nc_dirty = true;
    if (!was)
        ListInvalid(*w, true);
}

void InvalidateScreenAreaLocked(const PaintRects &area)
{
    if (area.empty())
        return;
    const RECT bounds = BoundsOf(area);
    std::vector<HWND> top = TopLevelLocked();
    for (HWND h : top)
        InvalidateAreaInLocked(h, area, bounds);
}

void InvalidateScreenArea(const PaintRects &area)
{
    std::lock_guard<std::mutex> lock(UserLock());
    InvalidateScreenAreaLocked(area);
}

void InvalidateWholeScreen() { InvalidateScreenArea(PaintRects{WholeScreen()}); }

void DropUpdateLocked(const Window &w)
{
    std::vector<HWND> subtree;
    CollectSubtreeLocked(w.hwnd, &subtree);
    for (HWND h : subtree)
        if (auto s = WindowOf(h))
            ValidateLocked(s, nullptr);
}

bool NextPaintLocked(MsgQueue &q, const MsgFilter &f, HWND *out)
{
    for (HWND h : q.invalid) {
        if (f.Matches(h, WM_PAINT)) {
            *out = h;
            return true;
        }
    }
    return false;
}

LRESULT DispatchPaint(const std::shared_ptr<Window> &w, WPARAM wParam, LPARAM lParam)
{
    // The window's own bars first, as the frame is painted before the
    // client; a window whose bars alone were invalid is valid after them.
    bool bars, client;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        bars = w->nc_dirty;
        w->nc_dirty = false;
        client = !w->update.empty();
        if (!client && bars)
            ListInvalid(*w, false);
    }
    if (bars)
        PaintWindowBars(w->hwnd);
    if (!client)
        return 0;
    uint32_t before;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        before = w->paint_serial;
    }
    LRESULT r = CallProcOf(w, WM_PAINT, wParam, lParam);
    std::lock_guard<std::mutex> lock(UserLock());
    if (WindowOf(w->hwnd) && w->paint_serial == before)
        ValidateLocked(w, nullptr);
    return r;
}

}  // namespace wince

using wince::PaintRects;
using wince::UserLock;

extern "C" {

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps)
{
    if (!ps) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    memset(ps, 0, sizeof *ps);
    auto w = wince::CheckWindow(hwnd);
    if (!w)
        return nullptr;
    // The update region is taken whole: the DC is clipped to it (and to the
    // window's visible part), rcPaint is its bounding box, and the window is
    // valid from here on. Outside WM_PAINT (nothing invalid) nothing can be
    // drawn through the DC and rcPaint is empty.
    PaintRects region;
    const bool erase = wince::ReadUpdate(w, true, &region);
    HDC hdc = wince::gdi::PaintDcOf(hwnd, region);
    if (!hdc)
        return nullptr;
    ps->hdc = hdc;
    ps->rcPaint = region.empty() ? RECT{0, 0, 0, 0} : wince::gdi::BoundsOf(region);
    // fErase: the background is still to be erased by the window, because
    // nobody answered WM_ERASEBKGND with nonzero (no class brush).
    if (erase)
        ps->fErase = SendMessageW(hwnd, WM_ERASEBKGND, (WPARAM)hdc, 0) ? FALSE : TRUE;
    return hdc;
}

BOOL EndPaint(HWND hWnd, const PAINTSTRUCT *ps)
{
    if (!ps) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return ReleaseDC(hWnd, ps->hdc) ? TRUE : FALSE;
}

// A null window: every window of the screen (the device redraws them all).
BOOL InvalidateRect(HWND hWnd, const RECT *lpRect, BOOL bErase)
{
    if (!hWnd) {
        wince::InvalidateWholeScreen();
        return TRUE;
    }
    return wince::ChangeByRect(hWnd, lpRect, true, bErase != FALSE);
}

BOOL InvalidateRgn(HWND hWnd, HRGN hRgn, BOOL bErase) { return wince::ChangeByRgn(hWnd, hRgn, true, bErase != FALSE); }

BOOL ValidateRect(HWND hWnd, const RECT *lpRect) { return wince::ChangeByRect(hWnd, lpRect, false, false); }

BOOL ValidateRgn(HWND hWnd, HRGN hRgn) { return wince::ChangeByRgn(hWnd, hRgn, false, false); }

// The update region's bounding box (empty when the window is valid); with
// bErase a background still to be erased is erased now.
BOOL GetUpdateRect(HWND hWnd, LPRECT lpRect, BOOL bErase)
{
    auto w = wince::CheckWindow(hWnd);
    if (!w)
        return FALSE;
    PaintRects region;
    const bool erase = wince::ReadUpdate(w, false, &region);
    if (bErase && erase) {
        std::lock_guard<std::mutex> lock(UserLock());
        w->erase = false;
    }
    if (lpRect)
        *lpRect = region.empty() ? RECT{0, 0, 0, 0} : wince::gdi::BoundsOf(region);
    if (bErase && erase && !region.empty()) {
        HDC hdc = wince::gdi::PaintDcOf(hWnd, region);
        if (hdc) {
            SendMessageW(hWnd, WM_ERASEBKGND, (WPARAM)hdc, 0);
            ReleaseDC(hWnd, hdc);
        }
    }
    return region.empty() ? FALSE : TRUE;
}

int GetUpdateRgn(HWND hWnd, HRGN hRgn, BOOL bErase)
{
    auto w = wince::CheckWindow(hWnd);
    if (!w)
        return ERROR;
    auto rgn = wince::gdi::ObjectAs<wince::gdi::RegionObject>(hRgn, wince::HandleKind::Region);
    if (!rgn) {
        SetLastError(ERROR_INVALID_HANDLE);
        return ERROR;
    }
    {
        std::lock_guard<std::mutex> lock(UserLock());
        rgn->rects = w->update;
    }
    if (bErase)
        GetUpdateRect(hWnd, nullptr, TRUE);
    return wince::gdi::RegionKind(rgn->rects);
}

BOOL UpdateWindow(HWND hWnd)
{
    if (!wince::CheckWindow(hWnd))
        return FALSE;
    wince::PaintNow(hWnd);
    return TRUE;
}

// RDW_INVALIDATE (with RDW_ERASE), RDW_VALIDATE, RDW_ALLCHILDREN (the
// descendants too, for the same part of the screen), RDW_UPDATENOW and
// RDW_ERASENOW (paint now, the descendants too with RDW_ALLCHILDREN).
// RDW_FRAME, RDW_INTERNALPAINT and their opposites are taken and ignored:
// the window's own bars repaint with any invalidation that reaches them,
// and there is no paint without a region.
BOOL RedrawWindow(HWND hWnd, const RECT *lprcUpdate, HRGN hrgnUpdate, UINT flags)
{
    if (!hWnd) {
        if (flags & RDW_INVALIDATE)
            wince::InvalidateWholeScreen();
        return TRUE;
    }
    auto w = wince::CheckWindow(hWnd);
    if (!w)
        return FALSE;
    PaintRects rects;
    const PaintRects *area = nullptr;
    if (hrgnUpdate) {
        if (!wince::RegionRects(hrgnUpdate, &rects))
            return FALSE;
        area = &rects;
    } else if (lprcUpdate) {
        if (!wince::gdi::EmptyRect(*lprcUpdate))
            rects.push_back(*lprcUpdate);
        area = &rects;
    }
    const bool children = (flags & RDW_ALLCHILDREN) != 0;
    if (flags & RDW_INVALIDATE)
        wince::ChangeUpdate(w, area, true, (flags & RDW_ERASE) != 0, children);
    else if (flags & RDW_VALIDATE)
        wince::ChangeUpdate(w, area, false, false, children);
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) {
        std::vector<HWND> subtree;
        {
            std::lock_guard<std::mutex> lock(UserLock());
            if (children)
                wince::CollectSubtreeLocked(hWnd, &subtree);
            else
                subtree.push_back(hWnd);
        }
        for (HWND h : subtree)
            wince::PaintNow(h);
    }
    return TRUE;
}

}  // extern "C"
