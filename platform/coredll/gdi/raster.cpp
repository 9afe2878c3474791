/*
 * Draws solid-colour rectangles, lines, polygons and focus frames into a surface, cutting them to
 * a clip list. FillClipped is the common path: polygons reach it as one-row strips and straight
 * solid lines as thin rectangles, while slanted or dashed lines and focus frames go pixel by
 * pixel. The Mix value decides whether the old pixel has to be read. Coordinates are not checked
 * against the surface, so the clip must lie within it. No lock is taken and no damage recorded
 * here; the caller does that with the returned bounds, which are all zero when nothing was drawn.
 */
#include "gdi/raster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace wince {
namespace gdi {
namespace {

// Invert ignores c, so 0x0000FF becomes 0xFFFF00 whatever colour is passed. The masks keep the
// unused top byte of a 32-bit pixel at 0.
inline uint32_t Apply(Mix m, uint32_t dst, uint32_t c)
{
    switch (m) {
    case Mix::Copy: return c;
    case Mix::Invert: return ~dst & 0xFFFFFF;
    case Mix::Xor: return (dst ^ c) & 0xFFFFFF;
    case Mix::Black: return 0;
    case Mix::White: return 0xFFFFFF;
    case Mix::Nop: return dst;
    }
    return c;
}

// Draws pixels x0 up to but not including x1 of one row. The caller has already clipped them.
void MixSpan(Surface &s, int y, int x0, int x1, uint32_t c, Mix m)
{
    if (m == Mix::Copy || m == Mix::Black || m == Mix::White) {
        // Copy, Black and White do not depend on the old pixel, so 0 stands in for it and the row
        // is written without being read.
        s.Span(y, x0, x1, Apply(m, 0, c));
        return;
    }
    if (m == Mix::Nop)
        return;
    if (s.format == PixelFormat::Xrgb32) {
        uint32_t *p = (uint32_t *)s.Row(y);
        // Inverting is the same as xor with all 24 bits set, 0x123456 giving 0xEDCBA9, so one loop
        // serves both mixes.
        uint32_t x = m == Mix::Invert ? 0xFFFFFF : c;
        for (int i = x0; i < x1; ++i)
            p[i] = (p[i] ^ x) & 0xFFFFFF;
        return;
    }
    for (int i = x0; i < x1; ++i)
        s.Put(i, y, Apply(m, s.Get(i, y), c));
}

inline void MixPixel(Surface &s, int x, int y, uint32_t c, Mix m)
{
    if (s.format == PixelFormat::Xrgb32) {
        uint32_t *p = (uint32_t *)s.Row(y) + x;
        *p = Apply(m, *p & 0xFFFFFF, c);
        return;
    }
    s.Put(x, y, Apply(m, s.Get(x, y), c));
}

// Right and bottom edges are outside, as in Intersect, so rectangles that touch do not both claim
// a pixel.
inline bool InClip(const RectList &clip, int x, int y)
{
    for (const RECT &r : clip)
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return true;
    return false;
}

// The bounds of the pixels touched, grown one pixel at a time.
struct Bounds {
    RECT r = {0, 0, 0, 0};
    // Marks whether r holds anything yet. Without it the zero rectangle would join in, and a first
    // pixel at (5, 5) would give {0, 0, 6, 6} instead of {5, 5, 6, 6}.
    bool any = false;
    void Add(const RECT &a)
    {
        if (EmptyRect(a))
            return;
        if (!any) {
            r = a;
            any = true;
            return;
        }
        r.left = std::min(r.left, a.left);
        r.top = std::min(r.top, a.top);
        r.right = std::max(r.right, a.right);
        r.bottom = std::max(r.bottom, a.bottom);
    }
};

}  // namespace

// R2_COPYPEN and every mode not listed draw as a plain copy.
Mix MixOfRop2(int rop2)
{
    switch (rop2) {
    case R2_BLACK: return Mix::Black;
    case R2_WHITE: return Mix::White;
    case R2_NOT: return Mix::Invert;
    case R2_XORPEN: return Mix::Xor;
    case R2_NOP: return Mix::Nop;
    default: return Mix::Copy;
    }
}

// The clip rectangles must not overlap when the mix is Invert or Xor: a pixel covered twice would
// be changed twice and come back as it was.
RECT FillClipped(Surface &s, const RectList &clip, const RECT &r, uint32_t c, Mix m)
{
    Bounds b;
    for (const RECT &cr : clip) {
        RECT i = Intersect(cr, r);
        if (EmptyRect(i))
            continue;
        // Only these mixes give the same result in every row. Invert and Xor depend on what each
        // row held, so they take the slower loop below.
        if (s.format == PixelFormat::Xrgb32 && (m == Mix::Copy || m == Mix::Black || m == Mix::White)) {
            // One row filled, the others copied from it: memcpy moves a
            // row several times faster than a loop of 32-bit stores.
            MixSpan(s, i.top, i.left, i.right, c, m);
            const unsigned char *first = s.Row(i.top) + (size_t)i.left * 4;
            const size_t bytes = (size_t)(i.right - i.left) * 4;
            for (int y = i.top + 1; y < i.bottom; ++y)
                memcpy(s.Row(y) + (size_t)i.left * 4, first, bytes);
            b.Add(i);
            continue;
        }
        for (int y = i.top; y < i.bottom; ++y)
            MixSpan(s, y, i.left, i.right, c, m);
        b.Add(i);
    }
    return b.r;
}

// Draws n pixels, n being the longer of the two distances, so a polyline's joints are not drawn
// twice. A line of no length draws nothing and leaves *phase alone.
RECT LineClipped(Surface &s, const RectList &clip, int x0, int y0, int x1, int y1, uint32_t c, Mix m, int on,
                 int off, int *phase)
{
    const int dx = x1 - x0, dy = y1 - y0;
    const int adx = std::abs(dx), ady = std::abs(dy);
    const int n = std::max(adx, ady);
    if (n == 0)
        return RECT{0, 0, 0, 0};
    const int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    int ph = phase ? *phase : 0;
    const int period = on + off;
    // Advanced by the full length before any early return and whatever the clip hides, so dashes
    // stay in place under a different clip. With 3 on, 2 off, phase 4 and 7 pixels, the next
    // segment starts at 11 % 5 = 1. The loop below uses the old value in ph.
    if (phase)
        *phase = period ? (ph + n) % period : 0;
    // Horizontal and vertical solid lines are spans.
    if ((dx == 0 || dy == 0) && period == 0) {
        // From x0 = 10 towards x1 = 6 the pixels are 10, 9, 8 and 7, so the rectangle runs from 7
        // to 11, its right edge excluded.
        RECT r = dy == 0 ? RECT{std::min(x0, x0 + sx * (n - 1)), y0, std::max(x0, x0 + sx * (n - 1)) + 1, y0 + 1}
                         : RECT{x0, std::min(y0, y0 + sy * (n - 1)), x0 + 1, std::max(y0, y0 + sy * (n - 1)) + 1};
        return FillClipped(s, clip, r, c, m);
    }
    // The whole line inside one clip rectangle needs no test per pixel.
    const RECT box = {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1) + 1, std::max(y0, y1) + 1};
    bool inside = false;
    // The box includes the end point, which is not drawn. At worst a line that would fit is tested
    // pixel by pixel, with the same result.
    for (const RECT &r : clip)
        if (box.left >= r.left && box.top >= r.top && box.right <= r.right && box.bottom <= r.bottom)
            inside = true;
    Bounds b;
    int x = x0, y = y0;
    // Bresenham along the major axis; the minor axis steps when the error
    // passes half a pixel.
    const bool xmajor = adx >= ady;
    const int major = xmajor ? adx : ady, minor = xmajor ? ady : adx;
    // From (0, 0) to (4, 2) err starts at 0 and the pixels are (0, 0), (1, 0), (2, 1), (3, 1). An
    // exact half does not step, because the test is err > 0.
    int err = 2 * minor - major;
    for (int i = 0; i < n; ++i) {
        bool draw = period == 0 || (ph + i) % period < on;
        // A skipped pixel still advances err, x and y, so clipping never changes the path of the
        // line.
        if (draw && (inside || InClip(clip, x, y))) {
            MixPixel(s, x, y, c, m);
            b.Add(RECT{x, y, x + 1, y + 1});
        }
        if (err > 0) {
            if (xmajor)
                y += sy;
            else
                x += sx;
            err -= 2 * major;
        }
        err += 2 * minor;
        if (xmajor)
            x += sx;
        else
            y += sy;
    }
    return b.r;
}

