// PatBlt, BitBlt and StretchBlt between any two DCs (the same one too),
// clipped to the destination's clip and the source's bounds. StretchBlt
// picks the nearest source pixel and mirrors on a negative extent.
//
// Colour meets monochrome as on the device: a monochrome source's black
// pixels take the destination's text colour and its white ones the
// background colour; a colour source drawn on a monochrome bitmap is white
// where it has the source DC's background colour and black elsewhere.

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "gdi/dc.h"
#include "gdi/draw.h"
#include "gdi/raster.h"

using namespace wince;
using namespace wince::gdi;

namespace {

enum class SrcOp { Copy, Paint, And, Invert, NotCopy };

bool SourceOp(DWORD rop, SrcOp *op)
{
    switch (rop) {
    case SRCCOPY: *op = SrcOp::Copy; return true;
    case SRCPAINT: *op = SrcOp::Paint; return true;
    case SRCAND: *op = SrcOp::And; return true;
    case SRCINVERT: *op = SrcOp::Invert; return true;
    case NOTSRCCOPY: *op = SrcOp::NotCopy; return true;
    default: return false;
    }
}

bool PatternRop(DWORD rop) { return rop == PATCOPY || rop == PATINVERT || rop == DSTINVERT || rop == BLACKNESS || rop == WHITENESS; }

inline uint32_t Combine(SrcOp op, uint32_t d, uint32_t s)
{
    switch (op) {
    case SrcOp::Copy: return s;
    case SrcOp::Paint: return d | s;
    case SrcOp::And: return d & s;
    case SrcOp::Invert: return (d ^ s) & 0xFFFFFF;
    case SrcOp::NotCopy: return ~s & 0xFFFFFF;
    }
    return s;
}

// A source pixel as the destination sees it.
struct SourceReader {
    Surface &src;
    bool mono_to_color, color_to_mono;
    uint32_t fg, bg, src_bk;
    uint32_t operator()(int x, int y) const
    {
        uint32_t v = src.Get(x, y);
        if (mono_to_color)
            return v ? bg : fg;
        if (color_to_mono)
            return v == src_bk ? 0xFFFFFF : 0;
        return v;
    }
};

// Both DCs and both surfaces locked (each once when they are the same).
struct TwoLocks {
    std::unique_lock<std::recursive_mutex> a, b, c, d;
    TwoLocks(DcObject &x, DcObject &y)
    {
        if (&x == &y) {
            a = std::unique_lock<std::recursive_mutex>(x.mu);
        } else {
            a = std::unique_lock<std::recursive_mutex>(x.mu, std::defer_lock);
            b = std::unique_lock<std::recursive_mutex>(y.mu, std::defer_lock);
            std::lock(a, b);
        }
        Surface &s = *x.surface, &t = *y.surface;
        if (&s == &t) {
            c = std::unique_lock<std::recursive_mutex>(s.mu);
        } else {
            c = std::unique_lock<std::recursive_mutex>(s.mu, std::defer_lock);
            d = std::unique_lock<std::recursive_mutex>(t.mu, std::defer_lock);
            std::lock(c, d);
        }
    }
};

// The general blit: destination rectangle `dr` (surface coordinates) from
// source rectangle `sr` (the source's surface coordinates), each extent
// positive, mirrored when asked. Answers the damaged bounds.
RECT Blit(DcObject &dd, DcObject &sd, RECT dr, RECT sr, bool flip_x, bool flip_y, SrcOp op)
{
    Surface &ds = *dd.surface, &ss = *sd.surface;
    const int dw = dr.right - dr.left, dh = dr.bottom - dr.top;
    const int sw = sr.right - sr.left, sh = sr.bottom - sr.top;
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0)
        return RECT{0, 0, 0, 0};
    SourceReader read{ss,
                      ss.format == PixelFormat::Mono1 && ds.format != PixelFormat::Mono1,
                      ss.format != PixelFormat::Mono1 && ds.format == PixelFormat::Mono1,
                      XrgbOf(dd.st.text), XrgbOf(dd.st.bk), XrgbOf(sd.st.bk)};
    const bool same = &ds == &ss;
    const bool one_to_one = dw == sw && dh == sh && !flip_x && !flip_y;
    // Source column and row of each destination column and row.
    std::vector<int> col((size_t)dw), row((size_t)dh);
    for (int i = 0; i < dw; ++i) {
        int j = one_to_one ? i : (int)(((long long)(2 * i + 1) * sw) / (2ll * dw));
        col[i] = sr.left + (flip_x ? sw - 1 - j : j);
    }
    for (int i = 0; i < dh; ++i) {
        int j = one_to_one ? i : (int)(((long long)(2 * i + 1) * sh) / (2ll * dh));
        row[i] = sr.top + (flip_y ? sh - 1 - j : j);
    }
    // A blit within one surface reads everything before it writes.
    std::vector<uint32_t> copy;
    RECT src_bounds = {0, 0, ss.width, ss.height};
    RECT need = Intersect(sr, src_bounds);
    if (same && !EmptyRect(need)) {
        copy.resize((size_t)(need.right - need.left) * (need.bottom - need.top));
        for (int y = need.top; y < need.bottom; ++y)
            for (int x = need.left; x < need.right; ++x)
                copy[(size_t)(y - need.top) * (need.right - need.left) + (x - need.left)] = read(x, y);
    }
    auto pixel = [&](int x, int y) {
        return same ? copy[(size_t)(y - need.top) * (need.right - need.left) + (x - need.left)] : read(x, y);
    };
    const bool fast = one_to_one && !same && op == SrcOp::Copy && ds.format == PixelFormat::Xrgb32 &&
                      ss.format == PixelFormat::Xrgb32;
    RECT all = {0, 0, 0, 0};
    for (const RECT &c : dd.clip) {
        RECT t = Intersect(c, dr);
        if (EmptyRect(t))
            continue;
        RECT touched = {0, 0, 0, 0};
        for (int y = t.top; y < t.bottom; ++y) {
            const int sy = row[y - dr.top];
            if (sy < 0 || sy >= ss.height)
                continue;
            if (fast) {
                int x0 = std::max(t.left, dr.left + (0 - sr.left)), x1 = std::min(t.right, dr.left + (ss.width - sr.left));
                if (x1 > x0) {
                    memcpy((uint32_t *)ds.Row(y) + x0, (uint32_t *)ss.Row(sy) + col[x0 - dr.left], (size_t)(x1 - x0) * 4);
                    RECT p = {x0, y, x1, y + 1};
                    UnionRect(&touched, &touched, &p);
                }
                continue;
            }
            for (int x = t.left; x < t.right; ++x) {
                const int sx = col[x - dr.left];
                if (sx < 0 || sx >= ss.width)
                    continue;
                ds.Put(x, y, Combine(op, ds.Get(x, y), pixel(sx, sy)));
                RECT p = {x, y, x + 1, y + 1};
                UnionRect(&touched, &touched, &p);
            }
        }
        UnionRect(&all, &all, &touched);
    }
    return all;
}

