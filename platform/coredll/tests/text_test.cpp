// The text engine on real cairo image surfaces: extents, ExtTextOutW's runs
// (alignment, background, clipping) and DrawTextW's layout (DT_CALCRECT,
// ellipses, word breaks, the & prefix, tabs). Pixels are checked where the
// result fixes them; elsewhere where the text was drawn (the box of pixels
// that differ from the background) and what the functions report.

#include <cairo.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "coredll/gdi/font.h"
#include "coredll/gdi/text.h"

using wince::gdi::DrawTextLayout;
using wince::gdi::FontRequest;
using wince::gdi::RealizedFont;
using wince::gdi::TextStyle;

namespace {

// Written as 0xRRGGBB, the form that Canvas::Pixel returns, so it can be compared with a pixel
// directly.
constexpr uint32_t kWhite = 0xFFFFFF;
// A COLORREF keeps red in its low byte, the reverse of what Canvas::Pixel returns: a fill with
// kRed (0x0000FF) reads back as 0xFF0000, and one with kBlue as 0x0000FF.
constexpr DWORD kRed = 0x0000FF;   // COLORREF
constexpr DWORD kBlue = 0xFF0000;  // COLORREF

// A negative height asks for the size of the characters without the internal leading; the line
// height then comes from tmHeight, so the tests read it from the metrics instead of assuming it.
// The caller keeps the pointer for as long as it uses the font through *f.
std::shared_ptr<const RealizedFont> Tahoma(int height = -11, int weight = 400)
{
    FontRequest r;
    r.lfHeight = height;
    r.lfWeight = weight;
    r.lfFaceName = u"Tahoma";
    return wince::gdi::RealizeFont(r, 96);
}

// An RGB24 surface filled with one colour (0xRRGGBB).
class Canvas {
public:
    // Width and height must be at least 1, because the constructor reads pixel (0, 0) back. Taking
    // the background from the surface instead of from fill means Ink() compares like with like.
    Canvas(int w, int h, uint32_t fill = kWhite)
    {
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
        cr_ = cairo_create(surface_);
        // Splits 0xRRGGBB into cairo's 0..1 channels: 0x00FF00 becomes (0, 1, 0).
        cairo_set_source_rgb(cr_, (fill >> 16) / 255.0, ((fill >> 8) & 0xFF) / 255.0, (fill & 0xFF) / 255.0);
        cairo_paint(cr_);
        cairo_surface_flush(surface_);
        background_ = Pixel(0, 0);
    }
    ~Canvas()
    {
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
    }
    cairo_t *cr() { return cr_; }
    int width() const { return cairo_image_surface_get_width(surface_); }
    int height() const { return cairo_image_surface_get_height(surface_); }
    // The flush makes cairo finish pending drawing before the memory is read directly. The stride
    // is in bytes, so it is applied to the byte pointer before the cast to 32-bit pixels. RGB24
    // leaves the top byte of a pixel undefined, hence the mask. Coordinates are not checked and
    // must lie on the surface.
    uint32_t Pixel(int x, int y)
    {
        cairo_surface_flush(surface_);
        auto *row = (uint32_t *)(cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_));
        return row[x] & 0xFFFFFF;
    }
    // The box of pixels that differ from the background, "" when none.
    std::string Ink()
    {
        // The box starts inside out, so the first differing pixel sets all four sides, and r stays
        // -1 when there is none. Right and bottom are exclusive: a single pixel at (3, 4) gives
        // "3,4,4,5".
        int l = width(), t = height(), r = -1, b = -1;
        for (int y = 0; y < height(); ++y)
            for (int x = 0; x < width(); ++x)
                if (Pixel(x, y) != background_) {
                    l = std::min(l, x), t = std::min(t, y), r = std::max(r, x + 1), b = std::max(b, y + 1);
                }
        if (r < 0)
            return "";
        return Box(l, t, r, b);
    }
    static std::string Box(int l, int t, int r, int b)
    {
        return std::to_string(l) + "," + std::to_string(t) + "," + std::to_string(r) + "," + std::to_string(b);
    }
    // The pixels that differ between two canvases of one size.
    std::vector<std::pair<int, int>> Diff(Canvas &o)
    {
        // Pixels are collected row by row, each at most once, so the size of the result is an area
        // in pixels. The loops use this canvas's size; a smaller o would be read outside its
        // memory.
        std::vector<std::pair<int, int>> d;
        for (int y = 0; y < height(); ++y)
            for (int x = 0; x < width(); ++x)
                if (Pixel(x, y) != o.Pixel(x, y))
                    d.emplace_back(x, y);
        return d;
    }

private:
    cairo_surface_t *surface_;
    cairo_t *cr_;
    uint32_t background_;
};

