// Realized fonts: metrics from the font files as GDI computes them, every
// face name on Tahoma, the fallback face for what Tahoma lacks, the cache,
// the antialiasing of lfQuality and what happens without the font files.

#include <cairo.h>
#include <gtest/gtest.h>

#include <climits>
#include <thread>
#include <vector>

#include "coredll/gdi/font.h"
#include "coredll/gdi/text.h"

using wince::gdi::FontLibrary;
using wince::gdi::FontPaths;
using wince::gdi::FontRequest;
using wince::gdi::RealizeFont;

namespace {

// Fields not set here keep the defaults of FontRequest; tests that need lfUnderline or lfQuality
// change them on the returned request.
FontRequest Req(int height, int weight = 400, const char16_t *face = u"Tahoma")
{
    FontRequest r;
    r.lfHeight = height;
    r.lfWeight = weight;
    r.lfFaceName = face;
    return r;
}

int Width(const wince::gdi::RealizedFont &f, const std::u16string &s)
{
    return wince::gdi::TextExtent(f, s.data(), s.size()).cx;
}

}  // namespace

// The expected numbers come from rounding ascent and descent to whole pixels separately. For an em
// of 13, 13 * 2049 / 2048 rounds to 13 and 13 * 423 / 2048 = 2.69 rounds to 3, so the height is 16
// and the internal leading is 16 - 13 = 3. A positive height is turned back into an em first: 25 *
// 2048 / (2049 + 423) = 20.7, an em of 21.
TEST(FontTest, MetricsComeFromTahomasWinAscentAndDescent)
{
    // Tahoma: 2048 units per em, usWinAscent 2049, usWinDescent 423.
    struct Case {
        int height, dpi;
        int em, tm_height, ascent, descent, internal;
    } cases[] = {
        {-11, 96, 11, 13, 11, 2, 2},   // 8 points at 96 dpi
        {-13, 96, 13, 16, 13, 3, 3},   // 10 points
        {-21, 192, 21, 25, 21, 4, 4},  // 8 points at 192 dpi
        {0, 96, 12, 14, 12, 2, 2},     // the default: 12 pixels at 96 dpi
        {0, 192, 24, 29, 24, 5, 5},
        {25, 96, 21, 25, 21, 4, 4},  // a positive height is the cell
        {13, 96, 11, 13, 11, 2, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.height) + " at " + std::to_string(c.dpi));
        auto f = RealizeFont(Req(c.height), c.dpi);
        const TEXTMETRICW &tm = f->metrics();
        EXPECT_EQ(c.em, f->em());
        EXPECT_EQ(c.tm_height, tm.tmHeight);
        EXPECT_EQ(c.ascent, tm.tmAscent);
        EXPECT_EQ(c.descent, tm.tmDescent);
        EXPECT_EQ(c.internal, tm.tmInternalLeading);
        EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
        EXPECT_GE(tm.tmExternalLeading, 0);
        EXPECT_EQ(400, tm.tmWeight);
        // The bits are FF_SWISS (0x20), TMPF_TRUETYPE (4), TMPF_VECTOR (2) and TMPF_FIXED_PITCH
        // (1). Against its name, the last one is set when the pitch is variable.
        EXPECT_EQ(0x27, tm.tmPitchAndFamily);  // variable pitch TrueType, Swiss
        EXPECT_EQ(0, tm.tmCharSet);
        EXPECT_EQ(c.dpi, tm.tmDigitizedAspectY);
    }
}

TEST(FontTest, NegativeHeightIsTheEmPositiveTheCell)
{
    for (int h : {11, 16, 20, 32, 48}) {
        SCOPED_TRACE(h);
        auto em = RealizeFont(Req(-h), 96);
        auto cell = RealizeFont(Req(h), 96);
        EXPECT_EQ(h, em->em());
        EXPECT_GT(em->metrics().tmHeight, h);
        // The cell must match the request exactly, even where rounding the parts would miss it.
        // For 20, an em of 16 gives 16 + 3 = 19 and an em of 17 gives 17 + 4 = 21.
        EXPECT_EQ(h, cell->metrics().tmHeight);
        EXPECT_LT(cell->em(), h);
        EXPECT_LT(Width(*cell, u"Message"), Width(*em, u"Message"));
    }
}

TEST(FontTest, AverageAndWidestCharacterAreTheFilesScaled)
{
    // xAvgCharWidth and advanceWidthMax of the file, scaled to the em.
    // Tahoma's file: xAvgCharWidth 1226, advanceWidthMax 2849 (bold 1412,
    // 3432), 2048 units per em.
    auto f = RealizeFont(Req(-11), 96);
    // 1226 * 11 / 2048 = 6.6 rounds to 7, and 2849 * 11 / 2048 = 15.3 rounds to 15.
    EXPECT_EQ(7, f->metrics().tmAveCharWidth);
    EXPECT_EQ(15, f->metrics().tmMaxCharWidth);
    EXPECT_GE(f->metrics().tmMaxCharWidth, Width(*f, u"W"));
    auto bold = RealizeFont(Req(-21, 700), 192);
    // With the bold file's numbers, 1412 * 21 / 2048 = 14.5 (14.48) rounds to 14 and 3432 * 21 /
    // 2048 = 35.2 rounds to 35. The regular file would give 13 and 29.
    EXPECT_EQ(14, bold->metrics().tmAveCharWidth);
    EXPECT_EQ(35, bold->metrics().tmMaxCharWidth);
    // Advances are whole pixels, hinted at the size, and additive.
    EXPECT_EQ(Width(*f, u"Wi") , Width(*f, u"W") + Width(*f, u"i"));
}

