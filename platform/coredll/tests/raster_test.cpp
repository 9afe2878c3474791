// GDI's pixels where the result fixes them: FillRect's exact rectangle,
// LineTo's ends in each octant, Rectangle's outline, clipping at a child and
// at a sibling above, bitmaps blitted 1:1 for each depth, stretching, focus
// rectangles, and drawing through cairo on a converted surface.

#include <windows.h>

#include <cstdlib>
#include <vector>

#include "coredll/gdi/dc.h"
#include "coredll/gdi/surface.h"
#include "gdi_fixture.h"
#include "testing/testsupport.h"

namespace {

const COLORREF kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0), kRed = RGB(255, 0, 0);

// The pixels of a DIB DC that are not the background, as a set of points.
std::vector<POINT> Painted(const DibDc &d, int w, int h, COLORREF background)
{
    std::vector<POINT> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (d.At(x, y) != background)
                out.push_back(POINT{x, y});
    return out;
}

// Smallest rectangle around the points, with right and bottom exclusive: (2,3) and (4,3) give {2,
// 3, 5, 4}. It starts inside out so that the first point sets all four sides; an empty list
// returns that inverted rectangle, not {0, 0, 0, 0}.
RECT BoundsOf(const std::vector<POINT> &pts)
{
    RECT r = {1 << 20, 1 << 20, -(1 << 20), -(1 << 20)};
    for (const POINT &p : pts) {
        r.left = std::min(r.left, p.x);
        r.top = std::min(r.top, p.y);
        r.right = std::max(r.right, p.x + 1);
        r.bottom = std::max(r.bottom, p.y + 1);
    }
    return r;
}

class RasterTest : public testing_support::FreshImageTest {};

TEST_F(RasterTest, FillRectCoversExactlyItsRectangleRightAndBottomExclusive)
{
    struct Case {
        const char *what;
        RECT rc;
        POINT viewport;
        RECT want;  // empty: nothing drawn
    } cases[] = {
        {"plain", {3, 4, 9, 7}, {0, 0}, {3, 4, 9, 7}},
        {"one pixel", {5, 5, 6, 6}, {0, 0}, {5, 5, 6, 6}},
        {"empty", {5, 5, 5, 9}, {0, 0}, {0, 0, 0, 0}},
        {"inverted", {9, 9, 4, 4}, {0, 0}, {0, 0, 0, 0}},
        {"past the edges", {-5, -5, 40, 3}, {0, 0}, {0, 0, 20, 3}},
        {"moved by the viewport", {0, 0, 2, 2}, {10, 12}, {10, 12, 12, 14}},
    };
    for (const Case &c : cases) {
        DibDc d(20, 20);
        d.Clear(kWhite);
        // The rectangle is in logical coordinates, so {0, 0, 2, 2} with the origin at (10,12)
        // lands on {10, 12, 12, 14}.
        SetViewportOrgEx(d.dc(), c.viewport.x, c.viewport.y, nullptr);
        HBRUSH b = CreateSolidBrush(kRed);
        EXPECT_TRUE(FillRect(d.dc(), &c.rc, b)) << c.what;
        DeleteObject(b);
        // The origin goes back to zero so that it cannot shift the pixels when they are read.
        SetViewportOrgEx(d.dc(), 0, 0, nullptr);
        std::vector<POINT> got = Painted(d, 20, 20, kWhite);
        // A right edge of 0 marks the rows that draw nothing; a row that does draw must therefore
        // have a larger one.
        if (c.want.right == 0) {
            EXPECT_TRUE(got.empty()) << c.what;
            continue;
        }
        RECT b2 = BoundsOf(got);
        EXPECT_TRUE(EqualRect(&b2, &c.want)) << c.what << ": " << b2.left << "," << b2.top << "," << b2.right << ","
                                             << b2.bottom;
        // Matching bounds alone would accept a shape with holes. Matching the area as well proves
        // a solid fill: {3, 4, 9, 7} needs 6 * 3 = 18 pixels.
        EXPECT_EQ((size_t)((c.want.right - c.want.left) * (c.want.bottom - c.want.top)), got.size()) << c.what;
        EXPECT_EQ(kRed, d.At(c.want.left, c.want.top)) << c.what;
    }
}

