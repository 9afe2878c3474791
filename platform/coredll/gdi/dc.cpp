// Device contexts: the screen's, windows', and memory DCs; their selected
// objects, saved states, origin, clip and text state.
//
// A window DC is a snapshot taken when it is made: the window's client
// origin on the screen and its visible part then (inside every ancestor and
// the screen, less its visible children and every visible sibling above it
// or above one of its ancestors, as the device always clips). A window that
// moves while a DC of it is out keeps drawing where it was; DCs are
// short-lived, as the device expects.

#include "gdi/dc.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "user/paint.h"
#include "user/screen.h"
#include "user/window.h"

namespace wince {
namespace gdi {
namespace {

// The held count says how many DC states, current or saved, refer to an object. Null is skipped,
// because a state may leave a slot empty, as the bitmap slot of a window DC is.
template <class T>
void HoldOne(const std::shared_ptr<T> &o)
{
    if (o)
        o->held.fetch_add(1);
}

template <class T>
void ReleaseOne(const std::shared_ptr<T> &o)
{
    if (o)
        o->held.fetch_sub(1);
}

// A state's objects become held by dc (a bitmap by this one DC only).
void Hold(DcObject &dc, const DcState &st)
{
    HoldOne(st.pen);
    HoldOne(st.brush);
    HoldOne(st.font);
    // Stock bitmaps are neither counted nor tied to a DC, so any number of memory DCs can hold one
    // at once.
    if (st.bitmap && !st.bitmap->stock) {
        st.bitmap->held.fetch_add(1);
        st.bitmap->dc = &dc;
    }
}

// The exact mirror of Hold: each state that was held must be released once, or the counts drift.
void Release(const DcState &st)
{
    ReleaseOne(st.pen);
    ReleaseOne(st.brush);
    ReleaseOne(st.font);
    // fetch_sub answers the count before the subtraction, so 1 means the last hold just went and
    // the bitmap is free for another DC. A bitmap both selected and saved by SaveDC has a count of
    // 2 and keeps its owner after one release.
    if (st.bitmap && !st.bitmap->stock && st.bitmap->held.fetch_sub(1) == 1)
        st.bitmap->dc = nullptr;
}

// Takes the holds before the handle exists, so nobody can see a DC whose objects are not yet
// counted. When no handle can be allocated the holds are undone and null is returned.
HDC Register(std::shared_ptr<DcObject> dc)
{
    Hold(*dc, dc->st);
    dc->RecomputeClip();
    DcObject *raw = dc.get();
    uintptr_t h = AllocObject(dc);
    if (!h)
        Release(raw->st);
    return (HDC)h;
}

// A new DC on the screen (window DCs included) with the default objects.
std::shared_ptr<DcObject> NewDc(DcType type, const ScreenMode &m)
{
    auto dc = std::make_shared<DcObject>();
    dc->type = type;
    dc->dpi = m.dpi;
    dc->screen_cx = m.cx;
    dc->screen_cy = m.cy;
    // Each object is kept twice: the handle is what SelectObject and GetCurrentObject give back,
    // the shared pointer is what drawing uses. The two must change together.
    dc->st.hpen = (HPEN)StockObject(BLACK_PEN);
    dc->st.hbrush = (HBRUSH)StockObject(WHITE_BRUSH);
    dc->st.hfont = (HFONT)StockObject(SYSTEM_FONT);
    dc->st.pen = ObjectAs<PenObject>(dc->st.hpen, HandleKind::Pen);
    dc->st.brush = ObjectAs<BrushObject>(dc->st.hbrush, HandleKind::Brush);
    dc->st.font = ObjectAs<FontObject>(dc->st.hfont, HandleKind::Font);
    return dc;
}

// A DC of the window (null: the screen), clipped to its visible part (of
// the whole window with `frame`, its own scroll bars included; else of its
// client area) and, with `limit` (client coordinates), to that too.
HDC WindowDc(HWND hwnd, const RectList *limit = nullptr, bool frame = false)
{
    const ScreenMode m = CurrentScreen();
    auto dc = NewDc(hwnd ? DcType::Window : DcType::Screen, m);
    // Window DCs draw straight on the shared screen surface; only the origin and the visible part
    // tell one window's DC from another's.
    dc->surface = ScreenSurfaceFor(m.cx, m.cy);
    const RECT screen = {0, 0, m.cx, m.cy};
    if (hwnd) {
        auto w = CheckWindow(hwnd);
        if (!w)
            return nullptr;
        // Origin and visible part are read under one hold of the user lock, so they describe the
        // same moment.
        std::lock_guard<std::mutex> lock(UserLock());
        int x, y;
        ScreenOriginLocked(*w, &x, &y);
        dc->origin = POINT{x, y};
        dc->vis = frame ? FramePartLocked(*w, screen) : VisiblePartLocked(*w, screen);
        if (limit) {
            // The limit is moved from client to screen coordinates before it meets the visible
            // part: with the window at (30,40), a limit of (0,0)-(10,10) becomes (30,40)-(40,50).
            RectList mine = *limit;
            for (RECT &r : mine)
                OffsetRect(&r, x, y);
            dc->vis = IntersectLists(dc->vis, mine);
        }
        dc->hwnd = hwnd;
    } else {
        dc->vis = RectList{screen};
    }
    return Register(dc);
}

// The memory DC's surface follows its bitmap.
void TakeBitmapSurface(DcObject &dc)
{
    // Has to run after every change of the selected bitmap, or the DC would go on drawing on the
    // old surface with the old bounds.
    dc.surface = dc.st.bitmap->surface;
    dc.vis = RectList{RECT{0, 0, dc.surface->width, dc.surface->height}};
    dc.RecomputeClip();
}

int ClipKind(const DcObject &dc) { return RegionKind(dc.clip); }

// The caller's clip in device coordinates, or everything when none is set.
RectList CallerClip(const DcObject &dc)
{
    if (dc.st.has_clip)
        return dc.st.clip;
    const RECT all = {-0x3FFFFFFF, -0x3FFFFFFF, 0x3FFFFFFF, 0x3FFFFFFF};
    return RectList{all};
}

}  // namespace

// Must follow every change of vis, st.clip or st.has_clip, since drawing looks only at the result.
// The caller's clip is stored without the window origin, which is added here on a copy; the
// viewport origin plays no part, as it was already applied when the clip was set.
void DcObject::RecomputeClip()
{
    if (!st.has_clip) {
        clip = vis;
        return;
    }
    RectList mine = st.clip;
    for (RECT &r : mine)
        OffsetRect(&r, origin.x, origin.y);
    clip = IntersectLists(vis, mine);
}

// Sets the last error itself, so callers just return their failure value. The shared pointer keeps
// the DC object alive even if its handle is freed meanwhile.
std::shared_ptr<DcObject> DcOf(HDC hdc)
{
    auto dc = Lookup<DcObject>((uintptr_t)hdc, HandleKind::Dc);
    if (!dc)
        SetLastError(ERROR_INVALID_HANDLE);
    return dc;
}

DWORD DcObjectType(HGDIOBJ h)
{
    // Stays 0 when the handle is not a DC, which lets a caller probe any object handle.
    DWORD type = 0;
    Peek<DcObject>((uintptr_t)h, HandleKind::Dc,
                   [&](const DcObject &dc) { type = dc.type == DcType::Memory ? OBJ_MEMDC : OBJ_DC; });
    return type;
}

bool GetDcTarget(HDC hdc, DcTarget *out)
{
    auto dc = DcOf(hdc);
    if (!dc || !out)
        return false;
    // Everything is copied under one lock, so the fields agree with each other. It is a snapshot:
    // later changes to the DC do not reach it, though the surface itself is shared.
    std::lock_guard<std::recursive_mutex> lock(dc->mu);
    out->surface = dc->surface;
    out->origin = POINT{dc->ox(), dc->oy()};
    out->clip = dc->clip;
    out->text = dc->st.text;
    out->bk = dc->st.bk;
    out->bkmode = dc->st.bkmode;
    out->align = dc->st.align;
    out->pos = dc->st.pos;
    out->hfont = dc->st.hfont;
    out->font = LogFontOf(*dc->st.font, dc->dpi);
    out->dpi = dc->dpi;
    return true;
}

bool SetDcPosition(HDC hdc, POINT p)
{
    auto dc = DcOf(hdc);
    if (!dc)
        return false;
    std::lock_guard<std::recursive_mutex> lock(dc->mu);
    dc->st.pos = p;
    return true;
}

CairoDraw::CairoDraw(HDC hdc) : dc_(DcOf(hdc))
{
    if (!dc_)
        return;
    // The DC is locked before its surface, the same order the blits use; the reverse could
    // deadlock. Both locks are members, so they last as long as the CairoDraw.
    dc_lock_ = std::unique_lock<std::recursive_mutex>(dc_->mu);
    Surface &s = *dc_->surface;
    surface_lock_ = std::unique_lock<std::recursive_mutex>(s.mu);
    // With nothing visible no cairo context is made, and the destructor then has nothing to copy
    // or report.
    if (dc_->clip.empty())
        return;
    cairo_surface_t *target = s.cairo;
    int tx = 0, ty = 0;
    if (target) {
        cairo_surface_mark_dirty(target);  // the rasterizer writes the pixels directly
    } else {
        // A surface without a cairo surface of its own is drawn through a temporary 32-bit image
        // that covers just the bounds of the clip. It starts as a copy of the present pixels, so
        // blending and untouched pixels come out right.
        temp_rect_ = BoundsOf(dc_->clip);
        const int w = temp_rect_.right - temp_rect_.left, h = temp_rect_.bottom - temp_rect_.top;
        temp_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
        if (cairo_surface_status(temp_) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(temp_);
            temp_ = nullptr;
            return;
        }
        unsigned char *data = cairo_image_surface_get_data(temp_);
        const int stride = cairo_image_surface_get_stride(temp_);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ((uint32_t *)(data + (size_t)y * stride))[x] = s.Get(temp_rect_.left + x, temp_rect_.top + y);
        cairo_surface_mark_dirty(temp_);
        target = temp_;
        // Shifts surface coordinates into the temporary image: with clip bounds starting at x =
        // 20, surface column 20 lands in image column 0.
        tx = -temp_rect_.left;
        ty = -temp_rect_.top;
    }
    cr_ = cairo_create(target);
    cairo_translate(cr_, tx, ty);
    // The clip rectangles are in surface coordinates, so they are added before the DC's own
    // offset. Cairo fixes the clip when it is set, so the second translation moves only what the
    // caller draws.
    for (const RECT &r : dc_->clip)
        cairo_rectangle(cr_, r.left, r.top, r.right - r.left, r.bottom - r.top);
    cairo_clip(cr_);
    cairo_translate(cr_, dc_->ox(), dc_->oy());
}

// Takes logical coordinates, which the destructor converts. Once it has been called, the calls
// together must cover everything drawn: on the temporary image, pixels outside the touched bounds
// are not copied back.
void CairoDraw::Touch(const RECT &r)
{
    if (!touched_set_)
        touched_ = r;
    else
        UnionRect(&touched_, &touched_, &r);
    touched_set_ = true;
}

CairoDraw::~CairoDraw()
{
    if (!cr_)
        return;
    cairo_destroy(cr_);
    Surface &s = *dc_->surface;
    // Without any Touch, the whole clip counts as damaged.
    RECT dmg = BoundsOf(dc_->clip);
    if (touched_set_) {
        RECT t = touched_;
        OffsetRect(&t, dc_->ox(), dc_->oy());
        dmg = Intersect(dmg, t);
    }
    if (temp_) {
        cairo_surface_flush(temp_);
        const unsigned char *data = cairo_image_surface_get_data(temp_);
        const int stride = cairo_image_surface_get_stride(temp_);
        // Copies back by clip rectangle and not by bounds, so gaps between the rectangles, where
        // other windows may lie, are not written.
        for (const RECT &c : IntersectList(dc_->clip, dmg))
            for (int y = c.top; y < c.bottom; ++y)
                for (int x = c.left; x < c.right; ++x)
                    s.Put(x, y,
                          ((const uint32_t *)(data + (size_t)(y - temp_rect_.top) * stride))[x - temp_rect_.left]);
        cairo_surface_destroy(temp_);
    } else {
        // Cairo may still hold pending drawing; the flush puts it in the pixels before others read
        // them directly.
        cairo_surface_flush(s.cairo);
    }
    for (const RECT &c : IntersectList(dc_->clip, dmg))
        s.AddDamage(c);
}

HDC PaintDcOf(HWND hwnd, const RectList &client_limit) { return WindowDc(hwnd, &client_limit); }

}  // namespace gdi
}  // namespace wince