// Scans row by row, finding where the edges cross the row's centre and filling between
// neighbouring crossings. The outline closes itself from the last point to the first.
RECT PolygonFill(Surface &s, const RectList &clip, const POINT *pts, int n, bool winding, uint32_t c, Mix m)
{
    if (n < 3)
        return RECT{0, 0, 0, 0};
    int top = pts[0].y, bottom = pts[0].y;
    for (int i = 1; i < n; ++i) {
        top = std::min(top, (int)pts[i].y);
        bottom = std::max(bottom, (int)pts[i].y);
    }
    // Limits the rows scanned to those the clip can show; FillClipped still does the exact
    // clipping.
    RECT cb = BoundsOf(clip);
    top = std::max(top, (int)cb.top);
    bottom = std::min(bottom, (int)cb.bottom);
    Bounds b;
    struct Cross {
        double x;
        int dir;
    };
    std::vector<Cross> xs;
    for (int y = top; y < bottom; ++y) {
        // Vertices are whole numbers, so a row centre never falls on one, and two edges meeting at
        // a vertex are not both counted for the same row.
        const double yc = y + 0.5;
        xs.clear();
        for (int i = 0; i < n; ++i) {
            const POINT &a = pts[i], &e = pts[(i + 1) % n];
            // A horizontal edge crosses no row centre, and it would divide by zero below.
            if (a.y == e.y)
                continue;
            const int lo = std::min(a.y, e.y), hi = std::max(a.y, e.y);
            if (yc < lo || yc >= hi)
                continue;
            xs.push_back({a.x + (yc - a.y) * (double)(e.x - a.x) / (double)(e.y - a.y), e.y > a.y ? 1 : -1});
        }
        std::sort(xs.begin(), xs.end(), [](const Cross &p, const Cross &q) { return p.x < q.x; });
        int wind = 0;
        // Take one square inside another, both drawn the same way round: the directions are 1, 1,
        // -1, -1 and wind goes 1, 2, 1. Winding fills all three gaps; even-odd fills the first and
        // last and leaves a hole.
        for (size_t k = 0; k + 1 < xs.size(); ++k) {
            wind += xs[k].dir;
            bool in = winding ? wind != 0 : (k % 2) == 0;
            if (!in)
                continue;
            // Pixel centres in [left crossing, right crossing).
            int xa = (int)std::ceil(xs[k].x - 0.5), xb = (int)std::ceil(xs[k + 1].x - 0.5);
            // Crossings 2.5 and 5.5 give pixels 2, 3 and 4, so shapes sharing an edge do not both
            // draw it. Crossings 2.6 and 3.4 hold no centre and give nothing.
            if (xb > xa)
                b.Add(FillClipped(s, clip, RECT{xa, y, xb, y + 1}, c, m));
        }
    }
    return b.r;
}

// Drawing the same frame again with the same clip restores the pixels, since each one is inverted
// twice.
RECT FocusFrame(Surface &s, const RectList &clip, const RECT &r)
{
    if (EmptyRect(r))
        return RECT{0, 0, 0, 0};
    Bounds b;
    auto dot = [&](int x, int y) {
        // The pattern follows surface coordinates rather than the corner of r, so frames at
        // different places share one grid of dots.
        if (((x + y) & 1) == 0 && InClip(clip, x, y)) {
            MixPixel(s, x, y, 0, Mix::Invert);
            b.Add(RECT{x, y, x + 1, y + 1});
        }
    };
    for (int x = r.left; x < r.right; ++x) {
        dot(x, r.top);
        // A frame one row high has the same top and bottom; inverting it twice would leave nothing
        // visible. The test on the right column and the shortened range of the side loop prevent
        // the same at one column and at the corners.
        if (r.bottom - 1 > r.top)
            dot(x, r.bottom - 1);
    }
    for (int y = r.top + 1; y < r.bottom - 1; ++y) {
        dot(r.left, y);
        if (r.right - 1 > r.left)
            dot(r.right - 1, y);
    }
    return b.r;
}

}  // namespace gdi
}  // namespace wince
