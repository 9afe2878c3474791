// The platform's own rasterizer, with GDI's rules rather than cairo's:
// rectangles exclusive of their right and bottom edges, 1-pixel lines that
// leave out their last point, polygons filled by pixel centres. Everything
// here is in surface coordinates and keeps to a clip list; each call answers
// the bounds of what it touched, for the damage record.
#pragma once

#include "gdi/surface.h"

namespace wince {
namespace gdi {

// How a drawn colour meets the pixel under it.
enum class Mix : uint8_t { Copy, Invert, Xor, Black, White, Nop };
Mix MixOfRop2(int rop2);

// Fills r inside the clip.
RECT FillClipped(Surface &s, const RectList &clip, const RECT &r, uint32_t xrgb, Mix mix);
// A 1-pixel line from (x0, y0) towards (x1, y1), the last point left out.
// dash: pixels on, then off (0: solid); *phase carries the pattern from one
// segment to the next.
RECT LineClipped(Surface &s, const RectList &clip, int x0, int y0, int x1, int y1, uint32_t xrgb, Mix mix,
                 int dash_on = 0, int dash_off = 0, int *phase = nullptr);
// Fills a polygon's inside: the pixels whose centres it contains, by the
// even-odd rule or (winding) the non-zero one.
RECT PolygonFill(Surface &s, const RectList &clip, const POINT *pts, int n, bool winding, uint32_t xrgb, Mix mix);
// Inverts every other pixel of r's 1-pixel frame, as a focus rectangle is drawn.
RECT FocusFrame(Surface &s, const RectList &clip, const RECT &r);

}  // namespace gdi
}  // namespace wince
