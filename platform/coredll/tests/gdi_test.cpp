// GDI's objects and device contexts: what GetObjectW gives back, stock
// objects, selecting and deleting, SaveDC/RestoreDC, clipping answers, the
// device's capabilities, stale and foreign handles, the per-process limit
// and the open-handle report.

#include <windows.h>

#include <cstring>
#include <vector>

#include "coredll/gdi/gdiobj.h"
#include "coredll/platform.h"
#include "gdi_fixture.h"
#include "testing/testsupport.h"

namespace {

class GdiTest : public testing_support::FreshImageTest {};

TEST_F(GdiTest, GetObjectGivesBackWhatWasMade)
{
    LOGFONTW lf = {};
    lf.lfHeight = -13;
    lf.lfWeight = FW_SEMIBOLD;
    lf.lfItalic = 1;
    lf.lfQuality = CLEARTYPE_QUALITY;
    // sizeof includes the terminator, so 12 units go into the 32-unit field.
    memcpy(lf.lfFaceName, u"Courier New", sizeof u"Courier New");  // a face the device maps to another
    HFONT f = CreateFontIndirectW(&lf);
    LOGFONTW got = {};
    EXPECT_EQ((int)sizeof got, GetObjectW(f, sizeof got, &got));
    // lf started out zeroed, so the units after the face name are zero too. That makes it valid to
    // compare the whole structure, and it also shows that the name comes back as given, not as the
    // face it is drawn in.
    EXPECT_EQ(0, memcmp(&lf, &got, sizeof lf));
    EXPECT_EQ((int)sizeof got, GetObjectW(f, 0, nullptr));  // the size asked for

    HPEN p = CreatePen(PS_DASH, 1, RGB(1, 2, 3));
    LOGPEN lp = {};
    EXPECT_EQ((int)sizeof lp, GetObjectW(p, sizeof lp, &lp));
    EXPECT_EQ((UINT)PS_DASH, lp.lopnStyle);
    EXPECT_EQ(1, lp.lopnWidth.x);
    EXPECT_EQ(RGB(1, 2, 3), lp.lopnColor);

    HBRUSH b = CreateSolidBrush(RGB(9, 8, 7));
    LOGBRUSH lb = {};
    EXPECT_EQ((int)sizeof lb, GetObjectW(b, sizeof lb, &lb));
    EXPECT_EQ((UINT)BS_SOLID, lb.lbStyle);
    EXPECT_EQ(RGB(9, 8, 7), lb.lbColor);

    HDC screen = GetDC(nullptr);
    HBITMAP bm = CreateCompatibleBitmap(screen, 7, 5);
    BITMAP info = {};
    EXPECT_EQ((int)sizeof info, GetObjectW(bm, sizeof info, &info));
    EXPECT_EQ(7, info.bmWidth);
    EXPECT_EQ(5, info.bmHeight);
    EXPECT_EQ(32, info.bmBitsPixel);
    EXPECT_EQ(1, info.bmPlanes);
    // 7 pixels of 4 bytes are 28 bytes; a larger value is accepted because rows may be padded.
    EXPECT_GE(info.bmWidthBytes, 28);
    EXPECT_EQ(nullptr, info.bmBits);  // not a DIB section

    DibDc dib(3, 2, 24);
    DIBSECTION ds = {};
    EXPECT_EQ((int)sizeof ds, GetObjectW(dib.bitmap(), sizeof ds, &ds));
    EXPECT_EQ(dib.bits(), ds.dsBm.bmBits);
    EXPECT_EQ(12, ds.dsBm.bmWidthBytes);  // 9 bytes padded to 32 bits
    EXPECT_EQ(24, ds.dsBm.bmBitsPixel);

    struct {
        HGDIOBJ h;
        DWORD type;
    } types[] = {{f, OBJ_FONT}, {p, OBJ_PEN}, {b, OBJ_BRUSH}, {bm, OBJ_BITMAP}, {screen, OBJ_DC}, {dib.dc(), OBJ_MEMDC}};
    for (auto &t : types)
        EXPECT_EQ(t.type, GetObjectType(t.h));
    // The screen DC and the DIB are left out of this list: the DC goes back through ReleaseDC, and
    // the DibDc destructor removes its own bitmap and DC.
    for (HGDIOBJ h : {(HGDIOBJ)f, (HGDIOBJ)p, (HGDIOBJ)b, (HGDIOBJ)bm})
        EXPECT_TRUE(DeleteObject(h));
    ReleaseDC(nullptr, screen);
}

TEST_F(GdiTest, StockObjectsAndSystemColourBrushesAreNeverFreed)
{
    const int stock[] = {WHITE_BRUSH, LTGRAY_BRUSH, GRAY_BRUSH, DKGRAY_BRUSH, BLACK_BRUSH, NULL_BRUSH,
                         WHITE_PEN,   BLACK_PEN,    NULL_PEN,   SYSTEM_FONT};
    for (int i : stock) {
        HGDIOBJ h = GetStockObject(i);
        ASSERT_NE(nullptr, h) << i;
        // Deleting a stock object reports success and leaves it in place, so callers may delete a
        // brush or pen without knowing where it came from. The same handle must still come back
        // afterwards.
        EXPECT_TRUE(DeleteObject(h)) << i;
        EXPECT_EQ(h, GetStockObject(i)) << i;
        EXPECT_NE(0u, GetObjectType(h)) << i;  // still alive
    }
    EXPECT_EQ(nullptr, GetStockObject(9));  // no stock object has that number
    HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
    EXPECT_TRUE(DeleteObject(face));
    LOGBRUSH lb = {};
    EXPECT_EQ((int)sizeof lb, GetObjectW(face, sizeof lb, &lb));
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), lb.lbColor);
    // SYSTEM_FONT is Tahoma at the screen's dpi.
    LOGFONTW lf = {};
    GetObjectW(GetStockObject(SYSTEM_FONT), sizeof lf, &lf);
    EXPECT_EQ(std::u16string(u"Tahoma"), std::u16string(lf.lfFaceName));
    // A negative height is an em height, so the font gives an explicit size and does not rely on
    // the default that a height of 0 selects.
    EXPECT_LT(lf.lfHeight, 0);
}

