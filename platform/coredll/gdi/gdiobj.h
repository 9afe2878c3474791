// GDI's objects: pens, brushes, fonts, bitmaps and regions, each a checked
// handle of its own kind (kernel/handles.h) with a generation, so a deleted
// object's handle is refused from then on. A process holds at most
// kMaxGdiObjects of them (device contexts included); a create past that
// answers NULL with ERROR_NOT_ENOUGH_MEMORY. Stock objects are permanent
// handles: DeleteObject leaves them alone and the open-handle report does
// not list them.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <vector>

#include "gdi/surface.h"
#include "kernel/handles.h"

namespace wince {
namespace gdi {

constexpr int kMaxGdiObjects = 10000;

struct GdiObject {
    explicit GdiObject(HandleKind k) : kind(k) {}
    virtual ~GdiObject() = default;
    HandleKind kind;
    bool stock = false;
    // How many device-context states (current or saved) hold it: a held
    // object is not deleted under a DC.
    std::atomic<int> held{0};
};

struct PenObject : GdiObject {
    PenObject() : GdiObject(HandleKind::Pen) {}
    LOGPEN lp = {};
};

struct BrushObject : GdiObject {
    BrushObject() : GdiObject(HandleKind::Brush) {}
    LOGBRUSH lb = {};
};

struct FontObject : GdiObject {
    FontObject() : GdiObject(HandleKind::Font) {}
    LOGFONTW lf = {};
    // SYSTEM_FONT: its height follows the screen's dpi.
    bool system = false;
};

struct DcObject;

struct BitmapObject : GdiObject {
    BitmapObject() : GdiObject(HandleKind::Bitmap) {}
    std::shared_ptr<Surface> surface;
    bool dib = false;  // a DIB section: the caller's bits (GetObjectW's bmBits)
    BITMAPINFOHEADER bih = {};
    DWORD masks[3] = {};
    // The memory DC it is selected into: a bitmap is in one DC at a time.
    DcObject *dc = nullptr;
    // A bitmap loaded from a BMP file or resource: the source's bits per
    // pixel, which GetObjectW reports (0: the surface's own).
    int source_bits = 0;
};

// An icon: premultiplied ARGB pixels (0xAARRGGBB, top-down) and the size it
// is drawn at when DrawIconEx is given none.
struct IconObject : GdiObject {
    IconObject() : GdiObject(HandleKind::Icon) {}
    int width = 0, height = 0;  // the pixels'
    int cx = 0, cy = 0;         // the drawing size
    std::vector<uint32_t> argb;
};

struct RegionObject : GdiObject {
    RegionObject() : GdiObject(HandleKind::Region) {}
    RectList rects;
};

// Registers a new object and counts it against the limit; NULL (with
// ERROR_NOT_ENOUGH_MEMORY) past it.
uintptr_t AllocObject(std::shared_ptr<GdiObject> obj);
// Frees a live non-stock object's handle and uncounts it.
bool FreeObject(uintptr_t h, HandleKind kind);
// The live object of a handle of any GDI kind but DC, or null.
std::shared_ptr<GdiObject> ObjectOf(HGDIOBJ h);
template <class T>
std::shared_ptr<T> ObjectAs(HGDIOBJ h, HandleKind kind)
{
    return Lookup<T>((uintptr_t)h, kind);
}
// GDI objects (device contexts included) the process holds, stock ones not
// counted.
WINCE_PLATFORM_API int LiveObjectCount();

// The logical font of a font object (SYSTEM_FONT's height at the screen's dpi).
LOGFONTW LogFontOf(const FontObject &f, int dpi);

// The colour of a brush, or of (HBRUSH)(COLOR_x + 1); *hollow tells a null
// brush (which paints nothing). False when h is neither.
bool BrushColor(HBRUSH h, COLORREF *out, bool *hollow);
// The pen's style, width and colour; false for a handle that is not one.
bool PenOf(HPEN h, LOGPEN *out);

// A bitmap over pixels the caller already has (the BMP and icon readers):
// XRGB words (0x00RRGGBB), `stride` bytes a row, top-down, copied in.
WINCE_PLATFORM_API HBITMAP CreateBitmapFromPixels(int width, int height, const uint32_t *xrgb, int stride);

// Stock objects (made once, on first use).
HGDIOBJ StockObject(int index);
// The stock 1x1 monochrome bitmap a new memory DC starts with.
HBITMAP DefaultBitmap();

}  // namespace gdi
}  // namespace wince
