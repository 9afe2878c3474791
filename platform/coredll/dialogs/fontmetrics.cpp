#include "dialogs/fontmetrics.h"

#include <cmath>

#include "../device/text.h"
#include "user/screen.h"

namespace wince {
namespace {

struct Face {
    const char16_t *name;
    double ascent, descent;  // per em
    // Advances per em of U+0020 to U+007E, in thousandths.
    short advance[95];
    double bold_factor;  // how much wider the bold cut is
};

// Tahoma, the device's system and dialog face.
const Face kTahoma = {
    u"Tahoma",
    1.000,
    0.207,
    {
        313, 332, 401, 728, 546, 977, 674, 211, 383, 383, 546, 728, 303, 363, 303, 382,  // space to /
        546, 546, 546, 546, 546, 546, 546, 546, 546, 546,                                // 0-9
        354, 354, 728, 728, 728, 474, 909,                                               // : to @
        601, 589, 601, 676, 561, 521, 667, 675, 373, 417, 588, 498, 771,                 // A-M
        670, 708, 551, 708, 621, 557, 584, 656, 597, 902, 581, 576, 559,                 // N-Z
        383, 382, 383, 728, 546, 546,                                                    // [ to `
        525, 553, 461, 553, 526, 318, 553, 558, 229, 282, 498, 229, 840,                 // a-m
        558, 543, 553, 553, 360, 446, 334, 558, 498, 742, 495, 498, 444,                 // n-z
        480, 382, 480, 728,                                                              // { to ~
    },
    1.08,
};

// Courier New: every character one advance wide.
const Face kCourier = {
    u"Courier New",
    0.833,
    0.300,
    {
        600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600,
        600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600,
        600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600,
        600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600,
        600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 600,
    },
    1.0,
};

const Face &FaceOf(const std::u16string &name)
{
    if (!name.empty() && device::Fold(name) == device::Fold(std::u16string(kCourier.name)))
        return kCourier;
    return kTahoma;
}

double Advance(const Face &f, char16_t c)
{
    if (c == u'\t')
        return 4 * f.advance[0] / 1000.0;
    if (c >= 0x20 && c <= 0x7E)
        return f.advance[c - 0x20] / 1000.0;
    return f.advance['x' - 0x20] / 1000.0;
}

struct Resolved {
    const Face *face;
    double em;
    bool bold;
};

Resolved Resolve(const FontMetrics &m)
{
    return Resolved{&FaceOf(m.face), (double)m.em, m.bold};
}

}  // namespace

int EmOfPoints(int points, int dpi) { return (int)std::lround(points * (double)dpi / 72.0); }

FontMetrics MetricsOfFont(const std::u16string &face, int lf_height, int weight, int dpi)
{
    const Face &f = FaceOf(face);
    double em;
    if (lf_height < 0)
        em = -(double)lf_height;
    else if (lf_height > 0)
        em = lf_height / (f.ascent + f.descent);
    else
        em = 12.0 * dpi / 96.0;
    FontMetrics m;
    m.face = f.name;
    m.em = (int)std::lround(em);
    if (m.em < 1)
        m.em = 1;
    m.bold = weight >= 600;
    const double widen = m.bold ? f.bold_factor : 1.0;
    m.height = (int)std::lround((f.ascent + f.descent) * m.em);
    m.ascent = (int)std::lround(f.ascent * m.em);
    m.descent = m.height - m.ascent;
    m.ave_char_width = (int)std::lround(Advance(f, u'x') * m.em * widen);
    double widest = 0, letters = 0;
    for (char16_t c = 0x20; c <= 0x7E; ++c)
        widest = std::max(widest, Advance(f, c));
    for (char16_t c = u'A'; c <= u'Z'; ++c)
        letters += Advance(f, c) + Advance(f, (char16_t)(c + 32));
    m.max_char_width = (int)std::lround(widest * m.em * widen);
    m.alphabet_width = (int)std::lround(letters * m.em * widen);
    return m;
}

int TextWidth(const FontMetrics &m, const char16_t *text, size_t n)
{
    Resolved r = Resolve(m);
    const double widen = r.bold ? r.face->bold_factor : 1.0;
    double w = 0;
    for (size_t i = 0; i < n; ++i)
        w += Advance(*r.face, text[i]);
    return (int)std::lround(w * r.em * widen);
}

FontMetrics SystemFontMetrics()
{
    const int dpi = CurrentScreen().dpi;
    return MetricsOfFont(u"Tahoma", -EmOfPoints(8, dpi), 400, dpi);
}

}  // namespace wince
