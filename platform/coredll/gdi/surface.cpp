/*
 * Holds pixel memory in several formats, the arithmetic on rectangle lists that clips and regions
 * use, and the one surface that stands for the screen. Get and Put turn each format into 0xRRGGBB
 * and back, so drawing code need not know the layout. Changes to the screen surface are noted with
 * AddDamage; a publisher collects them with TakeScreenDamage and copies the pixels with
 * ReadScreenPixels. Both of these hold the surface's own mutex, while a separate one guards which
 * surface is current.
 */
#include "gdi/surface.h"

#include <algorithm>
#include <cstring>

#include "user/screen.h"

namespace wince {
namespace gdi {
namespace {

// Bits of storage, not of colour: Rgb555 uses 15 but takes up 16.
int BitsOf(PixelFormat f)
{
    switch (f) {
    case PixelFormat::Xrgb32: return 32;
    case PixelFormat::Rgb24: return 24;
    case PixelFormat::Rgb555:
    case PixelFormat::Rgb565: return 16;
    case PixelFormat::Mono1: return 1;
    }
    return 32;
}

// Past this many rectangles the damage record keeps their bounding box: a
// publisher copies a little more but the record never grows without end.
constexpr size_t kMaxDamageRects = 64;

}  // namespace

// Top-down Xrgb32 pixels get a cairo surface over the same memory; other layouts leave cairo null,
// so users must test it. External bits are borrowed: they must hold stride * h bytes and outlive
// the surface. Rows made here round up to 4 bytes, so 10 pixels of 24 bits take (240 + 31) / 32 *
// 4 = 32.
Surface::Surface(int w, int h, PixelFormat f, bool bu, void *external_bits)
    : width(w), height(h), format(f), bottom_up(bu)
{
    if (f == PixelFormat::Xrgb32 && !bu && !external_bits) {
        cairo = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
        // Cairo reports failure through the status of a surface object, not a null pointer. That
        // object is destroyed below and plain memory is used instead.
        if (cairo_surface_status(cairo) == CAIRO_STATUS_SUCCESS) {
            // Cairo requires a flush before its pixels are touched directly and a dirty mark
            // afterwards; otherwise it may work from stale contents.
            cairo_surface_flush(cairo);
            stride = cairo_image_surface_get_stride(cairo);
            bits = cairo_image_surface_get_data(cairo);
            memset(bits, 0, (size_t)stride * h);
            cairo_surface_mark_dirty(cairo);
            return;
        }
        cairo_surface_destroy(cairo);
        cairo = nullptr;
    }
    // Device-independent rows are padded to 32 bits; a monochrome bitmap's
    // rows are too (its callers' 16-bit rows are converted on the way in).
    stride = ((w * BitsOf(f) + 31) / 32) * 4;
    if (external_bits) {
        bits = (unsigned char *)external_bits;
    } else {
        own_.assign((size_t)stride * h, 0);
        bits = own_.data();
    }
    if (f == PixelFormat::Xrgb32 && !bu && external_bits) {
        cairo = cairo_image_surface_create_for_data(bits, CAIRO_FORMAT_RGB24, w, h, stride);
        // If cairo will not take this memory the surface still works through bits, just without
        // cairo drawing.
        if (cairo_surface_status(cairo) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(cairo);
            cairo = nullptr;
        }
    }
}

// Frees cairo's part only. own_ is released after this body, and external bits stay with their
// owner.
Surface::~Surface()
{
    if (cairo)
        cairo_surface_destroy(cairo);
}

int Surface::bits_per_pixel() const { return BitsOf(format); }

// Checks no bounds: x and y must lie inside the surface.
uint32_t Surface::Get(int x, int y)
{
    unsigned char *row = Row(y);
    switch (format) {
    case PixelFormat::Xrgb32: return ((uint32_t *)row)[x] & 0xFFFFFF;
    case PixelFormat::Rgb24: {
        const unsigned char *p = row + 3 * x;
        // The bytes lie in memory as blue, green, red.
        return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16;
    }
    case PixelFormat::Rgb555: {
        uint32_t v = ((uint16_t *)row)[x];
        uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
        // The top bits are repeated at the bottom so the range is filled: 31 becomes 248 | 7 =
        // 255, where a shift alone would stop at 248. A value of 16 gives 132.
        return (r << 3 | r >> 2) << 16 | (g << 3 | g >> 2) << 8 | (b << 3 | b >> 2);
    }
    case PixelFormat::Rgb565: {
        uint32_t v = ((uint16_t *)row)[x];
        uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
        return (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
    }
    // The leftmost pixel of a byte is its highest bit.
    case PixelFormat::Mono1: return (row[x >> 3] >> (7 - (x & 7))) & 1 ? 0xFFFFFF : 0;
    }
    return 0;
}

void Surface::Put(int x, int y, uint32_t c)
{
    unsigned char *row = Row(y);
    switch (format) {
    case PixelFormat::Xrgb32: ((uint32_t *)row)[x] = c & 0xFFFFFF; break;
    case PixelFormat::Rgb24: {
        unsigned char *p = row + 3 * x;
        p[0] = (unsigned char)c;
        p[1] = (unsigned char)(c >> 8);
        p[2] = (unsigned char)(c >> 16);
        break;
    }
    // Low bits are cut, not rounded: a channel of 135 is stored as 16 and Get returns it as 132.
    case PixelFormat::Rgb555:
        ((uint16_t *)row)[x] = (uint16_t)(((c >> 19) & 31) << 10 | ((c >> 11) & 31) << 5 | ((c >> 3) & 31));
        break;
    case PixelFormat::Rgb565:
        ((uint16_t *)row)[x] = (uint16_t)(((c >> 19) & 31) << 11 | ((c >> 10) & 63) << 5 | ((c >> 3) & 31));
        break;
    case PixelFormat::Mono1: {
        // A colour maps to white when it is light (the sum of its channels
        // at least half of white's), as a display driver's monochrome
        // conversion of a drawing colour does.
        unsigned sum = (c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF);
        unsigned char bit = (unsigned char)(0x80 >> (x & 7));
        // White's channels sum to 765, and half of that is 382.5. Grey 128 sums to 384 and turns
        // white; grey 127 sums to 381 and turns black.
        if (sum >= 383)
            row[x >> 3] |= bit;
        else
            row[x >> 3] &= (unsigned char)~bit;
        break;
    }
    }
}

void Surface::Span(int y, int x0, int x1, uint32_t c)
{
    if (format == PixelFormat::Xrgb32) {
        std::fill((uint32_t *)Row(y) + x0, (uint32_t *)Row(y) + x1, c & 0xFFFFFF);
        return;
    }
    for (int x = x0; x < x1; ++x)
        Put(x, y, c);
}

// Needed after pixels are written through bits, so that cairo does not go on using what it knew of
// them before.
void Surface::MarkDirty(const RECT &r)
{
    if (cairo)
        cairo_surface_mark_dirty_rectangle(cairo, r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// Does nothing for surfaces other than the screen. The caller should hold the surface's mutex,
// since TakeScreenDamage swaps the list under it.
void Surface::AddDamage(const RECT &r0)
{
    if (!screen)
        return;
    RECT r = Intersect(r0, RECT{0, 0, width, height});
    if (EmptyRect(r))
        return;
    for (RECT &d : damage) {
        if (r.left >= d.left && r.top >= d.top && r.right <= d.right && r.bottom <= d.bottom)
            return;  // already inside
        if (d.left >= r.left && d.top >= r.top && d.right <= r.right && d.bottom <= r.bottom) {
            // Only the first rectangle that r covers is replaced, so later ones inside r may
            // remain and the record can overlap itself.
            d = r;  // swallows an earlier one
            return;
        }
    }
    // With 64 rectangles held, one more that neither fits in nor covers another turns the whole
    // record into a single box.
    if (damage.size() >= kMaxDamageRects) {
        RECT b = BoundsOf(damage);
        UnionRect(&b, &b, &r);
        damage.assign(1, b);
        return;
    }
    damage.push_back(r);
}

// An empty result is set to all zeros, so callers never see edges in reverse order.
RECT Intersect(const RECT &a, const RECT &b)
{
    RECT r = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (EmptyRect(r))
        r = RECT{0, 0, 0, 0};
    return r;
}

RectList IntersectList(const RectList &in, const RECT &r)
{
    RectList out;
    for (const RECT &a : in) {
        RECT i = Intersect(a, r);
        if (!EmptyRect(i))
            out.push_back(i);
    }
    return out;
}

// Intersects every pair. If neither list overlaps itself, the result does not either.
RectList IntersectLists(const RectList &a, const RectList &b)
{
    RectList out;
    for (const RECT &r : b) {
        RectList part = IntersectList(a, r);
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// Cutting {2, 3, 6, 7} from {0, 0, 10, 10} leaves {0, 0, 10, 3}, {0, 7, 10, 10}, {0, 3, 2, 7} and
// {6, 3, 10, 7}. The side pieces span only the rows of the cut, so the pieces never overlap.
RectList Subtract(const RectList &in, const RECT &c)
{
    if (EmptyRect(c))
        return in;
    RectList out;
    for (const RECT &a : in) {
        RECT i = Intersect(a, c);
        if (EmptyRect(i)) {
            out.push_back(a);
            continue;
        }
        // The bands above and below the cut, then the pieces left and right of it.
        if (a.top < i.top)
            out.push_back(RECT{a.left, a.top, a.right, i.top});
        if (i.bottom < a.bottom)
            out.push_back(RECT{a.left, i.bottom, a.right, a.bottom});
        if (a.left < i.left)
            out.push_back(RECT{a.left, i.top, i.left, i.bottom});
        if (i.right < a.right)
            out.push_back(RECT{i.right, i.top, a.right, i.bottom});
    }
    return out;
}

RectList SubtractList(const RectList &in, const RectList &cut)
{
    RectList out = in;
    for (const RECT &c : cut)
        out = Subtract(out, c);
    return out;
}

// Takes b out of a before adding b whole, which keeps the result disjoint when the inputs are.
// FillClipped relies on that for Invert and Xor.
RectList UnionLists(const RectList &a, const RectList &b)
{
    RectList out = SubtractList(a, b);
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

// UnionRect ignores an empty rectangle, so the zero start does not stretch the bounds to the
// origin.
RECT BoundsOf(const RectList &l)
{
    RECT b = {0, 0, 0, 0};
    for (const RECT &r : l)
        if (!EmptyRect(r))
            UnionRect(&b, &b, &r);
    return b;
}

// Counts rectangles, not shapes: two that touch and form one larger rectangle still give
// COMPLEXREGION, because the list functions do not merge them.
int RegionKind(const RectList &l)
{
    if (l.empty())
        return NULLREGION;
    return l.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

namespace {

// mu guards only the surface pointer. Pixels and damage are under the surface's own mutex.
struct ScreenState {
    std::mutex mu;
    std::shared_ptr<Surface> surface;
};

ScreenState &TheScreen()
{
    static ScreenState *s = new ScreenState();  // never destroyed: threads may outlive statics
    return *s;
}

}  // namespace

std::shared_ptr<Surface> ScreenSurface()
{
    const ScreenMode m = CurrentScreen();
    return ScreenSurfaceFor(m.cx, m.cy);
}

std::shared_ptr<Surface> ScreenSurfaceFor(int cx, int cy)
{
    const ScreenMode m = {cx, cy, 96};
    ScreenState &s = TheScreen();
    std::lock_guard<std::mutex> lock(s.mu);
    // A change of size gives a new zeroed surface; the old picture is not carried over. Whoever
    // still holds the old one keeps it alive but draws where the screen no longer looks, so fetch
    // the surface again rather than storing it.
    if (!s.surface || s.surface->width != m.cx || s.surface->height != m.cy) {
        auto fresh = std::make_shared<Surface>(m.cx, m.cy, PixelFormat::Xrgb32);
        fresh->screen = true;
        fresh->damage.push_back(RECT{0, 0, m.cx, m.cy});  // a new screen is new everywhere
        s.surface = fresh;
    }
    return s.surface;
}

bool TakeScreenDamage(std::vector<RECT> *out)
{
    std::shared_ptr<Surface> surf = ScreenSurface();
    std::lock_guard<std::recursive_mutex> lock(surf->mu);
    // Whatever out held before lands in damage and is cleared next, so both vectors keep their
    // storage for reuse.
    out->swap(surf->damage);
    surf->damage.clear();
    return !out->empty();
}

// dst stands for the whole of r0 and dst_stride is in bytes. Parts of r0 off the screen are left
// untouched in dst.
bool ReadScreenPixels(const RECT &r0, uint32_t *dst, int dst_stride)
{
    std::shared_ptr<Surface> surf = ScreenSurface();
    std::lock_guard<std::recursive_mutex> lock(surf->mu);
    RECT r = Intersect(r0, RECT{0, 0, surf->width, surf->height});
    if (EmptyRect(r) || !dst)
        return false;
    // Lets drawing that cairo still holds back reach memory before it is read.
    if (surf->cairo)
        cairo_surface_flush(surf->cairo);
    for (int y = r.top; y < r.bottom; ++y) {
        // Offsets count from r0, not from the clipped r: with r0.left = -5 the first pixel copied
        // goes to column 5 of dst.
        uint32_t *d = (uint32_t *)((unsigned char *)dst + (size_t)(y - r0.top) * dst_stride) + (r.left - r0.left);
        memcpy(d, (uint32_t *)surf->Row(y) + r.left, (size_t)(r.right - r.left) * 4);
    }
    return true;
}

}  // namespace gdi
}  // namespace wince
