// The standard controls painting themselves: each is printed
// (WM_PRINTCLIENT) into a memory DC and the test reads where it drew and in
// which colours. Text is drawn in a non-antialiased Tahoma given with
// WM_SETFONT, so a glyph's pixels are exactly the text colour.

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <map>
#include <vector>

#include "gdi_fixture.h"
#include "msgsequence.h"

namespace {

// The rows and columns a picture differs from a colour in, and how many
// pixels of each colour it holds.
struct Crop {
    // The edges are half-open: bottom and right lie one past the last differing pixel, so ink in
    // rows 3 to 7 gives top 3, bottom 8 and rows() 5. All four stay -1 while no pixel differs.
    int top = -1, bottom = -1, left = -1, right = -1;
    std::map<COLORREF, int> colors;
    bool empty() const { return top < 0; }
    int rows() const { return empty() ? 0 : bottom - top; }
    int count(COLORREF c) const
    {
        auto it = colors.find(c);
        return it == colors.end() ? 0 : it->second;
    }
};

// The edges come out in the DC's coordinates, not relative to `r`, so crops of different
// rectangles of one picture can be compared directly.
Crop CropOf(const DibDc &d, RECT r, COLORREF background)
{
    Crop c;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            COLORREF p = d.At(x, y);
            // Counted before the background test, so count() also answers for the background
            // colour itself.
            c.colors[p]++;
            if (p == background)
                continue;
            // The first differing pixel sets all four edges; otherwise std::min would keep the
            // initial -1 for top and left.
            if (c.empty()) {
                c.top = y, c.bottom = y + 1, c.left = x, c.right = x + 1;
            }
            c.top = std::min(c.top, y), c.bottom = std::max(c.bottom, y + 1);
            c.left = std::min(c.left, x), c.right = std::max(c.right, x + 1);
        }
    return c;
}

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// Gives each test a visible parent at the screen's origin and a font with hard pixel edges. The
// parent's messages go through on_parent_, which a test can assign at any time; while it is empty,
// DefWindowProcW answers. A test that wants to answer what a control asks during its creation must
// assign it before calling Control.
class PaintTest : public msgseq::UserTest {
protected:
    void SetUp() override
    {
        msgseq::UserTest::SetUp();
        // Looks at on_parent_ for each message instead of copying it, so a test's later assignment
        // takes effect without another SetHandler. It is installed before the parent exists
        // because creating the parent already sends messages.
        SetHandler([this](HWND h, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT *answer) {
            return on_parent_ && on_parent_(h, msg, wParam, lParam, answer);
        });
        parent_ = Make("parent", WS_POPUP | WS_VISIBLE);
        SetWindowPos(parent_, nullptr, 0, 0, 240, 200, SWP_NOZORDER | SWP_NOACTIVATE);
        LOGFONTW lf = {};
        // A negative height asks for the character height, without internal leading, so a text
        // line is usually taller than 11 pixels; LineHeight reads the real value.
        lf.lfHeight = -11;
        lf.lfWeight = FW_NORMAL;
        lf.lfQuality = NONANTIALIASED_QUALITY;
        wcscpy(lf.lfFaceName, u"Tahoma");
        font_ = CreateFontIndirectW(&lf);
    }
    void TearDown() override
    {
        DeleteObject(font_);
        msgseq::UserTest::TearDown();
    }
    // `id` goes in the menu argument, as it does for child windows, and comes back in the
    // control's notifications and owner-draw requests. The font arrives only after creation, so
    // anything measured while the control is being created does not use it yet.
    HWND Control(LPCWSTR cls, DWORD style, LPCWSTR text, int cx, int cy, int id = 7)
    {
        HWND h = CreateWindowExW(0, cls, text, style | WS_CHILD | WS_VISIBLE, 0, 0, cx, cy, parent_,
                                 (HMENU)(INT_PTR)id, nullptr, nullptr);
        EXPECT_NE(nullptr, h);
        SendMessageW(h, WM_SETFONT, (WPARAM)font_, FALSE);
        return h;
    }
    // The control printed into a fresh DC of its size filled with `under`.
    std::unique_ptr<DibDc> Print(HWND h, COLORREF under = RGB(1, 2, 3))
    {
        RECT r;
        GetClientRect(h, &r);
        auto d = std::make_unique<DibDc>(r.right, r.bottom);
        // A pixel the control leaves alone keeps this colour, which makes gaps in its painting
        // visible.
        d->Clear(under);
        // SendMessageW returns only after the control has handled the message, so the picture can
        // be read straight away.
        SendMessageW(h, WM_PRINTCLIENT, (WPARAM)d->dc(), PRF_CLIENT);
        return d;
    }
    // Client coordinates start at 0,0, and so does the DC that Print makes, so this rectangle
    // covers the whole printed picture.
    RECT All(HWND h)
    {
        RECT r;
        GetClientRect(h, &r);
        return r;
    }
    int LineHeight()
    {
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, font_);
        TEXTMETRICW tm = {};
        GetTextMetricsW(dc, &tm);
        // The old font goes back first, so font_ is not selected in a DC when that DC is deleted.
        SelectObject(dc, old);
        DeleteDC(dc);
        return tm.tmHeight;
    }
    msgseq::Handler on_parent_;
    HWND parent_ = nullptr;
    HFONT font_ = nullptr;
};