TEST_F(GdiTest, SystemColoursTakeTheIndexWithOrWithoutTheDeviceFlag)
{
    struct Case {
        int index;
        COLORREF want;
    } cases[] = {
        {COLOR_WINDOW, RGB(255, 255, 255)},       {COLOR_WINDOWTEXT, RGB(0, 0, 0)},
        {COLOR_HIGHLIGHT, RGB(0, 0, 128)},        {COLOR_HIGHLIGHTTEXT, RGB(255, 255, 255)},
        {COLOR_BTNFACE, RGB(192, 192, 192)},      {COLOR_BTNSHADOW, RGB(128, 128, 128)},
        {COLOR_GRAYTEXT, RGB(128, 128, 128)},     {COLOR_STATIC, RGB(255, 255, 255)},
        {COLOR_STATICTEXT, RGB(0, 0, 0)},         {COLOR_3DDKSHADOW, RGB(0, 0, 0)},
    };
    // The COLOR_ constants may carry SYS_COLOR_INDEX_FLAG, so each index is tried as written and
    // with the flag cleared. Both forms must give the same colour and the very same brush handle.
    // The messages mask with 0xFF to print the plain index.
    for (const Case &c : cases) {
        EXPECT_EQ(c.want, GetSysColor(c.index)) << (c.index & 0xFF);
        EXPECT_EQ(c.want, GetSysColor(c.index & ~SYS_COLOR_INDEX_FLAG)) << (c.index & 0xFF);
        EXPECT_EQ(GetSysColorBrush(c.index), GetSysColorBrush(c.index & ~SYS_COLOR_INDEX_FLAG));
    }
    // 0 is also the colour black, as COLOR_WINDOWTEXT shows, so the colour alone cannot report an
    // unknown index. The null brush can.
    EXPECT_EQ(0u, GetSysColor(99));
    EXPECT_EQ(nullptr, GetSysColorBrush(99));
    // A class brush written (HBRUSH)(COLOR_x + 1) fills with the colour.
    DibDc d(4, 4);
    RECT r = {0, 0, 4, 4};
    // The added 1 keeps colour index 0 from turning into a null handle.
    EXPECT_TRUE(FillRect(d.dc(), &r, (HBRUSH)(uintptr_t)(COLOR_HIGHLIGHT + 1)));
    EXPECT_EQ(RGB(0, 0, 128), d.At(1, 1));
}