// The expected positions below are built from this width, so the tests compare layout and drawing
// with measuring and do not depend on particular pixel widths of the font.
int Width(const RealizedFont &f, const std::u16string &s) { return wince::gdi::TextExtent(f, s.data(), s.size()).cx; }

// The rectangle is taken by value: whatever DrawTextLayout writes to it stays here, and the caller
// can use the same one for several drawings.
int Draw(Canvas &c, const RealizedFont &f, const std::u16string &s, RECT r, UINT format, TextStyle style = {})
{
    return DrawTextLayout(c.cr(), f, style, s.data(), (int)s.size(), &r, format);
}

}  // namespace

TEST(TextExtentTest, PartialExtentsAndFitFollowTheAdvances)
{
    auto f = Tahoma();
    const std::u16string s = u"Call forwarding";
    std::vector<int> dx(s.size());
    int fit = -1;
    // With a maximum of -1 nothing is fitted, and fit must come back as 0, neither the length of
    // the text nor the -1 it was set to.
    SIZE all = wince::gdi::TextExtentEx(*f, s.data(), s.size(), -1, &fit, dx.data());
    EXPECT_EQ(0, fit);
    EXPECT_EQ(f->metrics().tmHeight, all.cy);
    EXPECT_EQ(all.cx, dx.back());
    // The values in dx are running totals: dx[i] is the width of the first i + 1 characters, which
    // is why the last one equals the whole extent. Measuring each prefix separately has to give
    // the same number.
    for (size_t i = 0; i < s.size(); ++i)
        EXPECT_EQ(Width(*f, s.substr(0, i + 1)), dx[i]) << i;

    // The limits come from dx itself. A width that is exactly reached counts as fitting: dx[0]
    // fits one character and dx[0] - 1 none. One pixel more than dx[3] still fits four, since the
    // space that follows needs more than that. A limit beyond the text gives its full 15
    // characters.
    struct Case {
        int max;
        int fit;
    } cases[] = {{0, 0}, {dx[0] - 1, 0}, {dx[0], 1}, {dx[3], 4}, {dx[3] + 1, 4}, {all.cx, (int)s.size()},
                 {all.cx + 100, (int)s.size()}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.max);
        // The fit has to work without an array for the partial widths too.
        wince::gdi::TextExtentEx(*f, s.data(), s.size(), c.max, &fit, nullptr);
        EXPECT_EQ(c.fit, fit);
    }
    // Empty text has no width but keeps the height of a line.
    EXPECT_EQ(0, wince::gdi::TextExtent(*f, u"", 0).cx);
    EXPECT_EQ(f->metrics().tmHeight, wince::gdi::TextExtent(*f, u"", 0).cy);
}

