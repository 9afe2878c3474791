// Drawing with GDI's rules: FillRect, Rectangle, lines, polygons, pixels and
// focus rectangles through the platform's rasterizer (gdi/raster.h); wide
// pens, ellipses and rounded rectangles through cairo without antialiasing.

#include <algorithm>
#include <cmath>
#include <vector>

#include "gdi/dc.h"
#include "gdi/draw.h"
#include "gdi/raster.h"

using namespace wince;
using namespace wince::gdi;

namespace wince {
namespace gdi {

// A dashed 1-pixel pen: 18 pixels on, 6 off (the display driver's cosmetic
// dash; the device documents no other).
constexpr int kDashOn = 18, kDashOff = 6;

// Reads the DC's pen and rop2, so call it with the DC locked, as it is inside a RasterOn callback.
// The result is a plain copy that stays usable after the lock is gone.
PenInfo PenInfoOf(const DcObject &dc)
{
    PenInfo p;
    const LOGPEN &lp = dc.st.pen->lp;
    p.none = lp.lopnStyle == PS_NULL;
    // A width of 0 or less means the 1-pixel pen, so later code can rely on width >= 1.
    p.width = lp.lopnWidth.x < 1 ? 1 : lp.lopnWidth.x;
    // Dashes exist at width 1 only: a PS_DASH pen 3 wide is drawn solid.
    p.dashed = lp.lopnStyle == PS_DASH && p.width == 1;
    p.color = XrgbOf(lp.lopnColor);
    p.mix = MixOfRop2(dc.st.rop2);
    return p;
}

}  // namespace gdi
}  // namespace wince

namespace {

RECT Offset(RECT r, int dx, int dy)
{
    OffsetRect(&r, dx, dy);
    return r;
}

// Lets callers name any two opposite corners: (50, 40, 10, 20) gives {10, 20, 50, 40}.
RECT Sorted(int l, int t, int r, int b) { return RECT{std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)}; }

// A wide pen's polyline, drawn by cairo with round ends and joins.
void WideLine(HDC hdc, const PenInfo &pen, const POINT *pts, int n, bool close)
{
    CairoDraw cd(hdc);
    cairo_t *cr = cd.cr();
    if (!cr)
        return;
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr, pen.width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_source_rgb(cr, ((pen.color >> 16) & 0xFF) / 255.0, ((pen.color >> 8) & 0xFF) / 255.0,
                         (pen.color & 0xFF) / 255.0);
    // Seeded from the first point, so n must be at least 1; starting from zeros would stretch the
    // damage to the origin.
    RECT box = {pts[0].x, pts[0].y, pts[0].x, pts[0].y};
    for (int i = 0; i < n; ++i) {
        // The half puts the path on pixel centres. The points stay logical here, whereas ThinLines
        // gets them with the DC's origin added.
        if (i == 0)
            cairo_move_to(cr, pts[i].x + 0.5, pts[i].y + 0.5);
        else
            cairo_line_to(cr, pts[i].x + 0.5, pts[i].y + 0.5);
        box = RECT{std::min(box.left, pts[i].x), std::min(box.top, pts[i].y), std::max(box.right, pts[i].x),
                   std::max(box.bottom, pts[i].y)};
    }
    if (close)
        cairo_close_path(cr);
    cairo_stroke(cr);
    // The stroke reaches half the pen's width from the path, so a full width on each side also
    // covers the round ends and joins.
    InflateRect(&box, pen.width, pen.width);
    cd.Touch(box);
}

// The pen's 1-pixel segments from pts[0] through pts[n - 1], each leaving out
// its last point, the dash carried along; surface coordinates.
RECT ThinLines(DcObject &dc, Surface &s, const PenInfo &pen, const POINT *pts, int n)
{
    RECT all = {0, 0, 0, 0};
    // One phase for the whole figure: the pattern continues around corners instead of restarting
    // at each segment.
    int phase = 0;
    // As each segment omits its end, a joint is drawn once, by the segment that starts there; with
    // an XOR mix a second hit would erase it. A single point draws nothing.
    for (int i = 0; i + 1 < n; ++i) {
        RECT r = LineClipped(s, dc.clip, pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y, pen.color, pen.mix,
                             pen.dashed ? kDashOn : 0, pen.dashed ? kDashOff : 0, &phase);
        UnionRect(&all, &all, &r);
    }
    return all;
}

