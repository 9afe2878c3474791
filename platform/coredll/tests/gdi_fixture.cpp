/*
 * Builds a memory DC with a new DIB section selected into it and takes both down in reverse: the
 * old bitmap goes back first, because a bitmap still selected into a DC is not deleted.
 */
#include "gdi_fixture.h"

DibDc::DibDc(int w, int h, int bits, bool bottom_up) : w_(w), h_(h)
{
    struct {
        BITMAPINFOHEADER h;
        DWORD masks[3];
    } bi = {};
    bi.h.biSize = sizeof bi.h;
    bi.h.biWidth = w;
    // A negative biHeight makes the first row in memory the top row.
    bi.h.biHeight = bottom_up ? h : -h;
    bi.h.biPlanes = 1;
    bi.h.biBitCount = (WORD)bits;
    bi.h.biCompression = BI_RGB;
    dc_ = CreateCompatibleDC(nullptr);
    bm_ = CreateDIBSection(dc_, (const BITMAPINFO *)&bi, DIB_RGB_COLORS, &bits_, nullptr, 0);
    old_ = SelectObject(dc_, bm_);
}

DibDc::~DibDc()
{
    SelectObject(dc_, old_);
    DeleteObject(bm_);
    DeleteDC(dc_);
}

COLORREF DibDc::At(int x, int y) const { return GetPixel(dc_, x, y); }

void DibDc::Clear(COLORREF c)
{
    HBRUSH b = CreateSolidBrush(c);
    RECT r = {0, 0, w_, h_};
    FillRect(dc_, &r, b);
    DeleteObject(b);
}
