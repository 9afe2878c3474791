/*
 * Measures fonts for layout by realizing them through GDI and copying the results into a
 * FontMetrics, which keeps the realized font so that TextWidth can measure with it later.
 */
#include "dialogs/fontmetrics.h"

#include <cmath>

#include "gdi/text.h"
#include "user/screen.h"

namespace wince {

// 8 points at 96 dpi is 10.67, giving 11; callers negate it to ask for an em height.
int EmOfPoints(int points, int dpi) { return (int)std::lround(points * (double)dpi / 72.0); }

FontMetrics MetricsOfFont(const std::u16string &face, int lf_height, int weight, int dpi)
{
    gdi::FontRequest request;
    request.lfHeight = lf_height;
    request.lfWeight = weight;
    request.lfFaceName = face;
    FontMetrics m;
    m.font = gdi::RealizeFont(request, dpi);
    const TEXTMETRICW &tm = m.font->metrics();
    m.face = u"Tahoma";
    m.em = m.font->em();
    m.bold = weight >= 600;
    m.height = tm.tmHeight;
    m.ascent = tm.tmAscent;
    m.descent = tm.tmDescent;
    m.ave_char_width = tm.tmAveCharWidth;
    m.max_char_width = tm.tmMaxCharWidth;
    // Adding 32 to a capital gives its small letter, so 26 rounds cover both alphabets.
    for (char16_t c = u'A'; c <= u'Z'; ++c)
        m.alphabet_width += m.font->GlyphOf(c).advance + m.font->GlyphOf(c + 32).advance;
    return m;
}

int TextWidth(const FontMetrics &m, const char16_t *text, size_t n)
{
    if (!m.font)
        return 0;
    return gdi::TextExtent(*m.font, text, n).cx;
}

FontMetrics SystemFontMetrics()
{
    const int dpi = CurrentScreen().dpi;
    return MetricsOfFont(u"Tahoma", -EmOfPoints(8, dpi), 400, dpi);
}

}  // namespace wince