// The outline of pts (closed when asked) with the DC's pen, in logical
// coordinates.
void Outline(HDC hdc, const POINT *pts, int n, bool close)
{
    PenInfo pen;
    bool wide = false;
    std::vector<POINT> dev;
    RasterOn(hdc, [&](DcObject &dc, Surface &s) {
        pen = PenInfoOf(dc);
        if (pen.none)
            return RECT{0, 0, 0, 0};
        if (pen.width > 1) {
            // Only noted here; WideLine runs after RasterOn has returned and released its locks,
            // working from the copied pen.
            wide = true;
            return RECT{0, 0, 0, 0};
        }
        // Closing appends the first point again, so a triangle becomes 4 points and 3 segments. An
        // open line leaves its last point undrawn: (0,0) to (5,0) covers x 0 to 4.
        dev.resize((size_t)n + (close ? 1 : 0));
        for (int i = 0; i < n; ++i)
            dev[i] = POINT{pts[i].x + dc.ox(), pts[i].y + dc.oy()};
        if (close)
            dev[n] = dev[0];
        return ThinLines(dc, s, pen, dev.data(), (int)dev.size());
    });
    if (wide)
        WideLine(hdc, pen, pts, n, close);
}

void SetSource(cairo_t *cr, uint32_t x)
{
    // Scales each byte to cairo's 0..1 range: 0xFF8000 becomes 1.0, 0.502, 0.
    cairo_set_source_rgb(cr, ((x >> 16) & 0xFF) / 255.0, ((x >> 8) & 0xFF) / 255.0, (x & 0xFF) / 255.0);
}

// Ellipse and RoundRect: the shape's path in [l, r) x [t, b) around pixel
// centres, filled with the brush and stroked with the pen.
BOOL CairoShape(HDC hdc, RECT rc, int ew, int eh)
{
    PenInfo pen;
    COLORREF brush = 0;
    bool hollow = true;
    // This pass only copies the pen and brush out under the lock and reports no damage. It also
    // makes a bad handle fail before the empty rectangle is accepted.
    if (!RasterOn(hdc, [&](DcObject &dc, Surface &) {
            pen = PenInfoOf(dc);
            BrushColor(dc.st.hbrush, &brush, &hollow);
            return RECT{0, 0, 0, 0};
        }))
        return FALSE;
    if (EmptyRect(rc))
        return TRUE;
    CairoDraw cd(hdc);
    cairo_t *cr = cd.cr();
    if (!cr)
        return TRUE;
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    // w and h run from the first pixel's centre to the last one's: for 10 to 20, l is 10.5 and w
    // is 9, so a 1-pixel stroke covers pixels 10 to 19.
    const double l = rc.left + 0.5, t = rc.top + 0.5, w = rc.right - rc.left - 1, h = rc.bottom - rc.top - 1;
    // Built anew for the fill and for the stroke, because cairo_fill and cairo_stroke both clear
    // the current path.
    auto path = [&]() {
        cairo_new_path(cr);
        if (ew <= 0 || eh <= 0) {  // an ellipse
            cairo_save(cr);
            cairo_translate(cr, l + w / 2, t + h / 2);
            // A shape one pixel across has w or h of 0, and a zero scale would put the cairo
            // context into an error state; 0.5 keeps the matrix invertible.
            cairo_scale(cr, w > 0 ? w / 2 : 0.5, h > 0 ? h / 2 : 0.5);
            cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
            // Restoring brings back the matrix but keeps the path, so the later stroke's width is
            // not scaled with the ellipse.
            cairo_restore(cr);
            return;
        }
        // The corner ellipse is capped at the shape's size: ew 30 on a w of 9 gives rx 4.5, and
        // the two corners meet in the middle.
        const double rx = std::min((double)ew, w) / 2, ry = std::min((double)eh, h) / 2;
        auto corner = [&](double cx, double cy, double a0) {
            cairo_save(cr);
            cairo_translate(cr, cx, cy);
            cairo_scale(cr, rx > 0 ? rx : 0.5, ry > 0 ? ry : 0.5);
            cairo_arc(cr, 0, 0, 1, a0, a0 + M_PI / 2);
            cairo_restore(cr);
        };
        // Clockwise from the top right. cairo_arc joins each corner to the previous one with a
        // straight line, which draws the sides; closing the path adds the top edge, so the order
        // matters.
        corner(l + w - rx, t + ry, -M_PI / 2);
        corner(l + w - rx, t + h - ry, 0);
        corner(l + rx, t + h - ry, M_PI / 2);
        corner(l + rx, t + ry, M_PI);
        cairo_close_path(cr);
    };
    if (!hollow) {
        path();
        SetSource(cr, XrgbOf(brush));
        cairo_fill(cr);
    }
    // Stroked after the fill, so the pen covers the brush along the edge.
    if (!pen.none) {
        path();
        SetSource(cr, pen.color);
        cairo_set_line_width(cr, pen.width);
        cairo_stroke(cr);
    }
    InflateRect(&rc, pen.width, pen.width);
    cd.Touch(rc);
    return TRUE;
}

}  // namespace