using namespace wince;
using namespace wince::gdi;

namespace {

// Runs f on a live DC under its lock; `fail` when hdc is not one.
template <class R, class F>
R WithDc(HDC hdc, R fail, F f)
{
    // The type of `fail` also fixes the return type, hence the casts at the calls. The lock is
    // recursive, so f may call functions that lock the same DC again.
    auto dc = DcOf(hdc);
    if (!dc)
        return fail;
    std::lock_guard<std::recursive_mutex> lock(dc->mu);
    return f(*dc);
}

// Gives back the holds of the current state and of every saved one, so a DC may go without
// matching RestoreDC calls. The lock ends before the handle is freed; the caller's shared pointer
// keeps dc valid until then.
void FreeDc(HDC hdc, DcObject &dc)
{
    {
        std::lock_guard<std::recursive_mutex> lock(dc.mu);
        Release(dc.st);
        for (const DcState &s : dc.saved)
            Release(s);
        dc.saved.clear();
        dc.st = DcState();
    }
    FreeObject((uintptr_t)hdc, HandleKind::Dc);
}

}  // namespace

extern "C" {

HDC GetDC(HWND hWnd) { return WindowDc(hWnd); }

// The client area is the whole window on this device (non-client parts are
// not drawn), so a window DC and a client DC share their origin and clip.
HDC GetWindowDC(HWND hWnd) { return WindowDc(hWnd, nullptr, hWnd != nullptr); }

int ReleaseDC(HWND hWnd, HDC hDC)
{
    auto dc = DcOf(hDC);
    // The window must be the one the DC was made for; otherwise the DC stays alive and 0 is
    // returned.
    if (!dc || dc->type == DcType::Memory || dc->hwnd != hWnd)
        return 0;
    FreeDc(hDC, *dc);
    return 1;
}

HDC CreateCompatibleDC(HDC hdc)
{
    // The given DC is only checked for validity; the new one takes its size and resolution from
    // the current screen, and null is allowed.
    if (hdc && !DcOf(hdc))
        return nullptr;
    auto dc = NewDc(DcType::Memory, CurrentScreen());
    dc->st.hbitmap = DefaultBitmap();
    dc->st.bitmap = ObjectAs<BitmapObject>(dc->st.hbitmap, HandleKind::Bitmap);
    // Comes before Register, which computes the clip from the bounds set here.
    TakeBitmapSurface(*dc);
    return Register(dc);
}

BOOL DeleteDC(HDC hdc)
{
    auto dc = DcOf(hdc);
    if (!dc)
        return FALSE;
    if (dc->type != DcType::Memory) {
        // A window's or the screen's DC goes back with ReleaseDC.
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    FreeDc(hdc, *dc);
    return TRUE;
}

HWND WindowFromDC(HDC hDC)
{
    return WithDc(hDC, (HWND) nullptr, [](DcObject &dc) { return dc.hwnd; });
}

int SaveDC(HDC hdc)
{
    return WithDc(hdc, 0, [](DcObject &dc) {
        // Only st is saved. The window origin and visible part lie outside it and stay as they
        // were when the DC was made.
        dc.saved.push_back(dc.st);
        // The saved copy needs holds of its own, so an object stays in use while any level still
        // refers to it.
        Hold(dc, dc.st);
        return (int)dc.saved.size();
    });
}

BOOL RestoreDC(HDC hdc, int n)
{
    return WithDc(hdc, FALSE, [n](DcObject &dc) {
        const int size = (int)dc.saved.size();
        // A positive n names a level from 1, a negative one counts back from the newest: with 3
        // levels saved, -1 gives 3 and -3 gives 1.
        const int level = n > 0 ? n : size + n + 1;
        if (n == 0 || level < 1 || level > size) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        Release(dc.st);
        // The saved state's holds pass to the current state along with it, so no new Hold is
        // taken.
        dc.st = std::move(dc.saved[level - 1]);
        // Levels above the restored one are dropped, and the restored one leaves the stack too:
        // restoring level 1 of 3 releases entries 1 and 2 and leaves none.
        for (int i = level; i < size; ++i)
            Release(dc.saved[i]);
        dc.saved.resize(level - 1);
        // The restored state may name another bitmap, so a memory DC also has to change its
        // surface and bounds.
        if (dc.type == DcType::Memory)
            TakeBitmapSurface(dc);
        else
            dc.RecomputeClip();
        return TRUE;
    });
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h)
{
    auto dc = DcOf(hdc);
    if (!dc)
        return nullptr;
    HandleKind kind;
    if (!HandleKindOf((uintptr_t)h, &kind)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // For a region the result is the kind of the resulting clip, not a previous handle.
    if (kind == HandleKind::Region)
        return (HGDIOBJ)(uintptr_t)SelectClipRgn(hdc, (HRGN)h);
    std::lock_guard<std::recursive_mutex> lock(dc->mu);
    DcState &st = dc->st;
    HGDIOBJ old = nullptr;
    auto swap = [&](auto &slot, auto &handle, auto obj) {
        // The new object is held before the old one is released, so selecting the same object
        // again never drops its count to zero.
        HoldOne(obj);
        ReleaseOne(slot);
        old = (HGDIOBJ)handle;
        slot = obj;
        handle = (typename std::remove_reference<decltype(handle)>::type)h;
    };
    switch (kind) {
    case HandleKind::Pen:
        if (auto p = ObjectAs<PenObject>(h, kind))
            swap(st.pen, st.hpen, p);
        break;
    case HandleKind::Brush:
        if (auto b = ObjectAs<BrushObject>(h, kind))
            swap(st.brush, st.hbrush, b);
        break;
    case HandleKind::Font:
        if (auto f = ObjectAs<FontObject>(h, kind))
            swap(st.font, st.hfont, f);
        break;
    case HandleKind::Bitmap: {
        auto b = ObjectAs<BitmapObject>(h, kind);
        if (!b || dc->type != DcType::Memory) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        // Selecting a bitmap this same DC already holds, even only in a saved state, is allowed.
        if (!b->stock && b->held.load() > 0 && b->dc != dc.get()) {
            SetLastError(ERROR_BUSY);  // a bitmap is in one memory DC at a time
            return nullptr;
        }
        // States holding nothing but a bitmap let Hold and Release apply their stock and owner
        // rules here too; their empty pen, brush and font slots are skipped.
        DcState fresh;
        fresh.bitmap = b;
        Hold(*dc, fresh);
        DcState gone;
        gone.bitmap = st.bitmap;
        Release(gone);
        old = (HGDIOBJ)st.hbitmap;
        st.bitmap = b;
        st.hbitmap = (HBITMAP)h;
        TakeBitmapSurface(*dc);
        break;
    }
    default: break;
    }
    // Reached with nothing swapped when the kind cannot be selected, or when the object was
    // deleted after its kind was looked up.
    if (!old)
        SetLastError(ERROR_INVALID_HANDLE);
    return old;
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type)
{
    return WithDc(hdc, (HGDIOBJ) nullptr, [type](DcObject &dc) -> HGDIOBJ {
        switch (type) {
        case OBJ_PEN: return (HGDIOBJ)dc.st.hpen;
        case OBJ_BRUSH: return (HGDIOBJ)dc.st.hbrush;
        case OBJ_FONT: return (HGDIOBJ)dc.st.hfont;
        case OBJ_BITMAP: return (HGDIOBJ)dc.st.hbitmap;
        default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
        }
    });
}

BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old)
{
    return WithDc(hdc, FALSE, [&](DcObject &dc) {
        if (old)
            *old = dc.st.viewport;
        // The clip needs no recomputing: it is kept in device coordinates and does not move with
        // the viewport.
        dc.st.viewport = POINT{x, y};
        return TRUE;
    });
}

BOOL GetViewportOrgEx(HDC hdc, LPPOINT p)
{
    if (!p) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return WithDc(hdc, FALSE, [&](DcObject &dc) {
        *p = dc.st.viewport;
        return TRUE;
    });
}

BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, LPPOINT old)
{
    return WithDc(hdc, FALSE, [&](DcObject &dc) {
        if (old)
            *old = dc.st.viewport;
        dc.st.viewport.x += dx;
        dc.st.viewport.y += dy;
        return TRUE;
    });
}

int GetDeviceCaps(HDC hdc, int index)
{
    return WithDc(hdc, 0, [index](DcObject &dc) {
        switch (index) {
        case TECHNOLOGY: return DT_RASDISPLAY;
        case HORZRES: return dc.screen_cx;
        case VERTRES: return dc.screen_cy;
        // Millimetres are pixels times 25.4 over dpi, done in integers by scaling both sides by
        // ten: 240 pixels at 96 dpi give 60960 / 960 = 63, rounded down.
        case HORZSIZE: return dc.screen_cx * 254 / (dc.dpi * 10);
        case VERTSIZE: return dc.screen_cy * 254 / (dc.dpi * 10);
        case LOGPIXELSX:
        case LOGPIXELSY: return dc.dpi;
        case BITSPIXEL: return 32;
        case PLANES: return 1;
        case NUMCOLORS: return -1;
        case SIZEPALETTE: return 0;
        case RASTERCAPS: return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_STRETCHBLT;
        default: return 0;
        }
    });
}

int IntersectClipRect(HDC hdc, int l, int t, int r, int b)
{
    return WithDc(hdc, (int)ERROR, [&](DcObject &dc) {
        // Only the viewport origin is added, because the stored clip is in device coordinates and
        // RecomputeClip adds the window origin. With the viewport at x = 10, a range of 5 to 20 is
        // stored as 15 to 30.
        RECT rc = {l + dc.st.viewport.x, t + dc.st.viewport.y, r + dc.st.viewport.x, b + dc.st.viewport.y};
        dc.st.clip = IntersectList(CallerClip(dc), rc);
        dc.st.has_clip = true;
        dc.RecomputeClip();
        return ClipKind(dc);
    });
}

int ExcludeClipRect(HDC hdc, int l, int t, int r, int b)
{
    return WithDc(hdc, (int)ERROR, [&](DcObject &dc) {
        RECT rc = {l + dc.st.viewport.x, t + dc.st.viewport.y, r + dc.st.viewport.x, b + dc.st.viewport.y};
        // With no clip set yet, the rectangle is cut out of the huge one from CallerClip, leaving
        // the pieces around it.
        dc.st.clip = Subtract(CallerClip(dc), rc);
        dc.st.has_clip = true;
        dc.RecomputeClip();
        return ClipKind(dc);
    });
}

int GetClipBox(HDC hdc, LPRECT out)
{
    if (!out) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return ERROR;
    }
    return WithDc(hdc, (int)ERROR, [&](DcObject &dc) {
        *out = BoundsOf(dc.clip);
        // The clip is in surface coordinates, so the box is moved back to the caller's. An empty
        // box is left unmoved.
        if (!EmptyRect(*out))
            OffsetRect(out, -dc.ox(), -dc.oy());
        return ClipKind(dc);
    });
}

