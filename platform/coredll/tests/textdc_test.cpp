// The text functions on device contexts: they take the DC's selected font,
// colours, alignment and clip, so what is measured through a DC is what is
// drawn on it.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>

#include "gdi_fixture.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kInk = RGB(200, 0, 0);

// The bounding box of the pixels that are not white; empty when there are none.
RECT InkBox(const DibDc &d, int w, int h)
{
    RECT box = {w, h, 0, 0};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (d.At(x, y) != kWhite) {
                box.left = std::min<LONG>(box.left, x);
                box.top = std::min<LONG>(box.top, y);
                box.right = std::max<LONG>(box.right, x + 1);
                box.bottom = std::max<LONG>(box.bottom, y + 1);
            }
    if (box.right <= box.left)
        return RECT{0, 0, 0, 0};
    return box;
}

HFONT Tahoma(int height, int weight = FW_NORMAL)
{
    LOGFONTW lf = {};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfQuality = NONANTIALIASED_QUALITY;
    const char16_t face[] = u"Tahoma";
    for (size_t i = 0; i < sizeof face / sizeof face[0]; ++i)
        lf.lfFaceName[i] = face[i];
    return CreateFontIndirectW(&lf);
}

// A white DIB section's DC with the font selected and ink set to draw
// transparently; returns the font it replaced.
HGDIOBJ ReadyToDraw(DibDc &d, HFONT font)
{
    d.Clear(kWhite);
    HGDIOBJ old = SelectObject(d.dc(), font);
    SetTextColor(d.dc(), kInk);
    SetBkMode(d.dc(), TRANSPARENT);
    return old;
}

