// Measuring and drawing runs of text (text.h).

#include "gdi/text.h"

#include <cairo.h>

#include <algorithm>
#include <vector>

#include "gdi/textrun.h"

namespace wince {
namespace gdi {

namespace {

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// A COLORREF keeps red in its low byte, so 0x0000FF becomes (1.0, 0, 0) for cairo, pure red.
void SetColor(cairo_t *cr, DWORD c)
{
    cairo_set_source_rgb(cr, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0);
}

}  // namespace

// The caller keeps i below n; the unit after it is read only when i + 1 < n, so a high surrogate
// at the end of the run comes back alone with *units = 1.
char32_t CodePointAt(const char16_t *s, size_t n, size_t i, size_t *units)
{
    char16_t c = s[i];
    if (IsHigh(c) && i + 1 < n && IsLow(s[i + 1])) {
        *units = 2;
        // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        return 0x10000 + (((char32_t)c - 0xD800) << 10) + ((char32_t)s[i + 1] - 0xDC00);
    }
    *units = 1;
    return c;
}

void RunAdvances(const RealizedFont &f, const char16_t *s, size_t n, int tab_stop, int *out)
{
    int x = 0;
    for (size_t i = 0; i < n;) {
        size_t units;
        char32_t c = CodePointAt(s, n, i, &units);
        int a;
        // With tab_stop 40, a tab at x = 50 advances (1 + 1) * 40 - 50 = 30; one already on a
        // stop, at x = 40, advances a full 40.
        if (c == u'\t' && tab_stop > 0)
            a = (x / tab_stop + 1) * tab_stop - x;
        else
            a = f.GlyphOf(c).advance;
        out[i] = a;
        if (units == 2)
            out[i + 1] = 0;
        x += a;
        i += units;
    }
}

SIZE TextExtent(const RealizedFont &f, const char16_t *s, size_t n) { return TextExtentEx(f, s, n, -1, nullptr, nullptr); }

SIZE TextExtentEx(const RealizedFont &f, const char16_t *s, size_t n, int max_extent, int *fit, int *dx)
{
    SIZE size = {0, f.metrics().tmHeight};
    int fitted = 0;
    long long x = 0;
    // A null s skips the loop, leaving zero width and the font's height.
    for (size_t i = 0; s && i < n;) {
        size_t units;
        char32_t c = CodePointAt(s, n, i, &units);
        x += f.GlyphOf(c).advance;
        // Both units of a pair get the extent after the whole pair.
        for (size_t k = 0; k < units; ++k) {
            if (dx)
                dx[i + k] = (int)x;
        }
        // Requiring fitted == i keeps the fit a prefix: once a code point is too wide, no later
        // one counts. Advances 6, 6, 6 with max_extent 13 reach 6, 12 and 18, so two units fit.
        if (max_extent >= 0 && x <= max_extent && fitted == (int)i)
            fitted = (int)(i + units);
        i += units;
    }
    size.cx = (LONG)x;
    if (fit)
        *fit = fitted;
    return size;
}

void FillBox(cairo_t *cr, DWORD color, int left, int top, int right, int bottom)
{
    if (right <= left || bottom <= top)
        return;
    SetColor(cr, color);
    cairo_rectangle(cr, left, top, right - left, bottom - top);
    cairo_fill(cr);
}

void DrawGlyphs(cairo_t *cr, const RealizedFont &f, DWORD color, int x, int baseline, const char16_t *s, size_t n,
                const int *advances)
{
    if (!f.drawable() || n == 0)
        return;
    SetColor(cr, color);
    cairo_glyph_t stack[128];
    std::vector<cairo_glyph_t> heap;
    cairo_glyph_t *glyphs = stack;
    // Every code point takes at least one unit and gives one glyph, so n entries are always
    // enough.
    if (n > 128) {
        heap.resize(n);
        glyphs = heap.data();
    }
    size_t count = 0;
    int face = -1;
    // cairo_show_glyphs draws with one scaled font, so glyphs are gathered while the face stays
    // the same and sent when it changes. A batch with a negative face or no scaled font is
    // dropped, though the pen has still moved past it.
    auto flush = [&] {
        if (count && face >= 0 && f.ScaledFont(face)) {
            cairo_set_scaled_font(cr, f.ScaledFont(face));
            cairo_show_glyphs(cr, glyphs, (int)count);
        }
        count = 0;
    };
    int pen = x;
    for (size_t i = 0; i < n;) {
        size_t units;
        char32_t c = CodePointAt(s, n, i, &units);
        Glyph g = f.GlyphOf(c);
        if (g.face != face) {
            flush();
            face = g.face;
        }
        glyphs[count].index = g.index;
        glyphs[count].x = pen;
        glyphs[count].y = baseline;
        ++count;
        // Caller-supplied advances may put width on the second unit of a pair, so both are added.
        pen += advances[i];
        if (units == 2)
            pen += advances[i + 1];
        i += units;
    }
    flush();
}

void DrawRunAt(cairo_t *cr, const RealizedFont &f, const TextStyle &style, int x, int baseline, const char16_t *s,
               size_t n, const int *advances, int width)
{
    const TEXTMETRICW &tm = f.metrics();
    if (style.opaque)
        FillBox(cr, style.back_color, x, baseline - tm.tmAscent, x + width, baseline + tm.tmDescent);
    // Drawn after the background, which would otherwise cover the glyphs.
    DrawGlyphs(cr, f, style.text_color, x, baseline, s, n, advances);
    if (tm.tmUnderlined) {
        const int top = baseline + f.underline_offset();
        FillBox(cr, style.text_color, x, top, x + width, top + f.underline_thickness());
    }
    if (tm.tmStruckOut) {
        const int top = baseline + f.strikeout_offset();
        FillBox(cr, style.text_color, x, top, x + width, top + f.strikeout_thickness());
    }
}

bool TextOutRun(cairo_t *cr, const RealizedFont &f, const TextStyle &style, int x, int y, UINT options,
                const RECT *rc, const char16_t *s, size_t n, const INT *dx, POINT *cp)
{
    if (!cr || (!s && n > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // One entry per UTF-16 unit, so a given dx must hold n values.
    std::vector<int> advances(n);
    if (dx)
        std::copy(dx, dx + n, advances.begin());
    else
        RunAdvances(f, s, n, 0, advances.data());
    long long sum = 0;
    for (int a : advances)
        sum += a;
    // The sum is taken in 64 bits and limited to 2^28 either way before narrowing to int.
    const int width = (int)std::max<long long>(std::min<long long>(sum, 1 << 28), -(1 << 28));

    const TEXTMETRICW &tm = f.metrics();
    int left = x;
    // TA_CENTER contains TA_RIGHT's bit, so it is compared whole and tested first; TA_BASELINE and
    // TA_BOTTOM below overlap the same way.
    if ((style.align & TA_CENTER) == TA_CENTER)
        left = x - width / 2;
    else if (style.align & TA_RIGHT)
        left = x - width;
    int baseline = y + tm.tmAscent;
    if ((style.align & TA_BASELINE) == TA_BASELINE)
        baseline = y;
    else if (style.align & TA_BOTTOM)
        baseline = y - tm.tmDescent;

    // The save and restore keep the clip, colour and antialias setting from leaking into the
    // caller's context.
    cairo_save(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    if (rc && (options & ETO_OPAQUE))
        FillBox(cr, style.back_color, rc->left, rc->top, rc->right, rc->bottom);
    // An inverted rc becomes a zero-sized rectangle, which clips away all the text.
    if (rc && (options & ETO_CLIPPED)) {
        cairo_rectangle(cr, rc->left, rc->top, std::max(0L, (long)(rc->right - rc->left)),
                        std::max(0L, (long)(rc->bottom - rc->top)));
        cairo_clip(cr);
    }
    if (n > 0)
        DrawRunAt(cr, f, style, left, baseline, s, n, advances.data(), width);
    cairo_restore(cr);

    // Worked from the reference point x, not from left: x = 100 and width 30 give 130 for left
    // alignment, 70 for right.
    if (cp && (style.align & TA_UPDATECP)) {
        cp->y = y;
        if ((style.align & TA_CENTER) == TA_CENTER)
            cp->x = x;
        else if (style.align & TA_RIGHT)
            cp->x = x - width;
        else
            cp->x = x + width;
    }
    if (!f.drawable() && n > 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    return true;
}

}  // namespace gdi
}  // namespace wince
