// Painting on the window manager's side: what a WM_PAINT covers after an
// invalidation (rcPaint and the pixels drawn), WM_ERASEBKGND with the class
// brush, what hiding, moving, destroying and raising a window exposes in the
// windows beneath, where WM_PAINT comes among posted messages and timers,
// and the idle rule with an invalid window.

#include <windows.h>

#include <atomic>
#include <thread>
#include <vector>

#include "coredll/automation/automation.h"
#include "coredll/gdi/surface.h"
#include "testing/testsupport.h"

namespace {

const COLORREF kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255), kGreen = RGB(0, 255, 0);

// What a window of the test class saw and paints.
struct Painter {
    COLORREF colour = kRed;
    bool begin = true;        // false: the handler neither begins painting nor validates
    std::vector<RECT> paints;  // rcPaint of each WM_PAINT
    std::vector<BOOL> erased;  // fErase of each
    int erases = 0;            // WM_ERASEBKGND seen
};

LRESULT CALLBACK PainterProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    auto *p = (Painter *)GetWindowLongPtrW(h, GWLP_USERDATA);
    if (p && msg == WM_ERASEBKGND)
        p->erases++;
    if (!p || msg != WM_PAINT)
        return DefWindowProcW(h, msg, wp, lp);
    if (!p->begin) {
        p->paints.push_back(RECT{0, 0, 0, 0});
        return 0;
    }
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    p->paints.push_back(ps.rcPaint);
    p->erased.push_back(ps.fErase);
    // Fills far more than rcPaint: the DC's clip keeps it to the update region.
    RECT all = {0, 0, 1000, 1000};
    HBRUSH b = CreateSolidBrush(p->colour);
    FillRect(dc, &all, b);
    DeleteObject(b);
    EndPaint(h, &ps);
    return 0;
}

void Pump()
{
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&m);
}

COLORREF ScreenAt(int x, int y)
{
    uint32_t px = 0;
    RECT r = {x, y, x + 1, y + 1};
    wince::gdi::ReadScreenPixels(r, &px, 4);
    return wince::gdi::ColorrefOf(px);
}

// The bounding box of the screen pixels of one colour inside `within`.
RECT ColourBounds(COLORREF c, const RECT &within, int *count)
{
    RECT b = {1 << 20, 1 << 20, -1, -1};
    *count = 0;
    for (int y = within.top; y < within.bottom; ++y)
        for (int x = within.left; x < within.right; ++x)
            if (ScreenAt(x, y) == c) {
                ++*count;
                b.left = std::min<LONG>(b.left, x);
                b.top = std::min<LONG>(b.top, y);
                b.right = std::max<LONG>(b.right, x + 1);
                b.bottom = std::max<LONG>(b.bottom, y + 1);
            }
    return *count ? b : RECT{0, 0, 0, 0};
}

bool Same(const RECT &a, const RECT &b) { return EqualRect(&a, &b) != FALSE; }

class PaintTest : public testing_support::FreshImageTest {
protected:
    void SetUp() override
    {
        FreshImageTest::SetUp();
        WNDCLASSW wc = {};
        wc.lpfnWndProc = PainterProc;
        wc.lpszClassName = u"painter";
        RegisterClassW(&wc);
        wc.lpszClassName = u"greenpainter";
        wc.hbrBackground = CreateSolidBrush(kGreen);
        RegisterClassW(&wc);
        wc.lpszClassName = u"syspainter";
        wc.hbrBackground = (HBRUSH)(COLOR_HIGHLIGHT + 1);
        RegisterClassW(&wc);
    }
    void TearDown() override
    {
        for (HWND h : made_)
            if (IsWindow(h))
                DestroyWindow(h);
        Pump();
        FreshImageTest::TearDown();
    }
    HWND Make(Painter *p, RECT r, const char16_t *cls = u"painter", HWND parent = nullptr)
    {
        HWND h = CreateWindowExW(0, cls, u"", (parent ? WS_CHILD : WS_POPUP) | WS_VISIBLE, r.left, r.top,
                                 r.right - r.left, r.bottom - r.top, parent, nullptr, nullptr, nullptr);
        SetWindowLongPtrW(h, GWLP_USERDATA, (LONG_PTR)p);
        made_.push_back(h);
        return h;
    }
    std::vector<HWND> made_;
};