TEST(FontTest, BoldTakesTheBoldFileAndIsWider)
{
    struct Case {
        int weight;
        // The weight of the file that was chosen, not the weight asked for: the switch to bold
        // lies above 500 and at or below 600. It also selects which width check runs below.
        int tm_weight;
    } cases[] = {{100, 400}, {400, 400}, {500, 400}, {600, 700}, {700, 700}, {900, 700}};
    const std::u16string text = u"Forward calls when busy";
    const int regular = Width(*RealizeFont(Req(-11, 400), 96), text);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.weight);
        auto f = RealizeFont(Req(-11, c.weight), 96);
        EXPECT_EQ(c.tm_weight, f->metrics().tmWeight);
        if (c.tm_weight == 700)
            EXPECT_GT(Width(*f, text), regular);
        else
            EXPECT_EQ(regular, Width(*f, text));
    }
}

TEST(FontTest, EveryFaceNameIsDrawnInTahomaAndKeepsItsName)
{
    auto tahoma = RealizeFont(Req(-13), 96);
    const std::u16string text = u"The quick brown fox 0123456789";
    for (const char16_t *face : {u"System", u"Courier New", u"tahoma", u"Helvetica Neue LTd Pro 55 Roman", u"", u"MS Sans Serif"}) {
        // The trace shows the length of the name, not its text. A 0 is the empty name, while a 6
        // can be either System or tahoma.
        SCOPED_TRACE(testing::PrintToString(std::u16string(face).size()));
        auto f = RealizeFont(Req(-13, 400, face), 96);
        EXPECT_EQ(std::u16string(face), f->request().lfFaceName);
        EXPECT_EQ(tahoma->metrics().tmHeight, f->metrics().tmHeight);
        EXPECT_EQ(tahoma->metrics().tmAveCharWidth, f->metrics().tmAveCharWidth);
        EXPECT_EQ(Width(*tahoma, text), Width(*f, text));
    }
}

TEST(FontTest, GlyphsTahomaLacksComeFromTheFallbackFace)
{
    auto f = RealizeFont(Req(-11), 96);
    // Glyph::face is a position among the faces the font has loaded, not a fixed identity. Here 0
    // is Tahoma and 1 the fallback, but without Tahoma the fallback itself becomes 0, as a later
    // test checks.
    EXPECT_EQ(0, f->GlyphOf(U'A').face);
    for (char32_t c : {U'\u2192', U'\u2713', U'\u263A'}) {
        SCOPED_TRACE((unsigned)c);
        wince::gdi::Glyph g = f->GlyphOf(c);
        EXPECT_EQ(1, g.face);
        EXPECT_NE(0u, g.index);
        EXPECT_GT(g.advance, 0);
    }
    // A code point outside the BMP, as a surrogate pair, measures once.
    const char16_t pair[] = {0xD83D, 0xDE00};  // U+1F600, which DejaVu Sans lacks too
    int dx[2];
    SIZE s = wince::gdi::TextExtentEx(*f, pair, 2, -1, nullptr, dx);
    // The entries of dx are running totals. The low surrogate adds nothing to the total after the
    // high one, so equal entries show that the pair was measured as one character.
    EXPECT_EQ(dx[0], dx[1]);
    EXPECT_EQ(s.cx, dx[1]);
    EXPECT_GT(s.cx, 0);
}

TEST(FontTest, TheSameRequestIsTheSameFont)
{
    // Holding this pointer keeps the font alive through the comparisons below. If it were
    // released, a new font could land at the same address and the checks for different fonts would
    // mean nothing.
    auto a = RealizeFont(Req(-11), 96);
    EXPECT_EQ(a.get(), RealizeFont(Req(-11), 96).get());
    EXPECT_NE(a.get(), RealizeFont(Req(-11), 192).get());
    FontRequest u = Req(-11);
    u.lfUnderline = 1;
    EXPECT_NE(a.get(), RealizeFont(u, 96).get());
}