TEST_F(PaintTest, EveryControlDrawsOverWhatWasThere)
{
    struct Case {
        const char *what;
        LPCWSTR cls;
        DWORD style;
        LPCWSTR text;
    } const cases[] = {
        {"static", WC_STATIC, SS_LEFT, u"Text"},
        {"push button", WC_BUTTON, BS_PUSHBUTTON, u"OK"},
        {"check box", WC_BUTTON, BS_AUTOCHECKBOX, u"Check"},
        {"radio button", WC_BUTTON, BS_AUTORADIOBUTTON, u"Radio"},
        {"group box", WC_BUTTON, BS_GROUPBOX, u"Group"},
        {"edit", WC_EDIT, ES_LEFT | WS_BORDER, u"Edit"},
        {"list box", WC_LISTBOX, WS_BORDER, u""},
        {"drop-down list", WC_COMBOBOX, CBS_DROPDOWNLIST, u""},
        {"scroll bar", WC_SCROLLBAR, SBS_HORZ, u""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HWND h = Control(c.cls, c.style, c.text, 100, 30);
        // An unusual marker colour that the expected text, frames and faces do not use. A count of
        // 0 therefore means full cover, and the black count rules out a control that merely fills
        // its background.
        const COLORREF under = RGB(1, 2, 3);
        auto d = Print(h, under);
        Crop crop = CropOf(*d, All(h), under);
        // Each paints its whole area: nothing of the colour under it is left.
        EXPECT_EQ(0, crop.count(under));
        EXPECT_GT(crop.count(kBlack), 0) << "text or frame in black";
        DestroyWindow(h);
    }
}

TEST_F(PaintTest, ADisabledControlWritesItsTextInGrayText)
{
    const COLORREF gray = GetSysColor(COLOR_GRAYTEXT);
    struct Case {
        const char *what;
        LPCWSTR cls;
        DWORD style;
    } const cases[] = {
        {"static", WC_STATIC, SS_LEFT},
        {"push button", WC_BUTTON, BS_PUSHBUTTON},
        {"check box", WC_BUTTON, BS_AUTOCHECKBOX},
        {"radio button", WC_BUTTON, BS_AUTORADIOBUTTON},
        {"edit", WC_EDIT, ES_LEFT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HWND h = Control(c.cls, c.style, u"Disabled", 120, 24);
        // The enabled print is the control experiment: it shows that the window text colour is
        // really used, so its absence after EnableWindow means something. The counts cover the
        // whole control, so a frame or mark left in that colour would fail as well.
        auto enabled = Print(h);
        EXPECT_GT(CropOf(*enabled, All(h), kWhite).count(GetSysColor(COLOR_WINDOWTEXT)), 0);
        EnableWindow(h, FALSE);
        auto d = Print(h);
        Crop crop = CropOf(*d, All(h), kWhite);
        EXPECT_GT(crop.count(gray), 10);
        EXPECT_EQ(0, crop.count(GetSysColor(COLOR_WINDOWTEXT)));
        DestroyWindow(h);
    }
}

TEST_F(PaintTest, CtlColorStaticAnswersSetTheColoursAndTheBrushFillsTheBackground)
{
    HBRUSH red = CreateSolidBrush(RGB(200, 0, 0));
    const COLORREF blue = RGB(0, 0, 200);
    HWND asked_for = nullptr;
    // The control sends its DC in wParam and its own handle in lParam. The colours set on that DC
    // apply to the text it draws next, and the returned brush is meant for its background.
    on_parent_ = [&](HWND, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT *answer) {
        if (msg != WM_CTLCOLORSTATIC)
            return false;
        asked_for = (HWND)lParam;
        SetTextColor((HDC)wParam, blue);
        // In opaque mode the text would bring its own background colour and could cover the brush
        // behind the glyphs.
        SetBkMode((HDC)wParam, TRANSPARENT);
        *answer = (LRESULT)red;
        return true;
    };
    HWND s = Control(WC_STATIC, SS_LEFT, u"Coloured", 120, 30);
    auto d = Print(s);
    EXPECT_EQ(s, asked_for);
    Crop crop = CropOf(*d, All(s), RGB(200, 0, 0));
    // The two bottom corners of the 120 by 30 control lie away from the single text line at the
    // top, so they show the brush alone.
    EXPECT_EQ(RGB(200, 0, 0), d->At(119, 29));
    EXPECT_EQ(RGB(200, 0, 0), d->At(0, 29));
    EXPECT_GT(crop.count(blue), 10);
    EXPECT_EQ(0, crop.count(kWhite));
    EXPECT_EQ(0, crop.count(kBlack));
    DeleteObject(red);
}

TEST_F(PaintTest, CtlColorAnswersReachEachKindOfControl)
{
    HBRUSH green = CreateSolidBrush(RGB(0, 160, 0));
    std::vector<UINT> asked;
    on_parent_ = [&](HWND, UINT msg, WPARAM, LPARAM, LRESULT *answer) {
        // The WM_CTLCOLOR messages have consecutive numbers from the message box's to the
        // static's, so one range check catches them all.
        if (msg < WM_CTLCOLORMSGBOX || msg > WM_CTLCOLORSTATIC)
            return false;
        asked.push_back(msg);
        *answer = (LRESULT)green;
        return true;
    };
    struct Case {
        const char *what;
        LPCWSTR cls;
        DWORD style;
        // The message the control must ask with. A read-only edit asks as a static does, not as an
        // editable one.
        UINT msg;
    } const cases[] = {
        {"button", WC_BUTTON, BS_AUTOCHECKBOX, WM_CTLCOLORBTN},
        {"edit", WC_EDIT, ES_LEFT, WM_CTLCOLOREDIT},
        {"read-only edit", WC_EDIT, ES_READONLY, WM_CTLCOLORSTATIC},
        {"list box", WC_LISTBOX, 0, WM_CTLCOLORLISTBOX},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HWND h = Control(c.cls, c.style, u"x", 60, 30);
        // Drops requests made during creation, so front() is the first one that the print caused.
        asked.clear();
        auto d = Print(h);
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(c.msg, asked.front());
        // Near the bottom right of the 60 by 30 control, well away from the short text "x".
        EXPECT_EQ(RGB(0, 160, 0), d->At(58, 28)) << "the brush fills the background";
        DestroyWindow(h);
    }
    DeleteObject(green);
}

TEST_F(PaintTest, AnOwnerDrawnButtonAsksItsParentToDrawEachState)
{
    std::vector<DRAWITEMSTRUCT> drawn;
    on_parent_ = [&](HWND, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT *answer) {
        if (msg != WM_DRAWITEM)
            return false;
        EXPECT_EQ(42u, wParam);
        // Copied because the structure belongs to the sender and is only good during the message.
        // Its hDC is later compared but not drawn with.
        drawn.push_back(*(const DRAWITEMSTRUCT *)lParam);
        *answer = TRUE;
        return true;
    };
    struct Case {
        const char *what;
        std::function<void(HWND)> act;
        bool print;  // print afterwards (ODA_DRAWENTIRE) or take the change's own call
        UINT action, state;
    } const cases[] = {
        {"plain", [](HWND) {}, true, ODA_DRAWENTIRE, 0},
        {"pushed", [](HWND b) { SendMessageW(b, BM_SETSTATE, TRUE, 0); }, false, ODA_SELECT, ODS_SELECTED},
        {"pushed, printed", [](HWND b) { SendMessageW(b, BM_SETSTATE, TRUE, 0); }, true, ODA_DRAWENTIRE,
         ODS_SELECTED},
        {"focused", [](HWND b) { SetFocus(b); }, false, ODA_FOCUS, ODS_FOCUS},
        {"focused, printed", [](HWND b) { SetFocus(b); }, true, ODA_DRAWENTIRE, ODS_FOCUS},
        {"disabled", [](HWND b) { EnableWindow(b, FALSE); }, true, ODA_DRAWENTIRE, ODS_DISABLED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HWND b = Control(WC_BUTTON, BS_OWNERDRAW, u"od", 50, 20, 42);
        // Moving the button to 10,20 makes the rectangle check below meaningful: rcItem must still
        // start at 0,0, so it is in the button's coordinates and not the parent's.
        SetWindowPos(b, nullptr, 10, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        c.act(b);
        std::unique_ptr<DibDc> d;
        if (c.print) {
            // For a printed case only the print's request may count. Without a print, the request
            // that the action itself caused is kept and checked.
            drawn.clear();
            d = Print(b);
        }
        ASSERT_FALSE(drawn.empty());
        // The last request is the one that matters; creation or the steps of the action may have
        // caused earlier ones.
        const DRAWITEMSTRUCT &dis = drawn.back();
        EXPECT_EQ((UINT)ODT_BUTTON, dis.CtlType);
        EXPECT_EQ(42u, dis.CtlID);
        EXPECT_EQ(c.action, dis.itemAction);
        EXPECT_EQ(c.state, dis.itemState);
        EXPECT_EQ(b, dis.hwndItem);
        if (d) {
            EXPECT_EQ(d->dc(), dis.hDC);
        }
        EXPECT_NE(nullptr, dis.hDC);
        EXPECT_EQ(0, dis.rcItem.left);
        EXPECT_EQ(0, dis.rcItem.top);
        EXPECT_EQ(50, dis.rcItem.right);
        EXPECT_EQ(20, dis.rcItem.bottom);
        // Takes the focus away before the button goes. That can cause another draw request, so the
        // list is emptied after it and the next case starts with none.
        SetFocus(parent_);
        DestroyWindow(b);
        drawn.clear();
    }
}

TEST_F(PaintTest, AMultilineCheckBoxWrapsItsTextOverSeveralLines)
{
    const std::u16string text = u"A check box label long enough to need three or four lines";
    HWND one = Control(WC_BUTTON, BS_AUTOCHECKBOX, text.c_str(), 100, 80);
    HWND many = Control(WC_BUTTON, BS_AUTOCHECKBOX | BS_MULTILINE, text.c_str(), 100, 80, 8);
    auto d1 = Print(one), dn = Print(many);
    // The text alone: right of the box.
    const RECT label = {20, 0, 100, 80};
    Crop c1 = CropOf(*d1, label, kWhite), cn = CropOf(*dn, label, kWhite);
    const int line = LineHeight();
    EXPECT_LE(c1.rows(), line);
    // Two lines of text cover at most 2 * line rows, so a taller crop needs at least a third line.
    // With a line height of 13, for example, 27 rows cannot come from two lines.
    EXPECT_GT(cn.rows(), 2 * line);
}

TEST_F(PaintTest, AStaticBitmapShowsTheImageItWasGiven)
{
    // Each of the 24 pixels gets its own colour: red rises by 10 and blue falls by 10, with green
    // fixed. Pixel 0 is 0x0033FF and pixel 1 is 0x0A33F5, so a shifted, mirrored or
    // channel-swapped image fails.
    uint32_t px[6 * 4];
    for (int i = 0; i < 24; ++i)
        px[i] = (uint32_t)(i * 10) << 16 | 0x3300 | (uint32_t)(255 - i * 10);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = 6;
    // The negative height makes the rows run from the top down, so px[0] is the top left pixel. At
    // 32 bits a row needs no padding, and one memcpy fills the bitmap.
    bi.bmiHeader.biHeight = -4;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void *bits = nullptr;
    HBITMAP bm = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    memcpy(bits, px, sizeof px);
    HWND s = Control(WC_STATIC, SS_BITMAP, u"", 20, 20);
    // STM_SETIMAGE returns the image it replaces, and a new control has none.
    EXPECT_EQ(nullptr, (HBITMAP)SendMessageW(s, STM_SETIMAGE, IMAGE_BITMAP, (LPARAM)bm));
    EXPECT_EQ(bm, (HBITMAP)SendMessageW(s, STM_GETIMAGE, IMAGE_BITMAP, 0));
    // The control took the bitmap's size.
    RECT rc = {};
    GetClientRect(s, &rc);
    EXPECT_EQ(6, rc.right);
    EXPECT_EQ(4, rc.bottom);
    auto d = Print(s);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            const uint32_t p = px[y * 6 + x];
            // The bitmap holds red in the high byte and a COLORREF holds it in the low one, so the
            // channels are taken apart and put together again.
            ASSERT_EQ(RGB(p >> 16, (p >> 8) & 0xFF, p & 0xFF), d->At(x, y)) << x << "," << y;
        }
    DestroyWindow(s);
    // Centred, the control keeps its size and its background around the image.
    s = Control(WC_STATIC, SS_BITMAP | SS_CENTERIMAGE, u"", 20, 20);
    SendMessageW(s, STM_SETIMAGE, IMAGE_BITMAP, (LPARAM)bm);
    d = Print(s);
    const uint32_t first = px[0];
    // Centring a 6 by 4 image in 20 by 20 puts its corner at (20 - 6) / 2 = 7 and (20 - 4) / 2 =
    // 8. The image then covers columns 7 to 12 and rows 8 to 11, which leaves 1,1 and 18,18 as
    // background.
    EXPECT_EQ(RGB(first >> 16, (first >> 8) & 0xFF, first & 0xFF), d->At(7, 8));
    EXPECT_EQ(kWhite, d->At(1, 1));
    EXPECT_EQ(kWhite, d->At(18, 18));
    DestroyWindow(s);
    // The bitmap stays the test's own: it outlived the first control, served the second, and is
    // deleted after both.
    DeleteObject(bm);
}

TEST_F(PaintTest, APasswordEditDrawsStarsInPlaceOfItsCharacters)
{
    HWND secret = Control(WC_EDIT, ES_PASSWORD, u"Wig", 80, 20);
    HWND stars = Control(WC_EDIT, ES_LEFT, u"***", 80, 20, 8);
    HWND plain = Control(WC_EDIT, ES_LEFT, u"Wig", 80, 20, 9);
    auto ds = Print(secret), dst = Print(stars), dp = Print(plain);
    // The colour tallies are compared, not the positions. The edit with the real text serves as
    // the counterexample: its tally must differ, or the match with the stars would prove nothing.
    Crop cs = CropOf(*ds, All(secret), kWhite), cst = CropOf(*dst, All(stars), kWhite),
         cp = CropOf(*dp, All(plain), kWhite);
    EXPECT_FALSE(cs.empty());
    EXPECT_EQ(cst.colors, cs.colors) << "the same pixels as three stars";
    EXPECT_NE(cp.colors, cs.colors);
}

TEST_F(PaintTest, AnEditShowsItsSelectionInTheHighlightColour)
{
    HWND e = Control(WC_EDIT, ES_LEFT, u"select me", 100, 20);
    auto before = Print(e);
    EXPECT_EQ(0, CropOf(*before, All(e), kWhite).count(GetSysColor(COLOR_HIGHLIGHT)));
    // The end is exclusive, so 0 to 6 selects the six letters of "select" and leaves " me" as it
    // was. The test does not give the edit the focus, and the highlight must show all the same.
    SendMessageW(e, EM_SETSEL, 0, 6);
    auto after = Print(e);
    Crop c = CropOf(*after, All(e), kWhite);
    EXPECT_GT(c.count(GetSysColor(COLOR_HIGHLIGHT)), 20);
    EXPECT_GT(c.count(GetSysColor(COLOR_HIGHLIGHTTEXT)), 0);
}

TEST_F(PaintTest, AListBoxHighlightsTheSelectedItemInItsRow)
{
    HWND l = Control(WC_LISTBOX, 0, u"", 100, 60);
    for (LPCWSTR s : {u"one", u"two", u"three"})
        SendMessageW(l, LB_ADDSTRING, 0, (LPARAM)s);
    SendMessageW(l, LB_SETCURSEL, 1, 0);
    RECT item;
    SendMessageW(l, LB_GETITEMRECT, 1, (LPARAM)&item);
    auto d = Print(l);
    const COLORREF hl = GetSysColor(COLOR_HIGHLIGHT);
    // The item rectangle is in client coordinates, which are also the picture's. Passing the
    // highlight as the background affects only the edges, so count(hl) still works.
    Crop in = CropOf(*d, item, hl);
    EXPECT_GT(in.count(hl), 0);
    EXPECT_GT(in.count(GetSysColor(COLOR_HIGHLIGHTTEXT)), 0);
    RECT first;
    SendMessageW(l, LB_GETITEMRECT, 0, (LPARAM)&first);
    // The row above must hold no highlight at all, so a fill that spills over its row is caught.
    EXPECT_EQ(0, CropOf(*d, first, kWhite).count(hl));
}

TEST_F(PaintTest, AScrollBarsThumbFollowsItsPosition)
{
    HWND sb = Control(WC_SCROLLBAR, SBS_HORZ, u"", 120, 16);
    SCROLLINFO si = {sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 0, 0};
    SetScrollInfo(sb, SB_CTL, &si, FALSE);
    auto at0 = Print(sb);
    si.fMask = SIF_POS;
    // The furthest position the bar can take: 99 - (10 - 1) = 90. The mask is SIF_POS alone, so
    // range and page stay as they were set.
    si.nPos = 90;
    SetScrollInfo(sb, SB_CTL, &si, FALSE);
    auto at90 = Print(sb);
    // The thumb's face colour: where it is along the track.
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    // Leaves out 16 pixels at each end of the 120 pixel bar, where the arrows are. Their faces
    // have the thumb's colour and would stretch both crops to the same edges.
    const RECT track = {16, 2, 104, 14};
    Crop t0 = CropOf(*at0, track, GetSysColor(COLOR_SCROLLBAR)), t90 = CropOf(*at90, track, GetSysColor(COLOR_SCROLLBAR));
    ASSERT_FALSE(t0.empty());
    ASSERT_FALSE(t90.empty());
    EXPECT_GT(t0.count(face), 0);
    // Both crops use the track colour as background, so their edges are the thumb's. The check
    // asks for no overlap: the thumb at 0 must end before the thumb at 90 begins.
    EXPECT_LT(t0.right, t90.left) << "the thumb moved right";
}

TEST_F(PaintTest, ADropDownListShowsItsSelectionAndItsArrow)
{
    HWND c = Control(WC_COMBOBOX, CBS_DROPDOWNLIST, u"", 120, 80);
    SendMessageW(c, CB_ADDSTRING, 0, (LPARAM)u"Chosen");
    // Printed after the item was added but before it was selected, so an item that shows without
    // being chosen fails the test.
    auto empty = Print(c);
    SendMessageW(c, CB_SETCURSEL, 0, 0);
    auto chosen = Print(c);
    RECT field = All(c);
    const int arrow = GetSystemMetrics(SM_CXVSCROLL);
    const RECT text = {0, 0, field.right - arrow, field.bottom};
    // Three pixels are cut off on each side to keep the frame's black out of the count; what
    // remains is only the text field.
    EXPECT_EQ(0, CropOf(*empty, RECT{3, 3, text.right - 3, field.bottom - 3}, kWhite).count(kBlack));
    EXPECT_GT(CropOf(*chosen, RECT{3, 3, text.right - 3, field.bottom - 3}, kWhite).count(kBlack), 5);
    const RECT button = {field.right - arrow + 2, 2, field.right - 2, field.bottom - 2};
    EXPECT_GT(CropOf(*empty, button, GetSysColor(COLOR_BTNFACE)).count(kBlack), 3) << "the arrow";
}

// The dialog procedure is a plain function that cannot capture a test's locals, so its brush is
// passed through this variable. It must be set before the procedure is installed, since null has
// the same value as FALSE, no answer.
HBRUSH g_dialog_brush = nullptr;

INT_PTR CALLBACK ColouredDialog(HWND, UINT msg, WPARAM, LPARAM)
{
    // For the WM_CTLCOLOR messages a dialog procedure returns the brush itself rather than TRUE
    // with a result stored in the window.
    return msg == WM_CTLCOLORDLG ? (INT_PTR)g_dialog_brush : FALSE;
}

TEST_F(PaintTest, TheDialogBackgroundIsWhiteOrWhatCtlColorDlgAnswers)
{
    HWND dlg = CreateWindowExW(0, WC_DIALOG, u"", WS_POPUP, 0, 0, 50, 40, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, dlg);
    DibDc d(50, 40);
    d.Clear(RGB(1, 2, 3));
    SendMessageW(dlg, WM_PRINTCLIENT, (WPARAM)d.dc(), PRF_CLIENT);
    // Opposite corners of the 50 by 40 dialog. The DC was filled with another colour, so the white
    // must come from the dialog.
    EXPECT_EQ(kWhite, d.At(0, 0));
    EXPECT_EQ(kWhite, d.At(49, 39));
    g_dialog_brush = CreateSolidBrush(RGB(250, 250, 0));
    SetWindowLongPtrW(dlg, DWLP_DLGPROC, (LONG_PTR)ColouredDialog);
    // Erases into the same DC, which is white by now, so the new colour at the corners can only
    // come from this call.
    SendMessageW(dlg, WM_ERASEBKGND, (WPARAM)d.dc(), 0);
    EXPECT_EQ(RGB(250, 250, 0), d.At(0, 0));
    EXPECT_EQ(RGB(250, 250, 0), d.At(49, 39));
    // The window goes before the brush, so the procedure is no longer asked once the handle is
    // dead.
    DestroyWindow(dlg);
    DeleteObject(g_dialog_brush);
    g_dialog_brush = nullptr;
}

HBRUSH g_static_brush = nullptr;

INT_PTR CALLBACK ColouredStatics(HWND, UINT msg, WPARAM, LPARAM)
{
    return msg == WM_CTLCOLORSTATIC ? (INT_PTR)g_static_brush : FALSE;
}

// A control that paints its own background with its parent's static brush
// (a header) gets the system's one from a dialog that answers none.
TEST_F(PaintTest, ADialogAnswersTheStaticBrushUnlessItsProcedureGivesOne)
{
    HWND dlg = CreateWindowExW(0, WC_DIALOG, u"", WS_POPUP, 0, 0, 50, 40, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, dlg);
    // Only there to provide a valid DC for the message; its pixels are not read.
    DibDc d(4, 4);
    // GetSysColorBrush returns the system's shared brush, so the handles themselves can be
    // compared and this one must not be deleted.
    EXPECT_EQ((LRESULT)GetSysColorBrush(COLOR_STATIC), SendMessageW(dlg, WM_CTLCOLORSTATIC, (WPARAM)d.dc(), 0));
    g_static_brush = CreateSolidBrush(RGB(250, 250, 0));
    SetWindowLongPtrW(dlg, DWLP_DLGPROC, (LONG_PTR)ColouredStatics);
    EXPECT_EQ((LRESULT)g_static_brush, SendMessageW(dlg, WM_CTLCOLORSTATIC, (WPARAM)d.dc(), 0));
    DestroyWindow(dlg);
    DeleteObject(g_static_brush);
    g_static_brush = nullptr;
}

}  // namespace

namespace {

// Clears the parent's handler when a test's records go out of scope.
struct ForgetHandler {
    // A reference to the fixture's on_parent_, so the destructor empties the real handler. The
    // parent is destroyed in TearDown, after the test's locals are gone, and its messages must not
    // reach a lambda that refers to them.
    msgseq::Handler &h;
    ~ForgetHandler() { h = nullptr; }
};

// The WM_DRAWITEM a parent got, as a line: item, action, state, row, data.
std::string DrawItemLine(const DRAWITEMSTRUCT &d)
{
    // For example, "2 id9 item1 act4 st17 20-40 data102" is a list box (2) with a focus change (4)
    // on row 1, whose state 17 is selected (1) plus focused (16). The item is cast to int so that
    // the "no item" value reads as -1.
    return std::to_string(d.CtlType) + " id" + std::to_string(d.CtlID) + " item" + std::to_string((int)d.itemID) +
           " act" + std::to_string(d.itemAction) + " st" + std::to_string(d.itemState) + " " +
           std::to_string(d.rcItem.top) + "-" + std::to_string(d.rcItem.bottom) + " data" +
           std::to_string((long long)d.itemData);
}

}  // namespace

TEST_F(PaintTest, AnOwnerDrawnListTellsItsParentWhatToDrawForEachChange)
{
    std::vector<std::string> drawn;
    std::vector<MEASUREITEMSTRUCT> measured;
    // The handler goes before what it records into.
    ForgetHandler forget{on_parent_};
    on_parent_ = [&](HWND, UINT msg, WPARAM, LPARAM lParam, LRESULT *answer) {
        if (msg == WM_MEASUREITEM) {
            auto *m = (MEASUREITEMSTRUCT *)lParam;
            // Copied before the height is filled in, so the record holds what the control sent.
            // The 20 set next is what puts the rows at 0-20, 20-40 and 40-60 in the expected
            // lines.
            measured.push_back(*m);
            m->itemHeight = 20;
            *answer = TRUE;
            return true;
        }
        if (msg == WM_DRAWITEM) {
            drawn.push_back(DrawItemLine(*(const DRAWITEMSTRUCT *)lParam));
            *answer = TRUE;
            return true;
        }
        return false;
    };
    // Without LBS_HASSTRINGS the values added are the items' data.
    HWND l = Control(WC_LISTBOX, LBS_OWNERDRAWFIXED, nullptr, 100, 80, 9);
    ASSERT_EQ(1u, measured.size());
    EXPECT_EQ((UINT)ODT_LISTBOX, measured[0].CtlType);
    EXPECT_EQ(9u, measured[0].CtlID);
    EXPECT_EQ(20, SendMessageW(l, LB_GETITEMHEIGHT, 0, 0)) << "the parent's answer is the item height";
    for (LPARAM v : {101, 102, 103})
        SendMessageW(l, LB_ADDSTRING, 0, v);
    // Without strings the search compares the item data, so 102 is found at index 1. LB_GETTEXT
    // likewise copies out the value itself and returns its size.
    EXPECT_EQ(1, SendMessageW(l, LB_FINDSTRING, (WPARAM)-1, 102));
    LPARAM back = 0;
    EXPECT_EQ((LRESULT)sizeof back, SendMessageW(l, LB_GETTEXT, 2, (LPARAM)&back));
    EXPECT_EQ(103, back);

    // The cases run in order on one list box, and each starts from the selection and focus the
    // last one left. Adding, removing or moving a case changes what the following ones must
    // expect.
    struct Case {
        const char *what;
        std::function<void()> act;
        std::vector<std::string> want;
    } cases[] = {
        {"a paint: every row entire, the selection marked",
         [&] {
             SendMessageW(l, LB_SETCURSEL, 1, 0);
             // Throws away what the selection change drew, so only the print's rows are compared.
             drawn.clear();
             Print(l);
         },
         {"2 id9 item0 act1 st0 0-20 data101", "2 id9 item1 act1 st1 20-40 data102",
          "2 id9 item2 act1 st0 40-60 data103"}},
        {"the focus comes: the selected row's focus",
         [&] { SetFocus(l); },
         {"2 id9 item1 act4 st17 20-40 data102"}},
        {"a tap on another row: both rows' selection",
         [&] { SendMessageW(l, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 45)); },
         {"2 id9 item1 act2 st0 20-40 data102", "2 id9 item2 act2 st17 40-60 data103",
          "2 id9 item1 act4 st0 20-40 data102", "2 id9 item2 act4 st17 40-60 data103"}},
        {"the focus goes",
         [&] { SetFocus(parent_); },
         {"2 id9 item2 act4 st1 40-60 data103"}},
        {"disabled: every row says so",
         [&] {
             EnableWindow(l, FALSE);
             drawn.clear();
             Print(l);
             // Enabled again inside the case, after the print, so the expected lines also demand
             // that this sends no draw request of its own.
             EnableWindow(l, TRUE);
         },
         {"2 id9 item0 act1 st4 0-20 data101", "2 id9 item1 act1 st4 20-40 data102",
          "2 id9 item2 act1 st5 40-60 data103"}},
        {"an empty list with the focus: item -1's focus",
         [&] {
             SendMessageW(l, LB_RESETCONTENT, 0, 0);
             SetFocus(l);
             drawn.clear();
             Print(l);
         },
         {"2 id9 item-1 act4 st16 0-20 data0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        drawn.clear();
        c.act();
        // Compares the whole list, so an extra, missing or reordered request fails.
        EXPECT_EQ(c.want, drawn);
    }
}

TEST_F(PaintTest, AnOwnerDrawnComboBoxMeasuresItsFieldAndItemsAndDrawsTheField)
{
    std::vector<std::string> drawn;
    std::vector<int> measured;
    // The handler goes before what it records into.
    ForgetHandler forget{on_parent_};
    on_parent_ = [&](HWND, UINT msg, WPARAM, LPARAM lParam, LRESULT *answer) {
        if (msg == WM_MEASUREITEM) {
            auto *m = (MEASUREITEMSTRUCT *)lParam;
            EXPECT_EQ((UINT)ODT_COMBOBOX, m->CtlType);
            measured.push_back((int)m->itemID);
            // Item -1 asks for the height of the field and item 0 for that of the list's rows. Two
            // different answers show which one ends up where.
            m->itemHeight = m->itemID == (UINT)-1 ? 24 : 18;
            *answer = TRUE;
            return true;
        }
        if (msg == WM_DRAWITEM) {
            drawn.push_back(DrawItemLine(*(const DRAWITEMSTRUCT *)lParam));
            *answer = TRUE;
            return true;
        }
        return false;
    };
    HWND c = Control(WC_COMBOBOX, CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, nullptr, 100, 100, 4);
    EXPECT_EQ((std::vector<int>{-1, 0}), measured);
    EXPECT_EQ(18, SendMessageW(c, CB_GETITEMHEIGHT, 0, 0));
    // The parent's 24 for the field plus 6 for the frame.
    EXPECT_EQ(30, SendMessageW(c, CB_GETITEMHEIGHT, (WPARAM)-1, 0)) << "the field is its item and its frame";
    SendMessageW(c, CB_ADDSTRING, 0, (LPARAM)u"one");
    SendMessageW(c, CB_SETITEMDATA, 0, 77);
    SendMessageW(c, CB_SETCURSEL, 0, 0);
    drawn.clear();
    Print(c);
    ASSERT_EQ(1u, drawn.size());
    // A find result of 0 means that the line starts with this text: combo box (3), id 4, row 0,
    // drawn entire and selected. The rectangle that follows is left open.
    EXPECT_EQ(0u, drawn[0].find("3 id4 item0 act1 st1 ")) << drawn[0];
    EXPECT_NE(std::string::npos, drawn[0].find("data77"));
}

TEST_F(PaintTest, TheDroppedListIsAWindowAboveTheDialogThatDrawsTheItemsAndClosesWhenCancelled)
{
    std::vector<int> notes;
    // The handler goes before what it records into.
    ForgetHandler forget{on_parent_};
    on_parent_ = [&](HWND, UINT msg, WPARAM wParam, LPARAM, LRESULT *) {
        if (msg == WM_COMMAND)
            notes.push_back(HIWORD(wParam));
        // Only listens: the false leaves each message to DefWindowProcW.
        return false;
    };
    const int screen_cy = GetSystemMetrics(SM_CYSCREEN);
    struct Case {
        const char *what;
        int y;           // the combo box's top on the screen
        bool upward;
    } cases[] = {
        {"room below: the list hangs below the field", 10, false},
        {"no room below: it opens upward", screen_cy - 30, true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        HWND c = Control(WC_COMBOBOX, CBS_DROPDOWNLIST, nullptr, 100, 200, 5);
        // The parent sits at the screen's origin without a frame, so this y is also the screen's.
        // The height of 200 includes room for the dropped list.
        MoveWindow(c, 0, k.y, 100, 200, FALSE);
        for (LPCWSTR s : {u"alpha", u"beta", u"gamma"})
            SendMessageW(c, CB_ADDSTRING, 0, (LPARAM)s);
        SendMessageW(c, CB_SETCURSEL, 1, 0);
        SetFocus(c);
        // Filling the box and giving it the focus may notify too; only what opening and closing
        // send is compared.
        notes.clear();
        ASSERT_TRUE(SendMessageW(c, CB_SHOWDROPDOWN, TRUE, 0));
        // FindWindowW searches top-level windows only, so a list made as a child would not be
        // found.
        HWND list = FindWindowW(u"ComboLBox", nullptr);
        ASSERT_NE(nullptr, list);
        EXPECT_TRUE(IsWindowVisible(list));
        EXPECT_FALSE(GetWindowLongW(list, GWL_STYLE) & WS_CHILD);
        EXPECT_EQ(parent_, GetWindow(list, GW_OWNER));
        EXPECT_EQ(c, GetFocus()) << "the list does not take the focus";
        RECT field, r;
        GetWindowRect(c, &field);
        GetWindowRect(list, &r);
        const int item = (int)SendMessageW(c, CB_GETITEMHEIGHT, 0, 0);
        // Together the two limits allow three rows and a border of less than one row in all.
        EXPECT_GE(r.bottom - r.top, 3 * item) << "every item fits";
        EXPECT_LT(r.bottom - r.top, 4 * item) << "no taller than its items";
        if (k.upward)
            EXPECT_EQ(field.top, r.bottom);
        else
            EXPECT_EQ(field.bottom, r.top);
        EXPECT_GE(r.top, 0);
        EXPECT_LE(r.bottom, screen_cy);
        // The selected row is highlighted, the others are not.
        auto d = Print(list);
        RECT client = All(list);
        // Row 0 is "alpha" and row 1 the selected "beta", each `item` pixels high from the top of
        // the list.
        const Crop rows[] = {CropOf(*d, RECT{0, 0, client.right, item}, kWhite),
                             CropOf(*d, RECT{0, item, client.right, 2 * item}, kWhite)};
        EXPECT_EQ(0, rows[0].count(GetSysColor(COLOR_HIGHLIGHT)));
        EXPECT_GT(rows[1].count(GetSysColor(COLOR_HIGHLIGHT)), 0);
        // Escape closes it without a choice.
        SendMessageW(c, WM_KEYDOWN, VK_ESCAPE, 0);
        EXPECT_FALSE(IsWindow(list));
        // The cancel notice must come before the close notice, and the selection checked next must
        // still be 1.
        EXPECT_EQ((std::vector<int>{CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP}), notes);
        EXPECT_EQ(1, SendMessageW(c, CB_GETCURSEL, 0, 0));
        // A tap beside the items closes it too.
        SendMessageW(c, CB_SHOWDROPDOWN, TRUE, 0);
        list = FindWindowW(u"ComboLBox", nullptr);
        ASSERT_NE(nullptr, list);
        notes.clear();
        // y is -5, above the list's client area. The message goes straight to the list, so the
        // test does not depend on the mouse capture to deliver it.
        SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, -5));
        SendMessageW(list, WM_LBUTTONUP, 0, MAKELPARAM(5, -5));
        EXPECT_FALSE(IsWindow(list));
        EXPECT_EQ((std::vector<int>{CBN_SELENDCANCEL, CBN_CLOSEUP}), notes);
        DestroyWindow(c);
    }
}