TEST_F(GdiTest, SelectObjectSwapsAndAHeldObjectIsNotDeletedUnderTheDc)
{
    DibDc d(4, 4);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    // The first selection returns the pen a new DC starts with, the stock black one.
    EXPECT_EQ(GetStockObject(BLACK_PEN), SelectObject(d.dc(), pen));
    EXPECT_EQ((HGDIOBJ)pen, GetCurrentObject(d.dc(), OBJ_PEN));
    EXPECT_FALSE(DeleteObject(pen));
    EXPECT_EQ((DWORD)ERROR_BUSY, GetLastError());
    EXPECT_EQ(OBJ_PEN, (int)GetObjectType(pen));  // still there, still drawing
    EXPECT_EQ((HGDIOBJ)pen, SelectObject(d.dc(), GetStockObject(BLACK_PEN)));
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_EQ(0u, GetObjectType(pen));

    // A saved state holds its objects too.
    HBRUSH brush = CreateSolidBrush(RGB(1, 1, 1));
    SelectObject(d.dc(), brush);
    int level = SaveDC(d.dc());
    // From here the brush is held by the saved state alone, no longer by the DC's current state.
    // DeleteObject must refuse it all the same, or RestoreDC would bring back a dead handle.
    SelectObject(d.dc(), GetStockObject(WHITE_BRUSH));
    EXPECT_FALSE(DeleteObject(brush));
    RestoreDC(d.dc(), level);
    EXPECT_EQ((HGDIOBJ)brush, GetCurrentObject(d.dc(), OBJ_BRUSH));
    // RestoreDC has made the brush current again, so it must be swapped out once more before it
    // can be deleted.
    SelectObject(d.dc(), GetStockObject(WHITE_BRUSH));
    EXPECT_TRUE(DeleteObject(brush));

    // A bitmap is in one memory DC at a time, and not deleted while in it.
    EXPECT_FALSE(DeleteObject(d.bitmap()));
    HDC other = CreateCompatibleDC(nullptr);
    EXPECT_EQ(nullptr, SelectObject(other, d.bitmap()));
    EXPECT_EQ((DWORD)ERROR_BUSY, GetLastError());
    // A window's DC takes no bitmap.
    HDC screen = GetDC(nullptr);
    HBITMAP loose = CreateCompatibleBitmap(screen, 2, 2);
    EXPECT_EQ(nullptr, SelectObject(screen, loose));
    ReleaseDC(nullptr, screen);
    DeleteObject(loose);
    DeleteDC(other);
}

