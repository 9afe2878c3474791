// A memory DC over a 32-bit top-down DIB section whose pixels a test reads
// directly, for the GDI tests.
#pragma once

#include <windows.h>

#include <cstdint>

class DibDc {
public:
    DibDc(int w, int h, int bits = 32, bool bottom_up = false);
    ~DibDc();
    HDC dc() const { return dc_; }
    HBITMAP bitmap() const { return bm_; }
    void *bits() const { return bits_; }
    // The COLORREF of a pixel, through GetPixel.
    COLORREF At(int x, int y) const;
    void Clear(COLORREF c);

private:
    int w_, h_;
    HDC dc_ = nullptr;
    HBITMAP bm_ = nullptr;
    HGDIOBJ old_ = nullptr;
    void *bits_ = nullptr;
};
