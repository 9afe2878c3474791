// Pieces of the text engine that the run and the DrawTextW layout share.
#pragma once

#include "gdi/text.h"

namespace wince {
namespace gdi {

// The code point at s[i] and how many units it takes (an unpaired
// surrogate is one code point of its own).
char32_t CodePointAt(const char16_t *s, size_t n, size_t i, size_t *units);
// Fills [left, right) x [top, bottom) with a COLORREF.
void FillBox(cairo_t *cr, DWORD color, int left, int top, int right, int bottom);
// Draws a run with its left end at x on a baseline: the opaque background
// of its cells when style.opaque, the glyphs, and the font's underline and
// strikeout over `width`.
void DrawRunAt(cairo_t *cr, const RealizedFont &f, const TextStyle &style, int x, int baseline, const char16_t *s,
               size_t n, const int *advances, int width);

}  // namespace gdi
}  // namespace wince