TEST_F(GdiTest, RestoreDcBringsBackObjectsOriginAndTextState)
{
    DibDc d(4, 4);
    HDC dc = d.dc();
    HPEN a = CreatePen(PS_SOLID, 1, RGB(1, 0, 0)), b = CreatePen(PS_SOLID, 1, RGB(2, 0, 0));
    SelectObject(dc, a);
    SetViewportOrgEx(dc, 3, 4, nullptr);
    SetTextColor(dc, RGB(5, 5, 5));
    EXPECT_EQ(1, SaveDC(dc));
    SelectObject(dc, b);
    SetViewportOrgEx(dc, 7, 8, nullptr);
    SetBkMode(dc, TRANSPARENT);
    IntersectClipRect(dc, 0, 0, 1, 1);
    // Level 1 now holds pen a, origin (3,4) and the default OPAQUE mode. Level 2 holds pen b,
    // origin (7,8), TRANSPARENT and the 1x1 clip.
    EXPECT_EQ(2, SaveDC(dc));
    SelectObject(dc, GetStockObject(NULL_PEN));
    SetViewportOrgEx(dc, 0, 0, nullptr);

    struct Step {
        int restore;
        BOOL ok;
        HGDIOBJ pen;
        POINT org;
        int bkmode;
    } steps[] = {
        {0, FALSE, GetStockObject(NULL_PEN), {0, 0}, TRANSPARENT},  // level 0 names nothing
        {3, FALSE, GetStockObject(NULL_PEN), {0, 0}, TRANSPARENT},  // past the saved ones
        {-1, TRUE, b, {7, 8}, TRANSPARENT},                          // the latest
        {-2, FALSE, b, {7, 8}, TRANSPARENT},                         // only one left
        {1, TRUE, a, {3, 4}, OPAQUE},
        {1, FALSE, a, {3, 4}, OPAQUE},  // consumed
    };
    // The steps depend on their order, since a successful restore uses up the level it returns to
    // and those above it. -1 takes level 2 and leaves one, so -2 reaches below the first level and
    // fails; 1 then takes the last, and a second 1 finds nothing. A failed restore must leave the
    // current state as it was.
    for (const Step &s : steps) {
        EXPECT_EQ(s.ok, RestoreDC(dc, s.restore)) << s.restore;
        EXPECT_EQ(s.pen, GetCurrentObject(dc, OBJ_PEN)) << s.restore;
        POINT org;
        GetViewportOrgEx(dc, &org);
        EXPECT_EQ(s.org.x, org.x) << s.restore;
        EXPECT_EQ(s.org.y, org.y) << s.restore;
        EXPECT_EQ(s.bkmode, GetBkMode(dc)) << s.restore;
    }
    EXPECT_EQ(RGB(5, 5, 5), GetTextColor(dc));
    RECT box;
    EXPECT_EQ(SIMPLEREGION, GetClipBox(dc, &box));  // the clip went with state 2
    // The clip box is in logical coordinates. With the origin at (3,4), the 4x4 bitmap runs from 0
    // - 3 = -3 to 4 - 3 = 1 across and from 0 - 4 = -4 to 4 - 4 = 0 down.
    RECT whole = {-3, -4, 1, 0};
    EXPECT_TRUE(EqualRect(&box, &whole));
    // Pen a is still current after the last restore and has to leave the DC first. Pen b is free
    // already, because the level that held it was used up.
    SelectObject(dc, GetStockObject(BLACK_PEN));
    EXPECT_TRUE(DeleteObject(a));
    EXPECT_TRUE(DeleteObject(b));
}