// After a first full paint, an invalidated part is all the next WM_PAINT
// covers: its rcPaint is the part's bounding box and only the parts' pixels
// take the new colour.
TEST_F(PaintTest, ASecondPaintCoversOnlyWhatWasInvalidated)
{
    struct Case {
        const char *what;
        std::vector<RECT> invalid;  // client coordinates; empty: InvalidateRect(NULL)
        std::vector<RECT> valid;    // validated again before the paint
        RECT want_paint;            // rcPaint
        int want_pixels;            // pixels repainted
    } cases[] = {
        {"a part", {{10, 10, 30, 20}}, {}, {10, 10, 30, 20}, 200},
        {"the whole client area", {}, {}, {0, 0, 100, 80}, 8000},
        {"two parts", {{0, 0, 10, 10}, {50, 50, 60, 70}}, {}, {0, 0, 60, 70}, 300},
        {"past the edge, clipped", {{90, 70, 200, 200}}, {}, {90, 70, 100, 80}, 100},
        {"a part validated again", {{0, 0, 40, 10}}, {{20, 0, 40, 10}}, {0, 0, 20, 10}, 200},
    };
    for (const Case &c : cases) {
        Painter p;
        const RECT where = {20, 40, 120, 120};
        HWND h = Make(&p, where);
        Pump();
        ASSERT_EQ(1u, p.paints.size()) << c.what;
        EXPECT_TRUE(Same(RECT{0, 0, 100, 80}, p.paints[0])) << c.what;
        p.colour = kBlue;
        if (c.invalid.empty())
            InvalidateRect(h, nullptr, FALSE);
        for (const RECT &r : c.invalid)
            InvalidateRect(h, &r, FALSE);
        for (const RECT &r : c.valid)
            ValidateRect(h, &r);
        RECT box;
        EXPECT_TRUE(GetUpdateRect(h, &box, FALSE)) << c.what;
        EXPECT_TRUE(Same(c.want_paint, box)) << c.what;
        Pump();
        ASSERT_EQ(2u, p.paints.size()) << c.what;
        EXPECT_TRUE(Same(c.want_paint, p.paints[1])) << c.what;
        int n;
        RECT blue = ColourBounds(kBlue, where, &n);
        OffsetRect(&blue, -where.left, -where.top);
        EXPECT_EQ(c.want_pixels, n) << c.what;
        EXPECT_TRUE(Same(c.want_paint, blue)) << c.what;
        EXPECT_FALSE(GetUpdateRect(h, nullptr, FALSE)) << c.what;
        DestroyWindow(h);
        Pump();
    }
}

// BeginPaint sends WM_ERASEBKGND when the erase flag is set; DefWindowProc
// fills with the class brush (a brush, a system colour index, the dialog
// class's white) and fErase says whether the window must still erase.
TEST_F(PaintTest, EraseBackgroundFillsWithTheClassBrush)
{
    struct Case {
        const char *what;
        const char16_t *cls;
        COLORREF want;  // the colour under the painted part
        BOOL fErase;
    } cases[] = {
        {"a solid brush", u"greenpainter", kGreen, FALSE},
        {"COLOR_HIGHLIGHT + 1", u"syspainter", GetSysColor(COLOR_HIGHLIGHT), FALSE},
        {"no brush: the window must erase", u"painter", kRed, TRUE},
    };
    for (const Case &c : cases) {
        Painter p;
        HWND h = Make(&p, RECT{0, 30, 60, 90}, c.cls);
        Pump();
        ASSERT_EQ(1u, p.erased.size()) << c.what;
        EXPECT_EQ(c.fErase, p.erased[0]) << c.what;
        EXPECT_EQ(1, p.erases) << c.what;
        // A paint that does not ask for erasing gets no WM_ERASEBKGND, and
        // the erase-only handler below shows what the brush leaves.
        InvalidateRect(h, nullptr, FALSE);
        Pump();
        EXPECT_EQ(1, p.erases) << c.what;
        p.begin = false;
        InvalidateRect(h, nullptr, TRUE);
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        EXPECT_EQ(c.fErase, ps.fErase) << c.what;
        EndPaint(h, &ps);
        EXPECT_EQ(c.fErase ? kRed : c.want, ScreenAt(30, 60)) << c.what;
        EXPECT_TRUE(dc != nullptr) << c.what;
        DestroyWindow(h);
        Pump();
    }
    // The dialog class's background is the device's dialog white.
    HWND d = CreateWindowExW(0, WC_DIALOG, u"", WS_POPUP | WS_VISIBLE, 0, 30, 50, 50, nullptr, nullptr, nullptr,
                             nullptr);
    made_.push_back(d);
    Pump();
    EXPECT_EQ(GetSysColor(COLOR_STATIC), ScreenAt(25, 55));
}