TEST_F(RasterTest, LineToDrawsFromItsStartAndLeavesOutItsLastPointInEachOctant)
{
    const POINT from = {20, 20};
    const POINT ends[] = {
        {35, 24}, {24, 35}, {16, 35}, {5, 24}, {5, 16}, {16, 5}, {24, 5}, {35, 16},  // the eight octants
        {35, 20}, {20, 35}, {5, 20}, {20, 5},                                        // the axes
        {35, 35}, {5, 5}, {35, 5}, {5, 35},                                          // the diagonals
        {21, 20},                                                                    // one pixel long
    };
    for (const POINT &e : ends) {
        DibDc d(41, 41);
        d.Clear(kWhite);
        MoveToEx(d.dc(), from.x, from.y, nullptr);
        EXPECT_TRUE(LineTo(d.dc(), e.x, e.y));
        const std::string what = std::to_string(e.x) + "," + std::to_string(e.y);
        EXPECT_EQ(kBlack, d.At(from.x, from.y)) << what;
        EXPECT_EQ(kWhite, d.At(e.x, e.y)) << what;
        std::vector<POINT> got = Painted(d, 41, 41, kWhite);
        // A line has one pixel per step along its longer axis, and the end point is not counted.
        // To (35,24) the steps are 15 across and 4 down, so 15 pixels, at x = 20 to 34.
        const int n = std::max(std::abs(e.x - from.x), std::abs(e.y - from.y));
        EXPECT_EQ((size_t)n, got.size()) << what;
        // Every pixel lies within half a pixel of the ideal line along the minor axis.
        const double dx = e.x - from.x, dy = e.y - from.y;
        for (const POINT &p : got) {
            // The longer axis is the divisor, and since no end equals the start it is never zero.
            // For (35,24) at x = 28 the ideal y is 20 + 8 * 4 / 15 = 22.13, so row 22 passes and
            // row 23, off by 0.87, fails.
            double off = std::abs(dx) >= std::abs(dy) ? std::abs(from.y + (p.x - from.x) * dy / dx - p.y)
                                                        : std::abs(from.x + (p.y - from.y) * dx / dy - p.x);
            EXPECT_LE(off, 0.5 + 1e-9) << what << " at " << p.x << "," << p.y;
        }
        POINT pos;
        GetCurrentPositionEx(d.dc(), &pos);
        // The position moves to the end point although that pixel was left unpainted, so a
        // following LineTo would start by painting it.
        EXPECT_EQ(e.x, pos.x) << what;
        EXPECT_EQ(e.y, pos.y) << what;
    }
}

TEST_F(RasterTest, RectangleFramesInsideItsRectangleAndFillsWithTheBrush)
{
    // Rectangle is called with {2, 3, 10, 9}. The black pen takes the outermost ring of that area
    // and leaves {3, 4, 9, 8} to the brush; with the null pen there is no ring, and the fill stops
    // one pixel earlier at the right and bottom.
    struct Case {
        const char *what;
        int pen;  // stock pen
        RECT frame;  // painted pen pixels' bounds (empty: none)
        RECT fill;   // the brush's pixels
    } cases[] = {
        {"black pen", BLACK_PEN, {2, 3, 10, 9}, {3, 4, 9, 8}},
        {"null pen: a pixel smaller", NULL_PEN, {0, 0, 0, 0}, {2, 3, 9, 8}},
    };
    for (const Case &c : cases) {
        DibDc d(16, 16);
        d.Clear(kWhite);
        HBRUSH red = CreateSolidBrush(kRed);
        HGDIOBJ oldb = SelectObject(d.dc(), red);
        SelectObject(d.dc(), GetStockObject(c.pen));
        EXPECT_TRUE(Rectangle(d.dc(), 2, 3, 10, 9)) << c.what;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                POINT p = {x, y};
                // The fill is tested first because it lies inside the frame, so what remains of
                // the frame is its ring. PtInRect leaves out right and bottom, and the empty frame
                // of the null pen holds no point.
                COLORREF want = PtInRect(&c.fill, p) ? kRed : PtInRect(&c.frame, p) ? kBlack : kWhite;
                ASSERT_EQ(want, d.At(x, y)) << c.what << " at " << x << "," << y;
            }
        }
        // The brush must be out of the DC before it is deleted, as GDI does not allow deleting a
        // selected object.
        SelectObject(d.dc(), oldb);
        DeleteObject(red);
    }
}

