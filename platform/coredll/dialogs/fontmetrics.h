// The metrics of the device's fonts for layouts, from the same font files
// that GDI draws with (gdi/font.h): every face is drawn in Tahoma, as the
// device's font mapper does, so every face has Tahoma's metrics. The dialog
// manager takes its base units from here, the message box its text widths.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "gdi/font.h"

namespace wince {

struct FontMetrics {
    int height = 0;          // ascent + descent, in pixels (tmHeight)
    int ascent = 0;
    int descent = 0;
    int ave_char_width = 0;  // tmAveCharWidth
    int max_char_width = 0;
    int alphabet_width = 0;  // of the 52 letters A-Z and a-z together
    int em = 0;              // the em in pixels
    bool bold = false;
    std::u16string face;     // the face actually used
    std::shared_ptr<const gdi::RealizedFont> font;
};

// Metrics for a LOGFONT-style request: lf_height < 0 is the character (em)
// height, > 0 the cell height, 0 the default (12 pixels at 96 dpi, scaled
// by dpi / 96); weight 600 and above is bold.
FontMetrics MetricsOfFont(const std::u16string &face, int lf_height, int weight, int dpi);
// The em height of a font of `points` points at `dpi` (rounded).
int EmOfPoints(int points, int dpi);
// The width in pixels of a run of text in that font, as
// GetTextExtentPoint32W measures it.
int TextWidth(const FontMetrics &m, const char16_t *text, size_t n);

// The system font: Tahoma 8 points at the screen's dpi.
FontMetrics SystemFontMetrics();

}  // namespace wince
