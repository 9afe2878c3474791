// The metrics of the device's fonts, from a fixed table: the faces the
// device has (Tahoma, its system font, and Courier New), each with its
// ascent, descent and the advance of every printable ASCII character as
// fractions of the em. A face the device lacks is drawn in Tahoma, as the
// device's font mapper does. The dialog manager takes its base units from
// here; GDI's text metrics and extents are meant to come from here too.
#pragma once

#include <cstddef>
#include <string>

namespace wince {

struct FontMetrics {
    int height = 0;          // ascent + descent, in pixels (tmHeight)
    int ascent = 0;
    int descent = 0;
    int ave_char_width = 0;  // of 'x' (tmAveCharWidth)
    int max_char_width = 0;
    int alphabet_width = 0;  // of the 52 letters A-Z and a-z together
    int em = 0;              // the em in pixels
    bool bold = false;
    std::u16string face;     // the face actually used
};

// Metrics for a LOGFONT-style request: lfHeight < 0 is the character (em)
// height, > 0 the cell height, 0 the default (12 pixels at 96 dpi, scaled
// by dpi / 96); weight 600 and above is bold.
FontMetrics MetricsOfFont(const std::u16string &face, int lf_height, int weight, int dpi);
// The em height of a font of `points` points at `dpi` (rounded).
int EmOfPoints(int points, int dpi);
// The width in pixels of a run of text in that font (a character outside
// the table counts as the width of 'x'; a tab as four spaces).
int TextWidth(const FontMetrics &m, const char16_t *text, size_t n);

// The system font: Tahoma 8 points at the screen's dpi.
FontMetrics SystemFontMetrics();

}  // namespace wince