TEST_F(GdiTest, ClipCallsAnswerTheKindAndBoxOfWhatIsLeft)
{
    DibDc d(20, 20);
    HDC dc = d.dc();
    RECT box;
    struct Step {
        const char *what;
        // A plain function pointer, which works because the lambdas below capture nothing.
        int (*call)(HDC);
        int kind;
        RECT box;
    } steps[] = {
        {"intersect", [](HDC h) { return IntersectClipRect(h, 2, 2, 12, 12); }, SIMPLEREGION, {2, 2, 12, 12}},
        {"exclude a corner", [](HDC h) { return ExcludeClipRect(h, 2, 2, 5, 5); }, COMPLEXREGION, {2, 2, 12, 12}},
        {"exclude the rest", [](HDC h) { return ExcludeClipRect(h, 0, 0, 20, 20); }, NULLREGION, {0, 0, 0, 0}},
        {"region removed", [](HDC h) { return SelectClipRgn(h, nullptr); }, SIMPLEREGION, {0, 0, 20, 20}},
        {"a region", [](HDC h) {
             HRGN a = CreateRectRgn(0, 0, 4, 4), b = CreateRectRgn(10, 10, 14, 14);
             CombineRgn(a, a, b, RGN_OR);
             int k = SelectClipRgn(h, a);
             DeleteObject(a);  // the DC keeps a copy
             DeleteObject(b);
             return k;
         }, COMPLEXREGION, {0, 0, 14, 14}},
    };
    // Each step starts from the clip the one before it left. Cutting the corner from the 2..12
    // square leaves an L shape with the same bounding box, so the kind changes while the box does
    // not. Excluding everything gives an empty region, which a null region then resets to the
    // whole bitmap.
    for (const Step &s : steps) {
        EXPECT_EQ(s.kind, s.call(dc)) << s.what;
        EXPECT_EQ(s.kind, GetClipBox(dc, &box)) << s.what;
        EXPECT_TRUE(EqualRect(&box, &s.box)) << s.what;
    }
    // Drawing keeps to the region: a fill over everything leaves the gap.
    RECT all = {0, 0, 20, 20};
    FillRect(dc, &all, (HBRUSH)GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(CLR_INVALID, d.At(7, 7));  // outside the clip
    // GetPixel answers CLR_INVALID outside the clip even where the bitmap has a pixel, so the clip
    // must go before the gap can be read. (3,3) lies in the first square and was filled; (7,7)
    // lies between the two and kept its black.
    SelectClipRgn(dc, nullptr);
    EXPECT_EQ(RGB(255, 255, 255), d.At(3, 3));
    EXPECT_EQ(RGB(0, 0, 0), d.At(7, 7));
}

TEST_F(GdiTest, DeviceCapsFollowTheScreen)
{
    struct Case {
        const char *size;
        int cx, cy, dpi;
    } cases[] = {{"240x320", 240, 320, 96}, {"480x800", 480, 800, 192}};
    for (const Case &c : cases) {
        // The size must be set before GetDC, as the DCs made in this pass are expected to report
        // it. The dpi follows from the size: 240x320 gives 96 and 480x800 gives 192.
        store()->SetSetting("screen.size", c.size);
        HDC screen = GetDC(nullptr);
        HDC mem = CreateCompatibleDC(screen);
        for (HDC dc : {screen, mem}) {
            EXPECT_EQ(c.cx, GetDeviceCaps(dc, HORZRES)) << c.size;
            EXPECT_EQ(c.cy, GetDeviceCaps(dc, VERTRES)) << c.size;
            EXPECT_EQ(c.dpi, GetDeviceCaps(dc, LOGPIXELSX)) << c.size;
            EXPECT_EQ(c.dpi, GetDeviceCaps(dc, LOGPIXELSY)) << c.size;
            EXPECT_EQ(32, GetDeviceCaps(dc, BITSPIXEL)) << c.size;
            EXPECT_EQ(1, GetDeviceCaps(dc, PLANES)) << c.size;
            EXPECT_TRUE(GetDeviceCaps(dc, RASTERCAPS) & RC_STRETCHBLT) << c.size;
        }
        // The screen surface follows the size: its far corner takes a pixel.
        EXPECT_EQ(RGB(255, 0, 0), SetPixel(screen, c.cx - 1, c.cy - 1, RGB(255, 0, 0))) << c.size;
        // Columns run from 0 to cx - 1, so cx is the first one outside.
        EXPECT_EQ(CLR_INVALID, SetPixel(screen, c.cx, 0, RGB(255, 0, 0))) << c.size;
        DeleteDC(mem);
        ReleaseDC(nullptr, screen);
    }
}

TEST_F(GdiTest, StaleAndForeignHandlesGetTheDocumentedFailure)
{
    HPEN dead = CreatePen(PS_SOLID, 1, 0);
    DeleteObject(dead);
    HDC gone = CreateCompatibleDC(nullptr);
    DeleteDC(gone);
    HDC released = GetDC(nullptr);
    ReleaseDC(nullptr, released);
    // live and brush are created after the stale handles were freed. If a freed handle's value
    // were given out again at once, one of the bad handles would name a live object and the checks
    // below would fail.
    DibDc live(2, 2);
    HBRUSH brush = CreateSolidBrush(0);
    // The last value has 1 in its low 32 bits and ones above them, so a lookup that cuts handles
    // to 32 bits would mistake it for handle 1.
    const HGDIOBJ bad[] = {dead, (HGDIOBJ)(uintptr_t)0x12345, (HGDIOBJ)(uintptr_t)0x7FFFFFFF, gone, released,
                           (HGDIOBJ)(uintptr_t)0xFFFFFFFF00000001ull};
    RECT r = {0, 0, 1, 1};
    for (HGDIOBJ h : bad) {
        SetLastError(0);
        EXPECT_EQ(0, GetObjectW(h, 0, nullptr));
        EXPECT_EQ((DWORD)ERROR_INVALID_HANDLE, GetLastError());
        EXPECT_FALSE(DeleteObject(h));
        EXPECT_EQ(nullptr, SelectObject(live.dc(), h));
        // The bad handle stands in for one argument at a time while the others are valid, so a
        // refusal can be traced to that argument.
        EXPECT_EQ(0, FillRect((HDC)h, &r, brush));
        EXPECT_EQ(0, FillRect(live.dc(), &r, (HBRUSH)h));
        EXPECT_FALSE(LineTo((HDC)h, 1, 1));
        EXPECT_FALSE(BitBlt(live.dc(), 0, 0, 1, 1, (HDC)h, 0, 0, SRCCOPY));
        EXPECT_EQ(0, SaveDC((HDC)h));
        EXPECT_EQ(0u, GetObjectType(h));
    }
    // A handle of one kind where another is wanted.
    EXPECT_EQ(0, FillRect((HDC)brush, &r, brush));
    EXPECT_EQ(0, FillRect(live.dc(), &r, (HBRUSH)live.dc()));
    EXPECT_FALSE(DeleteObject(live.dc()));  // a DC goes with DeleteDC
    EXPECT_FALSE(DeleteDC((HDC)brush));
    EXPECT_EQ(0, ReleaseDC(nullptr, live.dc()));  // a memory DC is deleted, not released
    // The brush is still alive here, since DeleteDC refused it above.
    DeleteObject(brush);
}

TEST_F(GdiTest, AProcessGetsAtMost10000ObjectsAndThenMoreAfterDeleting)
{
    const int before = wince::gdi::LiveObjectCount();
    std::vector<HGDIOBJ> made;
    // Trying 5 more than the limit makes sure the loop ends on a refusal and not by running out of
    // passes. Pens and brushes alternate because the limit covers the total of both, not each kind
    // alone.
    for (int i = 0; i < wince::gdi::kMaxGdiObjects + 5; ++i) {
        HGDIOBJ h = i % 2 ? (HGDIOBJ)CreateSolidBrush(i) : (HGDIOBJ)CreatePen(PS_SOLID, 1, i);
        if (!h)
            break;
        made.push_back(h);
    }
    // Objects that were alive before the test use up part of the limit, so just the remainder can
    // be made.
    EXPECT_EQ((size_t)(wince::gdi::kMaxGdiObjects - before), made.size());
    SetLastError(0);
    EXPECT_EQ(nullptr, CreateSolidBrush(0));
    EXPECT_EQ((DWORD)ERROR_NOT_ENOUGH_MEMORY, GetLastError());
    EXPECT_EQ(nullptr, CreateCompatibleDC(nullptr));  // DCs count too
    EXPECT_EQ(nullptr, GetDC(nullptr));
    DibDc no_room(2, 2);  // fails cleanly throughout
    EXPECT_EQ(nullptr, no_room.dc());
    // Drawing with what exists still works.
    ASSERT_TRUE(DeleteObject(made.back()));
    made.pop_back();
    HGDIOBJ again = CreateSolidBrush(RGB(1, 2, 3));
    ASSERT_NE(nullptr, again);
    made.push_back(again);
    for (HGDIOBJ h : made)
        EXPECT_TRUE(DeleteObject(h));
    // no_room is still in scope at this point, so a matching count also shows that its failed
    // construction left nothing behind.
    EXPECT_EQ(before, wince::gdi::LiveObjectCount());
}

TEST_F(GdiTest, TheOpenHandleReportSeesALeakedPenAndDc)
{
    GetStockObject(BLACK_PEN);  // stock objects are left out either way
    auto before = wince::OpenHandles();
    HPEN leaked = CreatePen(PS_SOLID, 2, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    auto during = wince::OpenHandles();
    // The counts are compared with those taken earlier, not with fixed numbers, so objects that
    // were already open do not matter. The brush count must not move although the new DC has a
    // brush selected, because that one is a stock object.
    EXPECT_EQ(before["pen"] + 1, during["pen"]);
    EXPECT_EQ(before["dc"] + 1, during["dc"]);
    EXPECT_EQ(before["brush"], during["brush"]);
    DeleteObject(leaked);
    DeleteDC(dc);
    auto after = wince::OpenHandles();
    EXPECT_EQ(before["pen"], after["pen"]);
    EXPECT_EQ(before["dc"], after["dc"]);
}

TEST_F(GdiTest, BitmapsRefuseSizesAndLayoutsTheyCannotHold)
{
    HDC screen = GetDC(nullptr);
    struct {
        int w, h;
        // 40000 by 2 needs just 320,000 bytes at 32 bits per pixel, so it is refused for the
        // length of its side. 20000 by 20000 would take 1.6 billion bytes. A negative width is a
        // bad argument and gets a different error.
        DWORD error;
    } sizes[] = {{-1, 5, ERROR_INVALID_PARAMETER}, {40000, 2, ERROR_NOT_ENOUGH_MEMORY}, {20000, 20000, ERROR_NOT_ENOUGH_MEMORY}};
    for (auto &s : sizes) {
        SetLastError(0);
        EXPECT_EQ(nullptr, CreateCompatibleBitmap(screen, s.w, s.h)) << s.w;
        EXPECT_EQ(s.error, GetLastError()) << s.w;
    }
    // A zero size is a 1x1 monochrome bitmap, as on the device.
    HBITMAP tiny = CreateCompatibleBitmap(screen, 0, 0);
    BITMAP bm = {};
    GetObjectW(tiny, sizeof bm, &bm);
    EXPECT_EQ(1, bm.bmWidth);
    EXPECT_EQ(1, bm.bmBitsPixel);
    DeleteObject(tiny);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = 4;
    bi.bmiHeader.biHeight = 4;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 8;  // palette depths are not drawn on
    // Starting from a non-null address shows that the failing call itself sets the pointer to
    // null.
    void *bits = &bi;
    EXPECT_EQ(nullptr, CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    EXPECT_EQ(nullptr, bits);
    EXPECT_EQ(nullptr, CreateDIBSection(screen, nullptr, DIB_RGB_COLORS, &bits, nullptr, 0));
    // The image readers' entry: pixels in, the same pixels out.
    const uint32_t px[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    HBITMAP from = wince::gdi::CreateBitmapFromPixels(2, 2, px, 8);
    HDC mem = CreateCompatibleDC(screen);
    SelectObject(mem, from);
    EXPECT_EQ(RGB(255, 0, 0), GetPixel(mem, 0, 0));
    // Rows run from the top, two 4-byte pixels or 8 bytes each, so (0,1) is the third element,
    // blue.
    EXPECT_EQ(RGB(0, 0, 255), GetPixel(mem, 0, 1));
    // The bitmap is still selected at this point; deleting the DC ends its hold, and no swap back
    // to the old bitmap is needed.
    DeleteDC(mem);
    EXPECT_TRUE(DeleteObject(from));  // free again once its DC is gone
    ReleaseDC(nullptr, screen);
}

}  // namespace