// A rectangle with a positive extent, and whether it was mirrored. A
// mirrored blit's extent runs back from its starting pixel, which it
// includes: StretchBlt(dc, w - 1, 0, -w, ...) mirrors a bitmap of width w
// in place. A pattern's extent is just the span.
RECT Extent(int x, int y, int w, int h, bool *fx, bool *fy, bool mirror = false)
{
    *fx = w < 0;
    *fy = h < 0;
    if (w < 0)
        x += w + (mirror ? 1 : 0), w = -w;
    if (h < 0)
        y += h + (mirror ? 1 : 0), h = -h;
    return RECT{x, y, x + w, y + h};
}

BOOL StretchOrBlit(HDC hdst, int x, int y, int w, int h, HDC hsrc, int sx, int sy, int sw, int sh, DWORD rop)
{
    if (PatternRop(rop))
        return PatBlt(hdst, x, y, w, h, rop);
    SrcOp op;
    if (!SourceOp(rop, &op)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto dd = DcOf(hdst);
    auto sd = DcOf(hsrc);
    if (!dd || !sd)
        return FALSE;
    TwoLocks locks(*dd, *sd);
    bool fx, fy, gx, gy;
    RECT dr = Extent(x + dd->ox(), y + dd->oy(), w, h, &fx, &fy, true);
    RECT sr = Extent(sx + sd->ox(), sy + sd->oy(), sw, sh, &gx, &gy, true);
    RECT d = Blit(*dd, *sd, dr, sr, fx != gx, fy != gy, op);
    if (!EmptyRect(d))
        dd->surface->AddDamage(d);
    return TRUE;
}

}  // namespace

extern "C" {

BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop)
{
    if (!PatternRop(rop)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    bool fx, fy;
    const RECT rc = Extent(x, y, w, h, &fx, &fy);
    return RasterOn(hdc, [&](DcObject &dc, Surface &s) {
        RECT r = rc;
        OffsetRect(&r, dc.ox(), dc.oy());
        COLORREF brush = 0;
        bool hollow = true;
        BrushColor(dc.st.hbrush, &brush, &hollow);
        switch (rop) {
        case BLACKNESS: return FillClipped(s, dc.clip, r, 0, Mix::Copy);
        case WHITENESS: return FillClipped(s, dc.clip, r, 0xFFFFFF, Mix::Copy);
        case DSTINVERT: return FillClipped(s, dc.clip, r, 0, Mix::Invert);
        case PATINVERT: return hollow ? RECT{0, 0, 0, 0} : FillClipped(s, dc.clip, r, XrgbOf(brush), Mix::Xor);
        default: return hollow ? RECT{0, 0, 0, 0} : FillClipped(s, dc.clip, r, XrgbOf(brush), Mix::Copy);
        }
    });
}

BOOL BitBlt(HDC hdst, int x, int y, int w, int h, HDC hsrc, int sx, int sy, DWORD rop)
{
    return StretchOrBlit(hdst, x, y, w, h, hsrc, sx, sy, w, h, rop);
}

BOOL StretchBlt(HDC hdst, int x, int y, int w, int h, HDC hsrc, int sx, int sy, int sw, int sh, DWORD rop)
{
    return StretchOrBlit(hdst, x, y, w, h, hsrc, sx, sy, sw, sh, rop);
}

}  // extern "C"
