// The text engine of GDI, over a cairo context and a realized font: what
// GetTextExtentPoint32W, GetTextExtentExPointW, ExtTextOutW and DrawTextW do
// once the DC has given its font, colours, background mode and alignment.
// Lengths are in pixels of the context's user space (the DC's logical
// units); glyphs sit at whole pixels, advanced by the font's integer hinted
// advances, so what is measured is what is drawn.
#pragma once

#include "gdi/font.h"

typedef struct _cairo cairo_t;

namespace wince {
namespace gdi {

// What the DC contributes to drawing text. Colours are COLORREFs
// (0x00BBGGRR).
struct TextStyle {
    DWORD text_color = 0x000000;
    DWORD back_color = 0xFFFFFF;
    bool opaque = false;          // background mode OPAQUE: the text's cells are filled
    UINT align = TA_LEFT | TA_TOP;  // ExtTextOutW's alignment (TA_*)
};

// The advance of each UTF-16 unit of a run: the glyph's integer advance on
// the first unit of a code point, 0 on the second unit of a surrogate pair.
// A tab advances to the next multiple of tab_stop from the run's start when
// tab_stop > 0, else by its own glyph.
WINCE_PLATFORM_API void RunAdvances(const RealizedFont &f, const char16_t *s, size_t n, int tab_stop, int *out);

// GetTextExtentPoint32W: the sum of the advances, the font's height.
WINCE_PLATFORM_API SIZE TextExtent(const RealizedFont &f, const char16_t *s, size_t n);
// GetTextExtentExPointW: the extent, the partial extents (dx[i] the extent
// of the first i + 1 units, when dx is given) and the number of units that
// fit in max_extent (when fit is given; a negative max_extent fits none;
// a surrogate pair fits whole or not at all).
WINCE_PLATFORM_API SIZE TextExtentEx(const RealizedFont &f, const char16_t *s, size_t n, int max_extent, int *fit, int *dx);

// ExtTextOutW: draws a run at (x, y) placed by style.align. ETO_OPAQUE fills
// rc with the background colour, ETO_CLIPPED clips the text to rc; an opaque
// background mode fills the text's cells. dx, when given, replaces the
// advances (one per unit). With TA_UPDATECP, *cp receives the position after
// the run: moved right by its width for TA_LEFT, left for TA_RIGHT, kept for
// TA_CENTER. False (ERROR_INVALID_PARAMETER) for a null context or a null
// string with a length; false (ERROR_FILE_NOT_FOUND) after the fills when
// the font has no file to draw with.
WINCE_PLATFORM_API bool TextOutRun(cairo_t *cr, const RealizedFont &f, const TextStyle &style, int x, int y, UINT options,
                const RECT *rc, const char16_t *s, size_t n, const INT *dx, POINT *cp);

// DrawTextW: lays the text out in *r by format (DT_*) and draws it, unless
// DT_CALCRECT, which only sets r->right and r->bottom to the text's extent
// (cr may then be null). n < 0 takes s as a terminated string. Returns the
// text's height, or for DT_VCENTER and DT_BOTTOM of a single line the offset
// from r->top to the bottom of the text; 0 for a null string or rectangle
// (ERROR_INVALID_PARAMETER) and, except for DT_CALCRECT, when the font has
// no file to draw with (ERROR_FILE_NOT_FOUND). With DT_MODIFYSTRING and an
// ellipsis, `modify` (room for n + 4 units) receives the first line as shown.
WINCE_PLATFORM_API int DrawTextLayout(cairo_t *cr, const RealizedFont &f, const TextStyle &style, const char16_t *s, int n, RECT *r,
                   UINT format, char16_t *modify = nullptr);

}  // namespace gdi
}  // namespace wince