TEST(DrawTextTest, CalcRectAgreesWithTheExtentOfOneLine)
{
    auto f = Tahoma();
    for (const char16_t *text : {u"OK", u"Forward all calls", u"Wi-Fi  (2)", u"\u2192 next", u"x"}) {
        const std::u16string s = text;
        SCOPED_TRACE(s.size());
        SIZE ext = wince::gdi::TextExtent(*f, s.data(), s.size());
        // The rectangle starts away from the origin and is one pixel in size, so the check shows
        // that left and top are kept while right and bottom are replaced. No cairo context is
        // needed for DT_CALCRECT.
        RECT r = {10, 20, 11, 21};
        EXPECT_EQ(ext.cy, DrawTextLayout(nullptr, *f, {}, s.data(), -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX));
        EXPECT_EQ(Canvas::Box(10, 20, 10 + ext.cx, 20 + ext.cy), Canvas::Box(r.left, r.top, r.right, r.bottom));

        // What is drawn lies inside the calculated rectangle.
        Canvas c(200, 60);
        // r is now the calculated rectangle. DT_NOCLIP matters here: with clipping, ink outside
        // the rectangle would be cut off and the comparisons below could not fail.
        Draw(c, *f, s, r, DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
        std::string ink = c.Ink();
        ASSERT_FALSE(ink.empty());
        int l, t, rr, b;
        sscanf(ink.c_str(), "%d,%d,%d,%d", &l, &t, &rr, &b);
        EXPECT_GE(l, r.left);
        EXPECT_GE(t, r.top);
        EXPECT_LE(rr, r.right + 1);  // antialiasing may touch the last advance's edge
        EXPECT_LE(b, r.bottom);
    }
}

TEST(DrawTextTest, AnEllipsisFitsAndStartsWhereTheTextWasCut)
{
    auto f = Tahoma();
    const std::u16string s = u"Forward to voice mail when busy or unreachable";
    for (UINT ell : {DT_END_ELLIPSIS, DT_WORD_ELLIPSIS}) {
        for (int width : {40, 75, 120, 200}) {
            SCOPED_TRACE(std::to_string(ell) + " in " + std::to_string(width));
            // DT_MODIFYSTRING writes the shortened text to this buffer. The four extra elements
            // leave room for three dots and the terminator even if nothing were cut; s stays as it
            // is for the comparisons.
            std::vector<char16_t> buf(s.size() + 4);
            std::copy(s.begin(), s.end(), buf.begin());
            RECT r = {5, 5, 5 + width, 25};
            TextStyle style;
            ASSERT_EQ(f->metrics().tmHeight, DrawTextLayout(nullptr, *f, style, s.data(), -1, &r,
                                                            DT_SINGLELINE | ell | DT_CALCRECT | DT_MODIFYSTRING,
                                                            buf.data()));
            const std::u16string shown = buf.data();
            ASSERT_GE(shown.size(), 3u);
            // Whatever precedes the last three characters must be an unchanged beginning of s. It
            // may be empty; the size check above keeps the subtraction from wrapping around.
            const std::u16string kept = shown.substr(0, shown.size() - 3);
            EXPECT_EQ(u"...", shown.substr(kept.size()));
            EXPECT_EQ(s.substr(0, kept.size()), kept);
            // The right side comes back as the end of the shortened text, dots included, which can
            // be less than the width asked for.
            EXPECT_LE(r.right - r.left, width);
            EXPECT_EQ(Width(*f, shown), r.right - r.left);
            // One more character of the text would not have fitted.
            EXPECT_GT(Width(*f, s.substr(0, kept.size() + 1) + u"..."), width);

            // Drawn without clipping, the ink stays inside the rectangle.
            Canvas c(260, 30);
            // A new rectangle is needed because DT_CALCRECT has moved the right side of r to the
            // end of the text.
            RECT box = {5, 5, 5 + width, 25};
            Draw(c, *f, s, box, DT_SINGLELINE | ell | DT_NOCLIP);
            int l, t, rr, b;
            // An empty ink string makes sscanf return EOF, not 4, so this also fails when nothing
            // was drawn.
            ASSERT_EQ(4, sscanf(c.Ink().c_str(), "%d,%d,%d,%d", &l, &t, &rr, &b));
            EXPECT_GE(l, 5);
            EXPECT_LE(rr, 5 + width);
        }
    }
}

TEST(DrawTextTest, WordBreakMakesTheLinesExpected)
{
    auto f = Tahoma();
    const int h = f->metrics().tmHeight;
    // Measured without the space after "brown". A line of exactly this width must still hold the
    // three words, so the space at a break does not count.
    const int fox = Width(*f, u"The quick brown");
    // One pixel less than fox moves "brown" down to join "fox", still two lines. At width 1 the 3
    // + 5 + 5 + 3 letters make 16 lines and the spaces none. \r\n is one break, a lone \r or \n is
    // one too, and the empty line in "a\n\nb" takes a line of its own.
    struct Case {
        const char16_t *text;
        int width;
        UINT format;
        // 0 means that no exact number of lines is checked.
        int lines;
    } cases[] = {
        {u"The quick brown fox", 1000, DT_WORDBREAK, 1},
        {u"The quick brown fox", fox, DT_WORDBREAK, 2},
        {u"The quick brown fox", fox - 1, DT_WORDBREAK, 2},
        {u"The quick brown fox", 1, DT_WORDBREAK, 16},  // every letter on a line of its own
        {u"one\r\ntwo\nthree\rfour", 1000, 0, 4},
        {u"one\r\ntwo", 1000, DT_SINGLELINE, 1},
        {u"Supercalifragilistic", 40, DT_WORDBREAK, 0},  // counted below: broken by character
        {u"", 100, DT_WORDBREAK, 0},
        {u"a\n\nb", 100, DT_WORDBREAK, 3},
    };
    for (const Case &c : cases) {
        const std::u16string s = c.text;
        SCOPED_TRACE(std::to_string(s.size()) + " in " + std::to_string(c.width));
        RECT r = {0, 0, c.width, 10};
        // The top is 0, so the returned height and the new bottom must be the same number.
        int height = DrawTextLayout(nullptr, *f, {}, s.data(), -1, &r, c.format | DT_CALCRECT);
        EXPECT_EQ(height, r.bottom);
        if (c.lines) {
            EXPECT_EQ(c.lines * h, height);
        }
        // Width 1 is left out: a letter is wider than that, yet a line takes at least one
        // character, so the text has to stick out.
        if ((c.format & DT_WORDBREAK) && c.width > 1) {
            EXPECT_LE(r.right, c.width);
        }
        // There is no space to break at, so the word is split between characters. Where it splits
        // depends on the glyph widths, so the height is held between two and four lines.
        if (s == u"Supercalifragilistic") {
            EXPECT_GE(height, 2 * h);
            EXPECT_LE(height, 4 * h);
        }
    }
}

TEST(DrawTextTest, ALongParagraphWrapsIntoLinesThatFit)
{
    auto f = Tahoma();
    std::u16string s;
    for (int i = 0; i < 5000; ++i)
        s += u"word ";
    // Four words fit on a line, so 5000 words make 1250 lines. The text ends in a space, which
    // must not widen the last line beyond this width.
    const int line = Width(*f, u"word word word word");
    RECT r = {0, 0, line, 10};
    const int height = DrawTextLayout(nullptr, *f, {}, s.data(), (int)s.size(), &r, DT_WORDBREAK | DT_CALCRECT);
    EXPECT_EQ(1250 * f->metrics().tmHeight, height);
    EXPECT_EQ(line, r.right);
}

TEST(DrawTextTest, ThePrefixUnderlinesItsCharacterAndADoubleAmpersandIsOne)
{
    auto f = Tahoma();
    // Both canvases use the same rectangle and the same visible text, so that a pixel-by-pixel
    // comparison leaves just the effect of the prefix.
    const RECT r = {4, 4, 150, 24};
    Canvas plain(160, 30), prefixed(160, 30);
    Draw(plain, *f, u"Mobile", r, DT_SINGLELINE | DT_NOPREFIX);
    Draw(prefixed, *f, u"Mo&bile", r, DT_SINGLELINE);
    // The only difference is the underline under the b: its advance wide,
    // below the baseline.
    auto diff = plain.Diff(prefixed);
    ASSERT_FALSE(diff.empty());
    // The b starts where "Mo" ends, as the & takes no room. If it did, the letters after it would
    // shift and differ far outside these bounds.
    const int left = r.left + Width(*f, u"Mo"), right = left + Width(*f, u"b");
    // The underline's offset is counted down from the baseline, which lies tmAscent below the top
    // of the cell.
    const int under = r.top + f->metrics().tmAscent + f->underline_offset();
    for (auto [x, y] : diff) {
        EXPECT_GE(x, left);
        EXPECT_LT(x, right);
        EXPECT_GE(y, under);
        EXPECT_LT(y, under + f->underline_thickness());
    }
    // All the differing pixels lie in the rectangle and none is listed twice, so a count equal to
    // its area means it is filled without gaps: 6 wide and 1 thick would need exactly 6.
    EXPECT_EQ(size_t(right - left) * f->underline_thickness(), diff.size());

    Canvas one(160, 30), two(160, 30);
    // DT_NOPREFIX keeps the single & as a character here; without it the & would be taken as a
    // prefix.
    Draw(one, *f, u"Calls & SMS", r, DT_SINGLELINE | DT_NOPREFIX);
    Draw(two, *f, u"Calls && SMS", r, DT_SINGLELINE);
    EXPECT_TRUE(one.Diff(two).empty());
    // A copy, because DT_CALCRECT rewrites the rectangle. The measured width must also count && as
    // one character, or it would disagree with what is drawn.
    RECT calc = r;
    DrawTextLayout(nullptr, *f, {}, u"Calls && SMS", -1, &calc, DT_SINGLELINE | DT_CALCRECT);
    EXPECT_EQ(Width(*f, u"Calls & SMS"), calc.right - calc.left);
}

TEST(DrawTextTest, AGlyphTahomaLacksIsDrawnFromTheFallback)
{
    auto f = Tahoma(-16);
    const std::u16string arrow = u"\u2192";
    // Measuring and drawing are checked separately: a width alone would not show that anything was
    // painted.
    EXPECT_GT(Width(*f, arrow), 0);
    Canvas c(40, 30);
    Draw(c, *f, arrow, RECT{2, 2, 38, 28}, DT_SINGLELINE);
    EXPECT_NE("", c.Ink());
}

TEST(DrawTextTest, TabsExpandToEightAverageCharacters)
{
    auto f = Tahoma();
    // "ab" is narrower than the first stop, so the tab moves c to exactly this position and the
    // text ends one c later.
    const int stop = 8 * f->metrics().tmAveCharWidth;
    RECT r = {0, 0, 1000, 20};
    DrawTextLayout(nullptr, *f, {}, u"ab\tc", -1, &r, DT_SINGLELINE | DT_EXPANDTABS | DT_CALCRECT);
    EXPECT_EQ(stop + Width(*f, u"c"), r.right);
    // The first call has shrunk the rectangle to its text, so it is set again. Without
    // DT_EXPANDTABS the tab is measured like any other character.
    r = {0, 0, 1000, 20};
    DrawTextLayout(nullptr, *f, {}, u"ab\tc", -1, &r, DT_SINGLELINE | DT_CALCRECT);
    EXPECT_EQ(Width(*f, u"ab\tc"), r.right);
}

TEST(DrawTextTest, AlignmentPlacesTheTextsCell)
{
    // With an opaque background the cell is filled: its box is where the
    // text was placed.
    auto f = Tahoma();
    // "Line 1": no glyph of it reaches past its advance.
    const int w = Width(*f, u"Line 1"), h = f->metrics().tmHeight;
    // 100 wide and 50 high, the numbers used in the table. With w = 31, centring starts at 10 + 69
    // / 2 = 44, the half pixel dropped.
    const RECT r = {10, 10, 110, 60};
    struct Case {
        UINT format;
        int left, top;
        // The result is the distance from the rectangle's top to the text's bottom, not the text's
        // height: with h = 13, DT_VCENTER gives 18 + 13 = 31, and DT_BOTTOM the full 50.
        int result;
    } cases[] = {
        {DT_SINGLELINE, 10, 10, h},
        {DT_SINGLELINE | DT_CENTER, 10 + (100 - w) / 2, 10, h},
        {DT_SINGLELINE | DT_RIGHT, 110 - w, 10, h},
        {DT_SINGLELINE | DT_VCENTER, 10, 10 + (50 - h) / 2, (50 - h) / 2 + h},
        {DT_SINGLELINE | DT_BOTTOM | DT_RIGHT, 110 - w, 60 - h, 50},
        {DT_VCENTER, 10, 10, h},  // VCENTER and BOTTOM need DT_SINGLELINE
        {DT_BOTTOM, 10, 10, h},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        Canvas canvas(120, 70);
        TextStyle style;
        style.opaque = true;
        style.back_color = kBlue;
        EXPECT_EQ(c.result, Draw(canvas, *f, u"Line 1", r, c.format, style));
        EXPECT_EQ(Canvas::Box(c.left, c.top, c.left + w, c.top + h), canvas.Ink());
    }
}

TEST(DrawTextTest, TextIsClippedToTheRectangleUnlessNoClip)
{
    auto f = Tahoma();
    const RECT r = {10, 10, 30, 30};
    Canvas clipped(200, 40), free(200, 40);
    Draw(clipped, *f, u"Unconditional", r, DT_SINGLELINE);
    Draw(free, *f, u"Unconditional", r, DT_SINGLELINE | DT_NOCLIP);
    int l, t, rr, b;
    ASSERT_EQ(4, sscanf(clipped.Ink().c_str(), "%d,%d,%d,%d", &l, &t, &rr, &b));
    EXPECT_LE(rr, 30);
    // This second half gives the first its meaning: the text really is wider than the 20 pixels of
    // the rectangle, so its right part must have been clipped before.
    ASSERT_EQ(4, sscanf(free.Ink().c_str(), "%d,%d,%d,%d", &l, &t, &rr, &b));
    EXPECT_GT(rr, 30);
}

TEST(DrawTextTest, BadArgumentsAreRefused)
{
    auto f = Tahoma();
    Canvas c(20, 20);
    RECT r = {0, 0, 20, 20};
    // Cleared first, so that the code read below can only come from the refused call.
    SetLastError(0);
    EXPECT_EQ(0, DrawTextLayout(c.cr(), *f, {}, nullptr, 3, &r, 0));
    EXPECT_EQ((DWORD)ERROR_INVALID_PARAMETER, GetLastError());
    EXPECT_EQ(0, DrawTextLayout(c.cr(), *f, {}, u"x", 1, nullptr, 0));
    // A null context is accepted for measuring, but not here, where DT_CALCRECT is absent.
    EXPECT_EQ(0, DrawTextLayout(nullptr, *f, {}, u"x", 1, &r, 0));
    EXPECT_FALSE(wince::gdi::TextOutRun(nullptr, *f, {}, 0, 0, 0, nullptr, u"x", 1, nullptr, nullptr));
    EXPECT_FALSE(wince::gdi::TextOutRun(c.cr(), *f, {}, 0, 0, 0, nullptr, nullptr, 1, nullptr, nullptr));
    // An inverted rectangle draws nothing and measures from its left.
    RECT inverted = {20, 20, 0, 0};
    EXPECT_EQ(f->metrics().tmHeight, DrawTextLayout(c.cr(), *f, {}, u"x", -1, &inverted, DT_SINGLELINE));
    // The refused calls above were given this canvas too, so it also shows that they left no
    // pixels behind.
    EXPECT_EQ("", c.Ink());
}

TEST(TextOutTest, AlignmentPlacesTheRunAndMovesTheCurrentPosition)
{
    auto f = Tahoma();
    const int w = Width(*f, u"Line 1"), h = f->metrics().tmHeight, a = f->metrics().tmAscent;
    struct Case {
        UINT align;
        int left, top;
        // The position moves only with TA_UPDATECP: to the run's right end for left alignment, to
        // its left end for right alignment, and not at all for centred text.
        int cp_x;
    } cases[] = {
        {TA_LEFT | TA_TOP, 60, 30, 60},
        {TA_RIGHT | TA_TOP, 60 - w, 30, 60},
        {TA_CENTER | TA_TOP, 60 - w / 2, 30, 60},
        {TA_LEFT | TA_BASELINE, 60, 30 - a, 60},
        {TA_LEFT | TA_BOTTOM, 60, 30 - h, 60},
        {TA_CENTER | TA_BOTTOM, 60 - w / 2, 30 - h, 60},
        {TA_LEFT | TA_UPDATECP, 60, 30, 60 + w},
        {TA_RIGHT | TA_UPDATECP, 60 - w, 30, 60 - w},
        {TA_CENTER | TA_UPDATECP, 60 - w / 2, 30, 60},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.align);
        Canvas canvas(140, 60);
        TextStyle style;
        style.opaque = true;
        style.back_color = kRed;
        style.align = c.align;
        // The current position equals the x and y passed to the call, so the expected place is the
        // same whether or not TA_UPDATECP is set.
        POINT cp = {60, 30};
        ASSERT_TRUE(wince::gdi::TextOutRun(canvas.cr(), *f, style, 60, 30, 0, nullptr, u"Line 1", 6, nullptr, &cp));
        EXPECT_EQ(Canvas::Box(c.left, c.top, c.left + w, c.top + h), canvas.Ink());
        EXPECT_EQ(c.cp_x, cp.x);
    }
}

