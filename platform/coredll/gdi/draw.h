// Shared by the drawing functions: running a rasterizer call on a DC with
// the DC and its surface locked and the damage recorded, and the DC's pen
// as the rasterizer wants it.
#pragma once

#include "gdi/dc.h"
#include "gdi/raster.h"

namespace wince {
namespace gdi {

struct PenInfo {
    bool none = true;
    bool dashed = false;
    int width = 1;
    uint32_t color = 0;
    Mix mix = Mix::Copy;
};
PenInfo PenInfoOf(const DcObject &dc);

// f(dc, surface) draws in surface coordinates and answers what it touched;
// FALSE when hdc is not a DC.
template <class F>
BOOL RasterOn(HDC hdc, F f)
{
    auto dc = DcOf(hdc);
    if (!dc)
        return FALSE;
    std::lock_guard<std::recursive_mutex> lock(dc->mu);
    Surface &s = *dc->surface;
    std::lock_guard<std::recursive_mutex> slock(s.mu);
    RECT d = f(*dc, s);
    if (!EmptyRect(d))
        s.AddDamage(d);
    return TRUE;
}

}  // namespace gdi
}  // namespace wince
