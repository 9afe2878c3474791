// Bitmaps: compatible bitmaps (the screen's XRGB layout, cairo image
// surfaces), monochrome bitmaps, DIB sections whose bits the caller writes,
// and bitmaps over pixels the image readers decoded.

#include <cstring>

#include "gdi/dc.h"
#include "gdi/gdiobj.h"

using namespace wince;
using namespace wince::gdi;

namespace {

// The largest bitmap: cairo's image limit on a side, and 64 million pixels
// (256 MB at 32 bits) in all, so a made-up size fails cleanly.
constexpr int kMaxSide = 32767;
constexpr long long kMaxPixels = 64ll * 1024 * 1024;

bool SizeOk(long long w, long long h)
{
    if (w <= 0 || h <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (w > kMaxSide || h > kMaxSide || w * h > kMaxPixels) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    return true;
}

HBITMAP Make(std::shared_ptr<Surface> s, bool dib = false, const BITMAPINFOHEADER *bih = nullptr,
             const DWORD *masks = nullptr)
{
    if (!s->bits) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto b = std::make_shared<BitmapObject>();
    b->surface = std::move(s);
    b->dib = dib;
    if (bih)
        b->bih = *bih;
    if (masks)
        memcpy(b->masks, masks, sizeof b->masks);
    return (HBITMAP)AllocObject(b);
}

// The pixel layout a DIB header asks for, or false when it is not one this
// platform draws (palette depths, compressed forms, odd masks).
bool DibFormat(const BITMAPINFO *bmi, PixelFormat *f, DWORD masks[3])
{
    const BITMAPINFOHEADER &h = bmi->bmiHeader;
    const DWORD *given = (const DWORD *)(const void *)bmi->bmiColors;
    const bool fields = h.biCompression == BI_BITFIELDS;
    if (h.biCompression != BI_RGB && !fields)
        return false;
    switch (h.biBitCount) {
    case 32:
        if (fields && (given[0] != 0xFF0000 || given[1] != 0xFF00 || given[2] != 0xFF))
            return false;
        *f = PixelFormat::Xrgb32;
        masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
        return true;
    case 24:
        if (fields)
            return false;
        *f = PixelFormat::Rgb24;
        masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
        return true;
    case 16:
        if (fields && given[0] == 0xF800 && given[1] == 0x07E0 && given[2] == 0x001F) {
            *f = PixelFormat::Rgb565;
            masks[0] = 0xF800, masks[1] = 0x07E0, masks[2] = 0x001F;
            return true;
        }
        if (fields && (given[0] != 0x7C00 || given[1] != 0x03E0 || given[2] != 0x001F))
            return false;
        *f = PixelFormat::Rgb555;
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
        return true;
    default: return false;
    }
}

}  // namespace

namespace wince {
namespace gdi {

HBITMAP CreateBitmapFromPixels(int w, int h, const uint32_t *xrgb, int stride)
{
    if (!SizeOk(w, h))
        return nullptr;
    if (!xrgb || stride < w * 4) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto s = std::make_shared<Surface>(w, h, PixelFormat::Xrgb32);
    if (!s->bits) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    for (int y = 0; y < h; ++y) {
        const uint32_t *src = (const uint32_t *)((const unsigned char *)xrgb + (size_t)y * stride);
        uint32_t *dst = (uint32_t *)s->Row(y);
        for (int x = 0; x < w; ++x)
            dst[x] = src[x] & 0xFFFFFF;
    }
    s->MarkDirty(RECT{0, 0, w, h});
    return Make(s);
}

}  // namespace gdi
}  // namespace wince

extern "C" {

HBITMAP CreateCompatibleBitmap(HDC hdc, int w, int h)
{
    auto dc = DcOf(hdc);
    if (!dc)
        return nullptr;
    if (w == 0 || h == 0)  // as the device does: a 1x1 monochrome bitmap
        return Make(std::make_shared<Surface>(1, 1, PixelFormat::Mono1));
    if (!SizeOk(w, h))
        return nullptr;
    // A memory DC still holding its first bitmap is monochrome, and so is a
    // bitmap made compatible with it, as on the device.
    bool mono;
    {
        std::lock_guard<std::recursive_mutex> lock(dc->mu);
        mono = dc->surface->format == PixelFormat::Mono1;
    }
    return Make(std::make_shared<Surface>(w, h, mono ? PixelFormat::Mono1 : PixelFormat::Xrgb32));
}

HBITMAP CreateBitmap(int w, int h, UINT planes, UINT bpp, const void *bits)
{
    if (planes != 1 || (bpp != 1 && bpp != 32)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!SizeOk(w, h))
        return nullptr;
    auto s = std::make_shared<Surface>(w, h, bpp == 1 ? PixelFormat::Mono1 : PixelFormat::Xrgb32);
    if (!s->bits) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (bits) {
        // The caller's rows are padded to 16 bits, as CreateBitmap's are.
        const size_t src_stride = ((size_t)w * bpp + 15) / 16 * 2;
        const size_t row_bytes = ((size_t)w * bpp + 7) / 8;
        for (int y = 0; y < h; ++y)
            memcpy(s->Row(y), (const unsigned char *)bits + y * src_stride, row_bytes);
        s->MarkDirty(RECT{0, 0, w, h});
    }
    return Make(s);
}

HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO *bmi, UINT usage, void **ppvBits, HANDLE hSection, DWORD)
{
    if (ppvBits)
        *ppvBits = nullptr;
    if (hdc && !DcOf(hdc))
        return nullptr;
    if (!bmi || bmi->bmiHeader.biSize < sizeof(BITMAPINFOHEADER) || usage != DIB_RGB_COLORS ||
        bmi->bmiHeader.biPlanes != 1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (hSection) {
        SetLastError(ERROR_NOT_SUPPORTED);  // no file mappings behind a DIB here
        return nullptr;
    }
    PixelFormat f;
    DWORD masks[3];
    if (!DibFormat(bmi, &f, masks)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const long long w = bmi->bmiHeader.biWidth;
    const long long h = bmi->bmiHeader.biHeight < 0 ? -(long long)bmi->bmiHeader.biHeight : bmi->bmiHeader.biHeight;
    if (!SizeOk(w, h))
        return nullptr;
    auto s = std::make_shared<Surface>((int)w, (int)h, f, bmi->bmiHeader.biHeight > 0);
    HBITMAP hb = Make(s, true, &bmi->bmiHeader, masks);
    if (hb && ppvBits)
        *ppvBits = s->bits;
    return hb;
}

}  // extern "C"