// What a window above covered is painted again by the window beneath when
// the one above is hidden, moved away, destroyed or lowered; the window
// beneath repaints that part only.
TEST_F(PaintTest, AWindowBeneathRepaintsWhatIsExposed)
{
    enum Change { kHide, kMove, kDestroy, kLower };
    struct Case {
        const char *what;
        Change change;
        RECT want;  // beneath's rcPaint, client coordinates
    } cases[] = {
        {"hidden", kHide, {40, 20, 100, 60}},
        {"moved right by 30", kMove, {40, 20, 70, 60}},
        {"destroyed", kDestroy, {40, 20, 100, 60}},
        {"put beneath", kLower, {40, 20, 100, 60}},
    };
    for (const Case &c : cases) {
        Painter below, above;
        HWND b = Make(&below, RECT{0, 30, 100, 130});
        above.colour = kBlue;
        HWND a = Make(&above, RECT{40, 50, 140, 90});
        Pump();
        ASSERT_EQ(1u, below.paints.size()) << c.what;
        EXPECT_EQ(kBlue, ScreenAt(50, 60)) << c.what;
        below.colour = kGreen;
        switch (c.change) {
        case kHide: ShowWindow(a, SW_HIDE); break;
        case kMove: SetWindowPos(a, nullptr, 70, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE); break;
        case kDestroy: DestroyWindow(a); break;
        case kLower: SetWindowPos(a, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE); break;
        }
        Pump();
        ASSERT_EQ(2u, below.paints.size()) << c.what;
        EXPECT_TRUE(Same(c.want, below.paints[1]))
            << c.what << ": " << below.paints[1].left << "," << below.paints[1].top << "," << below.paints[1].right
            << "," << below.paints[1].bottom;
        EXPECT_EQ(kGreen, ScreenAt(50, 60)) << c.what;
        EXPECT_EQ(kRed, ScreenAt(10, 40)) << c.what;  // never covered, not repainted
        DestroyWindow(b);
        if (IsWindow(a))
            DestroyWindow(a);
        Pump();
    }
}

// Invalidating a parent leaves its children valid (they are clipped out of
// its painting); RedrawWindow with RDW_ALLCHILDREN reaches them.
TEST_F(PaintTest, InvalidatingAParentLeavesItsChildrenAlone)
{
    Painter parent, child;
    HWND p = Make(&parent, RECT{0, 30, 100, 130});
    child.colour = kBlue;
    HWND c = Make(&child, RECT{10, 10, 50, 50}, u"painter", p);
    Pump();
    ASSERT_EQ(1u, child.paints.size());
    parent.colour = kGreen;
    InvalidateRect(p, nullptr, FALSE);
    Pump();
    EXPECT_EQ(1u, child.paints.size());
    EXPECT_EQ(kBlue, ScreenAt(20, 50));   // the child's pixels stay
    EXPECT_EQ(kGreen, ScreenAt(80, 100));  // the parent repainted around it
    RedrawWindow(p, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    EXPECT_EQ(2u, child.paints.size());
    EXPECT_FALSE(GetUpdateRect(c, nullptr, FALSE));
}

// WM_PAINT comes when nothing is posted, before WM_TIMER; PM_NOREMOVE and
// PM_REMOVE both leave it while the window is invalid.
TEST_F(PaintTest, PaintComesAfterPostedMessagesAndBeforeTimers)
{
    Painter p;
    HWND h = Make(&p, RECT{0, 30, 50, 80});
    Pump();
    SetTimer(h, 7, USER_TIMER_MINIMUM, nullptr);
    Sleep(USER_TIMER_MINIMUM * 3);
    InvalidateRect(h, nullptr, FALSE);
    PostMessageW(h, WM_USER + 1, 0, 0);
    MSG m;
    std::vector<UINT> order;
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    order.push_back(m.message);
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    order.push_back(m.message);
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));  // not painted yet: WM_PAINT again
    order.push_back(m.message);
    DispatchMessageW(&m);
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    order.push_back(m.message);
    EXPECT_EQ((std::vector<UINT>{WM_USER + 1, WM_PAINT, WM_PAINT, WM_TIMER}), order);
    KillTimer(h, 7);
}

// A WM_PAINT handler that neither begins painting nor validates gets one
// WM_PAINT per invalidation; a thread is not idle while one of its windows
// is invalid, even when its GetMessageW waits for another window only.
TEST_F(PaintTest, TheIdleRuleCountsInvalidWindows)
{
    Painter lazy;
    lazy.begin = false;
    HWND h = Make(&lazy, RECT{0, 30, 50, 80});
    Pump();
    EXPECT_EQ(1u, lazy.paints.size());
    EXPECT_FALSE(GetUpdateRect(h, nullptr, FALSE));

    std::atomic<HWND> other{nullptr}, invalid{nullptr};
    std::atomic<DWORD> tid{0};
    std::atomic<bool> stop{false};
    std::thread ui([&] {
        Painter a, b;
        HWND wa = Make(&a, RECT{0, 100, 40, 140});
        HWND wb = Make(&b, RECT{50, 100, 90, 140});
        Pump();
        other = wa;
        invalid = wb;
        tid = GetCurrentThreadId();
        MSG m;
        while (!stop && GetMessageW(&m, wa, 0, 0) > 0)
            DispatchMessageW(&m);
        DestroyWindow(wa);
        DestroyWindow(wb);
    });
    while (!tid)
        Sleep(1);
    EXPECT_TRUE(wince::WaitForThreadIdle(tid, 2000));
    InvalidateRect(invalid, nullptr, FALSE);
    EXPECT_FALSE(wince::WaitForThreadIdle(tid, 100));
    ValidateRect(invalid, nullptr);
    EXPECT_TRUE(wince::WaitForThreadIdle(tid, 2000));
    stop = true;
    PostMessageW(other, WM_NULL, 0, 0);
    ui.join();
}

}  // namespace