TEST(TextOnDcTest, WhatIsMeasuredIsWhatIsDrawnInTheSelectedFont)
{
    const WCHAR *text = TEXT("Forward video calls");
    DibDc d(200, 60);
    HFONT font = Tahoma(-16, FW_BOLD);
    HGDIOBJ old = ReadyToDraw(d, font);

    SIZE extent = {};
    ASSERT_TRUE(GetTextExtentPoint32W(d.dc(), text, 19, &extent));
    RECT calc = {10, 10, 10, 10};
    int height = DrawTextW(d.dc(), text, -1, &calc, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_EQ(extent.cx, calc.right - calc.left);
    EXPECT_EQ(extent.cy, calc.bottom - calc.top);
    EXPECT_EQ(extent.cy, height);
    EXPECT_EQ(InkBox(d, 200, 60).right, 0) << "DT_CALCRECT draws nothing";

    TEXTMETRICW tm = {};
    ASSERT_TRUE(GetTextMetricsW(d.dc(), &tm));
    EXPECT_EQ(extent.cy, tm.tmHeight);
    EXPECT_GE(tm.tmWeight, FW_BOLD);

    RECT r = {10, 10, 190, 50};
    EXPECT_GT(DrawTextW(d.dc(), text, -1, &r, DT_SINGLELINE | DT_NOPREFIX), 0);
    RECT ink = InkBox(d, 200, 60);
    EXPECT_GE(ink.left, 10);
    EXPECT_LE(ink.right, 10 + extent.cx + 1);  // a glyph's ink may reach one pixel past its advance
    EXPECT_GE(ink.top, 10);
    EXPECT_LE(ink.bottom, 10 + extent.cy);
    int inked = 0;
    for (int y = ink.top; y < ink.bottom; ++y)
        for (int x = ink.left; x < ink.right; ++x)
            inked += d.At(x, y) == kInk;
    EXPECT_GT(inked, 20) << "the text is drawn in the DC's text colour (no antialiasing asked for)";

    SelectObject(d.dc(), old);
    DeleteObject(font);
}

// Heavy weights draw heavier strokes, not only wider advances: the ink of a
// row of stems grows with the weight. The weights the pages ask for (728
// ORed into 400 is 984) are heavy too.
TEST(TextOnDcTest, HeavyWeightsDrawThickerStrokes)
{
    auto ink = [](int weight) {
        DibDc d(300, 40);
        HFONT font = Tahoma(-26, weight);
        HGDIOBJ old = ReadyToDraw(d, font);
        ExtTextOutW(d.dc(), 4, 4, 0, nullptr, TEXT("llllllll"), 8, nullptr);
        int n = 0;
        for (int x = 0; x < 300; ++x)  // across the stems, halfway up
            n += d.At(x, 20) != kWhite;
        SelectObject(d.dc(), old);
        DeleteObject(font);
        return n;
    };
    const int regular = ink(FW_NORMAL);
    ASSERT_GT(regular, 0);
    EXPECT_EQ(regular, ink(500));
    for (int weight : {600, FW_BOLD, 984}) {
        SCOPED_TRACE(weight);
        EXPECT_GE(ink(weight), regular * 3 / 2);
    }
}

TEST(TextOnDcTest, TheDcsClipAndOriginApply)
{
    DibDc d(200, 40);
    d.Clear(kWhite);
    SetBkMode(d.dc(), TRANSPARENT);
    SetViewportOrgEx(d.dc(), 20, 0, nullptr);
    IntersectClipRect(d.dc(), 0, 0, 30, 40);  // logical: pixels 20..50
    RECT r = {0, 5, 180, 35};
    DrawTextW(d.dc(), TEXT("WWWWWWWWWWWWWWWW"), -1, &r, DT_SINGLELINE | DT_NOCLIP);
    // GetPixel reads through the same origin and clip: take them away first.
    SetViewportOrgEx(d.dc(), 0, 0, nullptr);
    SelectClipRgn(d.dc(), nullptr);
    RECT ink = InkBox(d, 200, 40);
    EXPECT_GE(ink.left, 20);
    EXPECT_LE(ink.right, 50);
    EXPECT_GT(ink.right, ink.left);
}

TEST(TextOnDcTest, ExtTextOutMovesTheCurrentPositionWithUpdateCp)
{
    DibDc d(200, 40);
    d.Clear(kWhite);
    SetTextAlign(d.dc(), TA_UPDATECP);
    MoveToEx(d.dc(), 5, 5, nullptr);
    SIZE a = {};
    GetTextExtentPoint32W(d.dc(), TEXT("Call"), 4, &a);
    ASSERT_TRUE(ExtTextOutW(d.dc(), 100, 100, 0, nullptr, TEXT("Call"), 4, nullptr));
    POINT p = {};
    GetCurrentPositionEx(d.dc(), &p);
    EXPECT_EQ(5 + a.cx, p.x);
    EXPECT_EQ(5, p.y);
    EXPECT_LT(InkBox(d, 200, 40).right, 100) << "drawn at the current position, not at (100, 100)";
}

TEST(TextOnDcTest, FitsAndPartialExtentsComeFromTheDcsFont)
{
    DibDc d(10, 10);
    const WCHAR *text = TEXT("0123456789");
    SIZE whole = {};
    ASSERT_TRUE(GetTextExtentPoint32W(d.dc(), text, 10, &whole));
    int fit = -1;
    INT dx[10] = {};
    SIZE size = {};
    ASSERT_TRUE(GetTextExtentExPointW(d.dc(), text, 10, whole.cx / 2, &fit, dx, &size));
    EXPECT_EQ(whole.cx, size.cx);
    EXPECT_EQ(whole.cx, dx[9]);
    ASSERT_GT(fit, 0);
    EXPECT_LE(dx[fit - 1], whole.cx / 2);
    EXPECT_GT(dx[fit], whole.cx / 2);
}

TEST(TextOnDcTest, ANonDcOrMissingArgumentFails)
{
    RECT r = {0, 0, 10, 10};
    SIZE s = {};
    TEXTMETRICW tm = {};
    HDC bogus = (HDC)(uintptr_t)0x5a5a5a50;
    SetLastError(0);
    EXPECT_EQ(0, DrawTextW(bogus, TEXT("x"), 1, &r, 0));
    EXPECT_EQ((DWORD)ERROR_INVALID_HANDLE, GetLastError());
    EXPECT_FALSE(GetTextExtentPoint32W(bogus, TEXT("x"), 1, &s));
    EXPECT_FALSE(GetTextMetricsW(bogus, &tm));
    EXPECT_FALSE(ExtTextOutW(bogus, 0, 0, 0, nullptr, TEXT("x"), 1, nullptr));
    DibDc d(10, 10);
    SetLastError(0);
    EXPECT_EQ(0, DrawTextW(d.dc(), nullptr, 1, &r, 0));
    EXPECT_EQ((DWORD)ERROR_INVALID_PARAMETER, GetLastError());
    EXPECT_FALSE(GetTextExtentPoint32W(d.dc(), TEXT("x"), 1, nullptr));
}

}  // namespace