TEST_F(RasterTest, DashedPenAndPolygonFollowTheirRules)
{
    DibDc d(40, 12);
    d.Clear(kWhite);
    HPEN dash = CreatePen(PS_DASH, 1, kBlack);
    HGDIOBJ old = SelectObject(d.dc(), dash);
    MoveToEx(d.dc(), 0, 1, nullptr);
    LineTo(d.dc(), 40, 1);
    // 18 on, 6 off, 18 on...
    for (int x = 0; x < 40; ++x)
        EXPECT_EQ(x % 24 < 18 ? kBlack : kWhite, d.At(x, 1)) << x;
    // With no outline, the polygon's pixels come from the brush alone. The square from (2,4) to
    // (8,10) then covers 6 * 6 = 36 pixels, its right and bottom edges left out.
    SelectObject(d.dc(), GetStockObject(NULL_PEN));
    SelectObject(d.dc(), GetStockObject(BLACK_BRUSH));
    const POINT square[] = {{2, 4}, {8, 4}, {8, 10}, {2, 10}};
    EXPECT_TRUE(Polygon(d.dc(), square, 4));
    std::vector<POINT> got;
    // The scan begins at row 3 so that the black dashes on row 1 are not counted as part of the
    // polygon.
    for (int y = 3; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            if (d.At(x, y) == kBlack)
                got.push_back(POINT{x, y});
    RECT b = BoundsOf(got), want = {2, 4, 8, 10};
    EXPECT_TRUE(EqualRect(&b, &want));
    EXPECT_EQ(36u, got.size());
    SelectObject(d.dc(), old);
    DeleteObject(dash);
}

TEST_F(RasterTest, SetPixelGetPixelAndTheFocusRectangleUndoneByASecondOne)
{
    DibDc d(12, 12);
    d.Clear(kWhite);
    EXPECT_EQ(kRed, SetPixel(d.dc(), 3, 4, kRed));
    EXPECT_EQ(kRed, GetPixel(d.dc(), 3, 4));
    // The bitmap is 12 wide, so x = 12 is the first column outside it.
    EXPECT_EQ(CLR_INVALID, SetPixel(d.dc(), 12, 0, kRed));
    EXPECT_EQ(CLR_INVALID, GetPixel(d.dc(), -1, 0));
    RECT r = {1, 1, 9, 7};
    EXPECT_TRUE(DrawFocusRect(d.dc(), &r));
    std::vector<POINT> dots = Painted(d, 12, 12, kWhite);
    RECT b = BoundsOf(dots);
    EXPECT_TRUE(EqualRect(&b, &r));
    for (const POINT &p : dots) {
        // The red pixel from above lies inside the focus rectangle, not on its border. It leaves
        // the bounds unchanged but would fail the check for black.
        if (p.x != 3 || p.y != 4) {
            EXPECT_EQ(kBlack, d.At(p.x, p.y));  // white inverted
        }
    }
    EXPECT_EQ(kBlack, d.At(1, 1));
    EXPECT_EQ(kWhite, d.At(2, 1));  // every other pixel
    // The dots are drawn by inverting, so drawing the same rectangle again inverts them back to
    // white.
    DrawFocusRect(d.dc(), &r);
    EXPECT_EQ(1u, Painted(d, 12, 12, kWhite).size());  // only the red pixel is left
}

// A window class that paints nothing by itself.
LRESULT CALLBACK Plain(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

// Gives each clipping test a white screen area and a window class without a background brush, so a
// pixel that is not white was put there by the test's own drawing.
class ClipTest : public RasterTest {
protected:
    void SetUp() override
    {
        RasterTest::SetUp();
        WNDCLASSW wc = {};
        wc.lpfnWndProc = Plain;
        wc.lpszClassName = u"gdiclip";
        RegisterClassW(&wc);
        HDC screen = GetDC(nullptr);
        RECT all = {0, 0, 240, 320};
        FillRect(screen, &all, (HBRUSH)GetStockObject(WHITE_BRUSH));
        ReleaseDC(nullptr, screen);
    }
    void TearDown() override
    {
        // Only top-level windows are listed, because destroying a parent destroys its children
        // too. All of them must be gone before the class can be unregistered.
        for (HWND h : made_)
            DestroyWindow(h);
        UnregisterClassW(u"gdiclip", nullptr);
        RasterTest::TearDown();
    }
    // Without a parent it makes a popup placed in screen coordinates; with one, a child placed
    // relative to the parent's client area.
    HWND Make(HWND parent, int x, int y, int cx, int cy)
    {
        HWND h = CreateWindowExW(0, u"gdiclip", u"", (parent ? WS_CHILD : WS_POPUP) | WS_VISIBLE, x, y, cx, cy,
                                 parent, nullptr, nullptr, nullptr);
        if (!parent)
            made_.push_back(h);
        return h;
    }
    static COLORREF ScreenAt(int x, int y)
    {
        uint32_t px = 0;
        RECT r = {x, y, x + 1, y + 1};
        // Reads a one-pixel rectangle from the screen itself and not through a window's DC, so the
        // clipping under test does not affect the reading.
        wince::gdi::ReadScreenPixels(r, &px, 4);
        return wince::gdi::ColorrefOf(px);
    }
    // Fills a window's whole client area through its own DC.
    static void Paint(HWND h, COLORREF c)
    {
        HDC dc = GetDC(h);
        HBRUSH b = CreateSolidBrush(c);
        // Far larger than the windows used here on every side, so that clipping alone decides
        // which pixels change.
        RECT r = {-1000, -1000, 1000, 1000};
        FillRect(dc, &r, b);
        DeleteObject(b);
        ReleaseDC(h, dc);
    }
    std::vector<HWND> made_;
};

TEST_F(ClipTest, AParentsDrawingStopsAtItsChildrenAndItsOwnEdges)
{
    // On the screen the parent covers x 20 to 119 and y 30 to 109. The child's (10,10) becomes
    // (30,40), with its last pixel at (59,59), and the hidden child starts at (80,40).
    HWND parent = Make(nullptr, 20, 30, 100, 80);
    HWND child = Make(parent, 10, 10, 30, 20);
    HWND hidden = Make(parent, 60, 10, 20, 20);
    ShowWindow(hidden, SW_HIDE);
    ASSERT_TRUE(child && hidden);
    Paint(parent, kRed);
    struct Probe {
        int x, y;
        COLORREF want;
    } probes[] = {
        {20, 30, kRed},     {119, 109, kRed},   // the parent's corners
        {19, 30, kWhite},   {120, 109, kWhite}, // just outside it
        {30, 40, kWhite},   {59, 59, kWhite},   // the child's corners
        {29, 40, kRed},     {60, 59, kRed},     // just beside the child
        {80, 40, kRed},                         // a hidden child does not clip
    };
    for (const Probe &p : probes)
        EXPECT_EQ(p.want, ScreenAt(p.x, p.y)) << p.x << "," << p.y;
    // The child's own DC draws inside the child only, at its origin.
    HDC dc = GetDC(child);
    SetPixel(dc, 0, 0, kBlack);
    // The child is 30 wide, so x = 30 is just outside it. The parent's red at screen (60,40) must
    // survive.
    EXPECT_EQ(CLR_INVALID, SetPixel(dc, 30, 0, kBlack));
    ReleaseDC(child, dc);
    EXPECT_EQ(kBlack, ScreenAt(30, 40));
    EXPECT_EQ(kRed, ScreenAt(60, 40));
}

TEST_F(ClipTest, AWindowsDrawingStopsAtTheSiblingsAboveIt)
{
    HWND parent = Make(nullptr, 0, 0, 200, 200);
    HWND below = Make(parent, 10, 10, 50, 50);
    HWND above = Make(parent, 40, 40, 50, 50);
    // Raised explicitly, so the test does not depend on the stacking order that creation gives.
    // The siblings overlap from (40,40) to (59,59).
    SetWindowPos(above, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    Paint(below, kRed);
    EXPECT_EQ(kRed, ScreenAt(10, 10));
    EXPECT_EQ(kRed, ScreenAt(39, 59));
    EXPECT_EQ(kWhite, ScreenAt(40, 40));  // under the sibling above
    EXPECT_EQ(kWhite, ScreenAt(59, 59));
    Paint(above, kBlack);  // the upper one is not clipped by the lower
    EXPECT_EQ(kBlack, ScreenAt(40, 40));
    // A top-level window above clips the windows of another.
    HWND cover = Make(nullptr, 0, 0, 15, 15);
    SetWindowPos(cover, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // The cover holds pixels 0 to 14, so (12,12) keeps the red of the earlier fill, while (20,20),
    // clear of the cover, turns black.
    Paint(below, kBlack);
    EXPECT_EQ(kRed, ScreenAt(12, 12));
    EXPECT_EQ(kBlack, ScreenAt(20, 20));
}

TEST_F(ClipTest, DrawingOnTheScreenRecordsItsClippedDamage)
{
    std::vector<RECT> damage;
    // Empties the damage that filling the screen in SetUp left behind; the second call returning
    // false shows that nothing remains.
    wince::gdi::TakeScreenDamage(&damage);
    EXPECT_FALSE(wince::gdi::TakeScreenDamage(&damage));
    HWND w = Make(nullptr, 100, 100, 50, 50);
    HDC dc = GetDC(w);
    RECT r = {-10, 40, 20, 90};
    FillRect(dc, &r, (HBRUSH)GetStockObject(BLACK_BRUSH));
    ReleaseDC(w, dc);
    ASSERT_TRUE(wince::gdi::TakeScreenDamage(&damage));
    ASSERT_EQ(1u, damage.size());
    // The window starts at (100,100), so the fill asks for {90, 140, 120, 190} on the screen.
    // Clipping to the window's {100, 100, 150, 150} leaves this rectangle.
    RECT want = {100, 140, 120, 150};
    EXPECT_TRUE(EqualRect(&damage[0], &want));
}

TEST_F(ClipTest, ABitmapBlitsOneToOneBetweenAMemoryDcAndTheScreenAtEachDepth)
{
    struct Case {
        int bits;
        bool bottom_up;
    } cases[] = {{32, false}, {32, true}, {24, false}, {24, true}, {16, false}};
    // The last color uses in-between five-bit levels: 1, 16 and 30 widen to 8, 132 and 247 by (n
    // << 3) | (n >> 2). A 16-bit bitmap can therefore be compared exactly like the others.
    const COLORREF colors[] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 255), RGB(0, 0, 0),
                               RGB(8, 132, 247)};  // each exact in 5-5-5 too
    for (const Case &c : cases) {
        const std::string what = std::to_string(c.bits) + (c.bottom_up ? " bottom-up" : " top-down");
        DibDc d(6, 3, c.bits, c.bottom_up);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 6; ++x)
                SetPixel(d.dc(), x, y, colors[(x + y) % 6]);
        HDC screen = GetDC(nullptr);
        EXPECT_TRUE(BitBlt(screen, 50, 60, 6, 3, d.dc(), 0, 0, SRCCOPY)) << what;
        // And back into a fresh bitmap, through the screen.
        DibDc back(6, 3);
        EXPECT_TRUE(BitBlt(back.dc(), 0, 0, 6, 3, screen, 50, 60, SRCCOPY)) << what;
        ReleaseDC(nullptr, screen);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 6; ++x) {
                EXPECT_EQ(colors[(x + y) % 6], ScreenAt(50 + x, 60 + y)) << what << " " << x << "," << y;
                EXPECT_EQ(colors[(x + y) % 6], back.At(x, y)) << what << " " << x << "," << y;
            }
        }
        // x = 56 is the first column to the right of the six copied ones, so the blit must not
        // have reached it.
        EXPECT_EQ(kWhite, ScreenAt(56, 60)) << what;
    }
    // The first row of a bottom-up DIB's bits is the picture's last row.
    DibDc up(2, 2, 32, true);
    SetPixel(up.dc(), 0, 1, kRed);
    // The pixel word holds red in its high color byte, unlike a COLORREF, where red is 0x0000FF.
    // The mask drops the unused top byte.
    EXPECT_EQ(0xFF0000u, ((uint32_t *)up.bits())[0] & 0xFFFFFF);
}