TEST(TextOutTest, OpaqueAndTransparentBackgrounds)
{
    auto f = Tahoma();
    const int w = Width(*f, u"Hold"), h = f->metrics().tmHeight;
    for (bool opaque : {true, false}) {
        SCOPED_TRACE(opaque);
        Canvas c(60, 30, 0x00FF00);  // green
        TextStyle style;
        style.opaque = opaque;
        // The colour is set in both rounds; the opaque flag alone decides whether it is painted.
        style.back_color = kRed;
        ASSERT_TRUE(wince::gdi::TextOutRun(c.cr(), *f, style, 5, 5, 0, nullptr, u"Hold", 4, nullptr, nullptr));
        // The cell's top left corner is above the glyphs (internal leading).
        EXPECT_EQ(opaque ? 0xFF0000u : 0x00FF00u, c.Pixel(5, 5));
        // The last pixel inside the cell. "Hold" has nothing below the baseline, so this corner
        // shows background and no glyph.
        EXPECT_EQ(opaque ? 0xFF0000u : 0x00FF00u, c.Pixel(5 + w - 1, 5 + h - 1));
        EXPECT_EQ(0x00FF00u, c.Pixel(5 + w, 5));  // outside the cell
    }
}

TEST(TextOutTest, OpaqueRectangleAndClipping)
{
    auto f = Tahoma();
    Canvas c(120, 40);
    TextStyle style;
    style.back_color = kBlue;
    // The text starts inside the rectangle and runs past its right side. Ink that matches the
    // rectangle exactly therefore shows two things: ETO_OPAQUE filled all of it, and ETO_CLIPPED
    // let nothing out.
    const RECT rc = {10, 10, 30, 25};
    ASSERT_TRUE(wince::gdi::TextOutRun(c.cr(), *f, style, 12, 12, ETO_OPAQUE | ETO_CLIPPED, &rc, u"Voicemail", 9,
                                       nullptr, nullptr));
    EXPECT_EQ("10,10,30,25", c.Ink());
    EXPECT_EQ(0x0000FFu, c.Pixel(10, 10));  // the background colour, 0xRRGGBB on the surface
    EXPECT_EQ(0x0000FFu, c.Pixel(29, 24));
}