extern "C" {

int FillRect(HDC hdc, const RECT *rc, HBRUSH hbr)
{
    if (!rc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    COLORREF c;
    bool hollow;
    if (!BrushColor(hbr, &c, &hollow)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // A hollow brush counts as success with nothing drawn. The fill is a plain copy, whatever the
    // DC's rop2.
    return RasterOn(hdc, [&](DcObject &dc, Surface &s) {
        if (hollow)
            return RECT{0, 0, 0, 0};
        return FillClipped(s, dc.clip, Offset(*rc, dc.ox(), dc.oy()), XrgbOf(c), Mix::Copy);
    });
}

BOOL Rectangle(HDC hdc, int l0, int t0, int r0, int b0)
{
    const RECT rc = Sorted(l0, t0, r0, b0);
    return RasterOn(hdc, [&](DcObject &dc, Surface &s) {
        const PenInfo pen = PenInfoOf(dc);
        COLORREF brush = 0;
        bool hollow = true;
        BrushColor(dc.st.hbrush, &brush, &hollow);
        RECT r = Offset(rc, dc.ox(), dc.oy());
        RECT all = {0, 0, 0, 0};
        auto add = [&](RECT d) { UnionRect(&all, &all, &d); };
        if (pen.none) {
            // Without a pen the rectangle is a pixel smaller each way.
            if (!hollow)
                add(FillClipped(s, dc.clip, RECT{r.left, r.top, r.right - 1, r.bottom - 1}, XrgbOf(brush), pen.mix));
            return all;
        }
        // The pen's frame is centred on the rectangle's outermost pixels.
        const int w = pen.width;
        // For 10 to 20 and a width of 3, outer is 9 to 21 and inner 12 to 18. An even width puts
        // its extra pixel outside on the right and bottom: 2 gives 10 to 21.
        const RECT outer = {r.left - (w - 1) / 2, r.top - (w - 1) / 2, r.right + w / 2, r.bottom + w / 2};
        const RECT inner = {outer.left + w, outer.top + w, outer.right - w, outer.bottom - w};
        // Brush and pen areas do not overlap, so a mix that depends on the destination acts once
        // per pixel.
        if (!hollow && !EmptyRect(inner))
            add(FillClipped(s, dc.clip, inner, XrgbOf(brush), pen.mix));
        if (pen.dashed) {
            // Right and bottom are exclusive, hence the - 1. Each side omits its end point, which
            // the next side draws, so every corner is drawn once.
            const POINT pts[5] = {{r.left, r.top}, {r.right - 1, r.top}, {r.right - 1, r.bottom - 1},
                                  {r.left, r.bottom - 1}, {r.left, r.top}};
            add(ThinLines(dc, s, pen, pts, 5));
            return all;
        }
        // The pen's sides meet and leave no interior: 10 to 14 with width 3 gives inner 12 to 12,
        // so one fill does it.
        if (EmptyRect(inner))
            return FillClipped(s, dc.clip, outer, pen.color, pen.mix);
        // Top and bottom strips take the full width, the sides only the rows between, so corners
        // are not mixed twice.
        add(FillClipped(s, dc.clip, RECT{outer.left, outer.top, outer.right, inner.top}, pen.color, pen.mix));
        add(FillClipped(s, dc.clip, RECT{outer.left, inner.bottom, outer.right, outer.bottom}, pen.color, pen.mix));
        add(FillClipped(s, dc.clip, RECT{outer.left, inner.top, inner.left, inner.bottom}, pen.color, pen.mix));
        add(FillClipped(s, dc.clip, RECT{inner.right, inner.top, outer.right, inner.bottom}, pen.color, pen.mix));
        return all;
    });
}

BOOL Ellipse(HDC hdc, int l, int t, int r, int b) { return CairoShape(hdc, Sorted(l, t, r, b), 0, 0); }

BOOL RoundRect(HDC hdc, int l, int t, int r, int b, int w, int h)
{
    // At least 1, because CairoShape takes 0 or less as a request for an ellipse.
    return CairoShape(hdc, Sorted(l, t, r, b), w < 1 ? 1 : w, h < 1 ? 1 : h);
}

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT old)
{
    return RasterOn(hdc, [&](DcObject &dc, Surface &) {
        // Stored before the position is overwritten.
        if (old)
            *old = dc.st.pos;
        // Kept in logical coordinates; the origin is added only when a line is drawn.
        dc.st.pos = POINT{x, y};
        return RECT{0, 0, 0, 0};
    });
}

BOOL LineTo(HDC hdc, int x, int y)
{
    POINT pts[2];
    if (!RasterOn(hdc, [&](DcObject &dc, Surface &) {
            pts[0] = dc.st.pos;
            // The position moves even when the pen is null and nothing is drawn.
            dc.st.pos = POINT{x, y};
            return RECT{0, 0, 0, 0};
        }))
        return FALSE;
    pts[1] = POINT{x, y};
    Outline(hdc, pts, 2, false);
    return TRUE;
}

BOOL Polyline(HDC hdc, const POINT *pts, int n)
{
    if (!pts || n < 2) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Outline returns nothing, so a bad handle has to be caught here.
    if (!DcOf(hdc))
        return FALSE;
    Outline(hdc, pts, n, false);
    return TRUE;
}

BOOL Polygon(HDC hdc, const POINT *pts, int n)
{
    if (!pts || n < 2) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<POINT> dev((size_t)n);
    if (!RasterOn(hdc, [&](DcObject &dc, Surface &s) {
            COLORREF brush = 0;
            bool hollow = true;
            BrushColor(dc.st.hbrush, &brush, &hollow);
            if (hollow)
                return RECT{0, 0, 0, 0};
            for (int i = 0; i < n; ++i)
                dev[i] = POINT{pts[i].x + dc.ox(), pts[i].y + dc.oy()};
            // Any fill mode other than WINDING passes false.
            return PolygonFill(s, dc.clip, dev.data(), n, dc.st.fill == WINDING, XrgbOf(brush),
                               MixOfRop2(dc.st.rop2));
        }))
        return FALSE;
    // Drawn after the fill so the border lies on top, and from the logical points, since Outline
    // adds the origin itself.
    Outline(hdc, pts, n, true);
    return TRUE;
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF c)
{
    COLORREF out = CLR_INVALID;
    RasterOn(hdc, [&](DcObject &dc, Surface &s) {
        const int sx = x + dc.ox(), sy = y + dc.oy();
        RECT r = FillClipped(s, dc.clip, RECT{sx, sy, sx + 1, sy + 1}, XrgbOf(c), Mix::Copy);
        // An empty result means the clip excluded the pixel; the surface is then not read and
        // CLR_INVALID is returned.
        if (!EmptyRect(r))
            out = ColorrefOf(s.Get(sx, sy));  // the colour the surface could keep
        return r;
    });
    return out;
}

COLORREF GetPixel(HDC hdc, int x, int y)
{
    COLORREF out = CLR_INVALID;
    RasterOn(hdc, [&](DcObject &dc, Surface &s) {
        const int sx = x + dc.ox(), sy = y + dc.oy();
        // Only a pixel inside one of the clip's rectangles is read; elsewhere the answer stays
        // CLR_INVALID.
        for (const RECT &r : dc.clip)
            if (sx >= r.left && sx < r.right && sy >= r.top && sy < r.bottom)
                out = ColorrefOf(s.Get(sx, sy));
        return RECT{0, 0, 0, 0};
    });
    return out;
}

BOOL DrawFocusRect(HDC hdc, const RECT *rc)
{
    if (!rc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The DC's pen, brush and rop2 play no part; only its clip and origin are used.
    return RasterOn(hdc, [&](DcObject &dc, Surface &s) {
        return FocusFrame(s, dc.clip, Offset(*rc, dc.ox(), dc.oy()));
    });
}

}  // extern "C"