TEST_F(RasterTest, StretchBltPicksTheNearestPixelAndMirrors)
{
    DibDc src(2, 1);
    SetPixel(src.dc(), 0, 0, kRed);
    SetPixel(src.dc(), 1, 0, kBlack);
    DibDc dst(4, 2);
    EXPECT_TRUE(StretchBlt(dst.dc(), 0, 0, 4, 2, src.dc(), 0, 0, 2, 1, SRCCOPY));
    // Each source pixel widens to two columns without blending, and the single source row fills
    // both rows.
    const COLORREF want[] = {kRed, kRed, kBlack, kBlack};
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(want[x], dst.At(x, 0)) << x;
        EXPECT_EQ(want[x], dst.At(x, 1)) << x;
    }
    // A negative width runs leftward from x = 3 to x = 0, so the source's first pixel, red, lands
    // at the right end.
    EXPECT_TRUE(StretchBlt(dst.dc(), 3, 0, -4, 1, src.dc(), 0, 0, 2, 1, SRCCOPY));
    EXPECT_EQ(kBlack, dst.At(0, 0));
    EXPECT_EQ(kRed, dst.At(3, 0));
    EXPECT_FALSE(BitBlt(dst.dc(), 0, 0, 1, 1, src.dc(), 0, 0, 0x00BB0226));  // a raster operation not offered
    EXPECT_EQ((DWORD)ERROR_INVALID_PARAMETER, GetLastError());
}

TEST_F(RasterTest, CairoDrawKeepsToTheClipOnASurfaceItDrawsThroughACopy)
{
    DibDc d(10, 10, 16);
    d.Clear(kWhite);
    IntersectClipRect(d.dc(), 2, 2, 5, 5);
    {
        // The inner block ends cd before any pixel is read back. cairo_paint has no bounds of its
        // own, so only the DC's clip can hold it to 3 * 3 = 9 pixels.
        wince::gdi::CairoDraw cd(d.dc());
        ASSERT_NE(nullptr, cd.cr());
        cairo_set_source_rgb(cd.cr(), 0, 0, 0);
        cairo_paint(cd.cr());
    }
    SelectClipRgn(d.dc(), nullptr);  // GetPixel reads inside the clip only
    std::vector<POINT> got = Painted(d, 10, 10, kWhite);
    RECT b = BoundsOf(got), want = {2, 2, 5, 5};
    EXPECT_TRUE(EqualRect(&b, &want));
    EXPECT_EQ(9u, got.size());
}

}  // namespace