int SelectClipRgn(HDC hdc, HRGN hrgn)
{
    std::shared_ptr<RegionObject> rgn;
    if (hrgn) {
        rgn = ObjectAs<RegionObject>(hrgn, HandleKind::Region);
        if (!rgn) {
            SetLastError(ERROR_INVALID_HANDLE);
            return ERROR;
        }
    }
    return WithDc(hdc, (int)ERROR, [&](DcObject &dc) {
        dc.st.has_clip = rgn != nullptr;
        // The rectangles are copied, so the caller may change or delete the region afterwards.
        // They are taken as device coordinates, without the viewport origin; a null region removes
        // the caller's clip.
        dc.st.clip = rgn ? rgn->rects : RectList{};
        dc.RecomputeClip();
        return ClipKind(dc);
    });
}

COLORREF SetTextColor(HDC hdc, COLORREF c)
{
    // Dropping the top byte also means a stored colour can never equal CLR_INVALID, so the
    // previous colour is not mistaken for a failure.
    return WithDc(hdc, (COLORREF)CLR_INVALID, [c](DcObject &dc) { return std::exchange(dc.st.text, c & 0xFFFFFF); });
}

COLORREF GetTextColor(HDC hdc)
{
    return WithDc(hdc, (COLORREF)CLR_INVALID, [](DcObject &dc) { return dc.st.text; });
}