TEST(TextOutTest, UnderlineAndStrikeOutSpanTheRun)
{
    FontRequest r;
    r.lfHeight = -16;
    r.lfUnderline = 1;
    r.lfStrikeOut = 1;
    auto f = wince::gdi::RealizeFont(r, 96);
    const int w = Width(*f, u"ab");
    Canvas c(80, 40);
    ASSERT_TRUE(wince::gdi::TextOutRun(c.cr(), *f, {}, 10, 5, 0, nullptr, u"ab", 2, nullptr, nullptr));
    const int base = 5 + f->metrics().tmAscent;
    // Each column must be fully black at both heights, so the lines run unbroken under and through
    // the letters and the gap between them.
    for (int x = 10; x < 10 + w; ++x) {
        EXPECT_EQ(0u, c.Pixel(x, base + f->underline_offset())) << x;
        EXPECT_EQ(0u, c.Pixel(x, base + f->strikeout_offset())) << x;
    }
    // The first column after the run's advance stays white: the line ends with the run.
    EXPECT_EQ(kWhite, c.Pixel(10 + w, base + f->underline_offset()));
}

TEST(TextOutTest, GivenAdvancesReplaceTheFonts)
{
    auto f = Tahoma();
    Canvas c(120, 30);
    TextStyle style;
    style.opaque = true;
    style.back_color = kRed;
    // One advance per character, unlike the running totals that TextExtentEx returns: 4 * 10 makes
    // a cell 40 wide, from 5 to 45, whatever the width of an i.
    const INT dx[] = {10, 10, 10, 10};
    ASSERT_TRUE(wince::gdi::TextOutRun(c.cr(), *f, style, 5, 5, 0, nullptr, u"iiii", 4, dx, nullptr));
    EXPECT_EQ(Canvas::Box(5, 5, 45, 5 + f->metrics().tmHeight), c.Ink());
}