TEST(FontTest, FontsAreRealizedAndMeasuredFromManyThreads)
{
    std::vector<std::thread> threads;
    std::vector<int> widths(8);
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop goes on changing it. widths has its full size
        // before the first thread starts, so each thread writes its own element and no lock is
        // needed.
        threads.emplace_back([t, &widths] {
            int w = 0;
            for (int i = 0; i < 50; ++i) {
                // Heights run from -9 to -15 and repeat, so threads ask for new and already
                // realized fonts at the same time. Odd threads use the bold weight, even ones the
                // regular.
                auto f = RealizeFont(Req(-(9 + i % 7), (t % 2) ? 700 : 400), 96);
                for (char32_t c = 0x20; c < 0x300; ++c)
                    w += f->GlyphOf(c).advance;
            }
            widths[t] = w;
        });
    }
    for (auto &t : threads)
        t.join();
    // Threads 0 and 1 give the regular and bold sums, and the rest must match the one of their own
    // parity. A glyph measured wrongly under contention would show up as a different sum.
    for (int t = 2; t < 8; ++t)
        EXPECT_EQ(widths[t % 2], widths[t]);
}

TEST(FontTest, QualityChoosesCairosAntialiasing)
{
    struct Case {
        BYTE quality;
        cairo_antialias_t antialias;
    } cases[] = {
        {0, CAIRO_ANTIALIAS_GRAY},     {1, CAIRO_ANTIALIAS_GRAY}, {2, CAIRO_ANTIALIAS_GRAY},
        {3, CAIRO_ANTIALIAS_NONE},     {4, CAIRO_ANTIALIAS_GRAY}, {5, CAIRO_ANTIALIAS_SUBPIXEL},
        {200, CAIRO_ANTIALIAS_GRAY},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((int)c.quality);
        FontRequest r = Req(-11);
        r.lfQuality = c.quality;
        auto f = RealizeFont(r, 96);
        cairo_font_options_t *o = cairo_font_options_create();
        // Cairo copies the font's options into an object the caller owns, which is why one is
        // created and destroyed in each pass.
        cairo_scaled_font_get_font_options(f->ScaledFont(0), o);
        EXPECT_EQ(c.antialias, cairo_font_options_get_antialias(o));
        cairo_font_options_destroy(o);
    }
}

TEST(FontTest, AbsurdHeightsAreClampedNotFatal)
{
    // INT_MIN has no positive counterpart in an int, so a plain negation to get the em would
    // overflow. INT_MIN + 1 is the lowest value that can be negated.
    for (int h : {INT_MIN, INT_MIN + 1, -100000, 100000, INT_MAX}) {
        SCOPED_TRACE(h);
        auto f = RealizeFont(Req(h), 96);
        EXPECT_GE(f->em(), 1);
        EXPECT_LE(f->em(), 1024);
        EXPECT_GT(f->metrics().tmHeight, 0);
        EXPECT_GT(Width(*f, u"x"), 0);
    }
}

TEST(FontTest, WithoutTahomaTheFallbackFaceServesAlone)
{
    FontPaths paths;
    paths.regular = "/nonexistent/tahoma.ttf";
    paths.bold = "/nonexistent/tahomabd.ttf";
    // A separate library with its own paths leaves the one behind RealizeFont alone. The fallback
    // path keeps its default, so this test needs that font to be installed.
    FontLibrary lib(paths);
    auto f = lib.Realize(Req(-11), 96);
    EXPECT_FALSE(lib.HasTahoma());
    EXPECT_TRUE(f->drawable());
    EXPECT_EQ(0, f->GlyphOf(U'A').face);
    EXPECT_GT(f->GlyphOf(U'A').advance, 0);
}

TEST(FontTest, WithoutAnyFontFileTextIsMeasuredButNotDrawn)
{
    FontPaths paths;
    paths.regular = paths.bold = paths.fallback = "/nonexistent/none.ttf";
    paths.fallback_bold = "/usr/share/wine/fonts/not-a-font.txt";
    FontLibrary lib(paths);
    auto f = lib.Realize(Req(-11), 96);
    EXPECT_FALSE(f->drawable());
    EXPECT_EQ(13, f->metrics().tmHeight);  // Tahoma's proportions
    // Half of 11 is 5.5, rounded up to 6.
    EXPECT_EQ(6, f->GlyphOf(U'W').advance);  // half the em

    cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 64, 32);
    cairo_t *cr = cairo_create(s);
    wince::gdi::TextStyle style;
    SetLastError(0);
    EXPECT_FALSE(wince::gdi::TextOutRun(cr, *f, style, 0, 0, 0, nullptr, u"Hi", 2, nullptr, nullptr));
    EXPECT_EQ((DWORD)ERROR_FILE_NOT_FOUND, GetLastError());
    RECT r = {0, 0, 64, 32};
    EXPECT_EQ(0, wince::gdi::DrawTextLayout(cr, *f, style, u"Hi", -1, &r, DT_SINGLELINE));
    // With DT_CALCRECT nothing is drawn, so a null cairo context is accepted and a font without
    // files still measures. The rectangle's right edge shrinks from 64 to two characters of 6
    // pixels, 12.
    EXPECT_EQ(13, wince::gdi::DrawTextLayout(nullptr, *f, style, u"Hi", -1, &r, DT_SINGLELINE | DT_CALCRECT));
    EXPECT_EQ(12, r.right);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}
