// The pixel stores GDI draws on: the process's screen surface, bitmaps made
// compatible with it (cairo RGB24 image surfaces) and DIB sections in the
// caller's own layout (24, 16 and 1 bits, bottom-up or top-down). Pixels are
// read and written as XRGB words (0x00RRGGBB, cairo's RGB24) whatever the
// store's layout, so the rasterizer has one colour model.
#pragma once

#include <windows.h>

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#ifndef WINCE_PLATFORM_API
#define WINCE_PLATFORM_API __attribute__((visibility("default")))
#endif

namespace wince {
namespace gdi {

enum class PixelFormat : uint8_t {
    Xrgb32,  // 32 bits, 0x00RRGGBB in a little-endian word
    Rgb24,   // 3 bytes: blue, green, red
    Rgb555,  // 16 bits, 5-5-5
    Rgb565,  // 16 bits, 5-6-5
    Mono1,   // 1 bit, most significant first: 0 black, 1 white
};

// COLORREF (0x00BBGGRR) to XRGB (0x00RRGGBB) and back.
inline uint32_t XrgbOf(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
inline COLORREF ColorrefOf(uint32_t x) { return ((x & 0xFF) << 16) | (x & 0xFF00) | ((x >> 16) & 0xFF); }

struct Surface {
    Surface(int width, int height, PixelFormat format, bool bottom_up = false, void *external_bits = nullptr);
    ~Surface();
    Surface(const Surface &) = delete;
    Surface &operator=(const Surface &) = delete;

    // Taken while pixels are read or written; recursive, so the text layer
    // may call GDI on the same surface while it holds a cairo context on it.
    std::recursive_mutex mu;
    int width = 0, height = 0;
    PixelFormat format = PixelFormat::Xrgb32;
    bool bottom_up = false;
    int stride = 0;  // bytes per row
    unsigned char *bits = nullptr;
    // Xrgb32 top-down stores are cairo image surfaces drawn on directly;
    // other layouts go through a converted copy (gdi/dc.h's CairoDraw).
    cairo_surface_t *cairo = nullptr;
    int bits_per_pixel() const;

    // The screen surface records what every drawing damaged.
    bool screen = false;
    std::vector<RECT> damage;
    void AddDamage(const RECT &r);  // mu held

    unsigned char *Row(int y) { return bits + (size_t)(bottom_up ? height - 1 - y : y) * stride; }
    uint32_t Get(int x, int y);              // in bounds
    void Put(int x, int y, uint32_t xrgb);   // in bounds
    // A row segment [x0, x1) of one colour, in bounds.
    void Span(int y, int x0, int x1, uint32_t xrgb);
    // Tells cairo the pixels were changed behind its back.
    void MarkDirty(const RECT &r);

private:
    std::vector<unsigned char> own_;
};

// Rectangle lists: a clip or a region as disjoint rectangles.
using RectList = std::vector<RECT>;
inline bool EmptyRect(const RECT &r) { return r.right <= r.left || r.bottom <= r.top; }
RECT Intersect(const RECT &a, const RECT &b);
// Every rectangle of `in` cut by r (kept inside r).
RectList IntersectList(const RectList &in, const RECT &r);
RectList IntersectLists(const RectList &a, const RectList &b);
// `in` without r.
RectList Subtract(const RectList &in, const RECT &r);
RectList SubtractList(const RectList &in, const RectList &cut);
RectList UnionLists(const RectList &a, const RectList &b);
RECT BoundsOf(const RectList &l);
// NULLREGION, SIMPLEREGION or COMPLEXREGION.
int RegionKind(const RectList &l);

// The process's screen: an RGB24 image surface of the current screen's size
// (user/screen.h), made again when the screen's size has changed. Every
// drawing on it adds its damaged rectangle (clipped) to its damage record.
WINCE_PLATFORM_API std::shared_ptr<Surface> ScreenSurface();
// The same for a screen mode the caller has already read.
WINCE_PLATFORM_API std::shared_ptr<Surface> ScreenSurfaceFor(int cx, int cy);
// The screen's damage since the last call, and clears it; false when
// nothing has been drawn.
WINCE_PLATFORM_API bool TakeScreenDamage(std::vector<RECT> *out);
// Copies the screen's pixels inside r (clipped to the screen) into dst, XRGB
// rows of dst_stride bytes starting at r's top-left; false when r misses
// the screen.
WINCE_PLATFORM_API bool ReadScreenPixels(const RECT &r, uint32_t *dst, int dst_stride);

}  // namespace gdi
}  // namespace wince