COLORREF SetBkColor(HDC hdc, COLORREF c)
{
    return WithDc(hdc, (COLORREF)CLR_INVALID, [c](DcObject &dc) { return std::exchange(dc.st.bk, c & 0xFFFFFF); });
}

COLORREF GetBkColor(HDC hdc)
{
    return WithDc(hdc, (COLORREF)CLR_INVALID, [](DcObject &dc) { return dc.st.bk; });
}

int SetBkMode(HDC hdc, int mode)
{
    if (mode != TRANSPARENT && mode != OPAQUE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return WithDc(hdc, 0, [mode](DcObject &dc) { return std::exchange(dc.st.bkmode, mode); });
}

int GetBkMode(HDC hdc)
{
    return WithDc(hdc, 0, [](DcObject &dc) { return dc.st.bkmode; });
}

UINT SetTextAlign(HDC hdc, UINT mode)
{
    // The flags are stored unchecked, unlike the modes around it; all bits set is the failure
    // value.
    return WithDc(hdc, (UINT)0xFFFFFFFF, [mode](DcObject &dc) { return std::exchange(dc.st.align, mode); });
}

UINT GetTextAlign(HDC hdc)
{
    return WithDc(hdc, (UINT)0xFFFFFFFF, [](DcObject &dc) { return dc.st.align; });
}

int SetROP2(HDC hdc, int mode)
{
    // Every accepted mode is above zero, which leaves 0 free to mean failure.
    if (mode < R2_BLACK || mode > R2_WHITE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return WithDc(hdc, 0, [mode](DcObject &dc) { return std::exchange(dc.st.rop2, mode); });
}

int GetROP2(HDC hdc)
{
    return WithDc(hdc, 0, [](DcObject &dc) { return dc.st.rop2; });
}

int SetPolyFillMode(HDC hdc, int mode)
{
    if (mode != ALTERNATE && mode != WINDING) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return WithDc(hdc, 0, [mode](DcObject &dc) { return std::exchange(dc.st.fill, mode); });
}

BOOL GetCurrentPositionEx(HDC hdc, LPPOINT p)
{
    if (!p) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return WithDc(hdc, FALSE, [p](DcObject &dc) {
        *p = dc.st.pos;
        return TRUE;
    });
}

}  // extern "C"