TEST(TextOutTest, ItalicIsSlantedWithTheSameAdvances)
{
    FontRequest r;
    r.lfHeight = -24;
    auto upright = wince::gdi::RealizeFont(r, 96);
    r.lfItalic = 1;
    auto italic = wince::gdi::RealizeFont(r, 96);
    // The slant must not change the layout, so text measured in one style takes the same room in
    // the other.
    EXPECT_EQ(Width(*upright, u"Il"), Width(*italic, u"Il"));
    Canvas a(80, 40), b(80, 40);
    wince::gdi::TextOutRun(a.cr(), *upright, {}, 10, 5, 0, nullptr, u"I", 1, nullptr, nullptr);
    wince::gdi::TextOutRun(b.cr(), *italic, {}, 10, 5, 0, nullptr, u"I", 1, nullptr, nullptr);
    // The top of the slanted stroke leans right of the upright one's.
    auto first_ink = [](Canvas &c, int y) {
        // Finds the leftmost inked column of a row, or -1 for a blank row.
        for (int x = 0; x < c.width(); ++x)
            if (c.Pixel(x, y) != kWhite)
                return x;
        return -1;
    };
    // The two rows lie a little inside the top and the baseline of the letter, far enough apart
    // for the slant to show.
    const int top = 5 + upright->metrics().tmInternalLeading + 3;
    const int bottom = 5 + upright->metrics().tmAscent - 2;
    EXPECT_GT(first_ink(b, top), first_ink(a, top));
    // Compares the italic with itself: a stroke merely shifted to the right would pass the line
    // above but fail here.
    EXPECT_GT(first_ink(b, top), first_ink(b, bottom));
}

TEST(TextOutTest, ClearTypeRendersColourFringesOnRgb24)
{
    FontRequest r;
    r.lfHeight = -16;
    r.lfQuality = 5;
    auto f = wince::gdi::RealizeFont(r, 96);
    Canvas c(80, 30);
    ASSERT_TRUE(wince::gdi::TextOutRun(c.cr(), *f, {}, 4, 4, 0, nullptr, u"Move", 4, nullptr, nullptr));
    bool fringe = false;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 80; ++x) {
            uint32_t p = c.Pixel(x, y);
            // Black text with grey antialiasing has equal channels, as in 0x808080. Red and green
            // that differ, as in 0x40A0FF, mean that the channels were covered separately. One
            // such pixel is enough.
            if ((p >> 16) != ((p >> 8) & 0xFF))
                fringe = true;
        }
    EXPECT_TRUE(fringe);
}
