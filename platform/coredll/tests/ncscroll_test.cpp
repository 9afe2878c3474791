// A window's own scroll bar: the clamping of its position, the client area
// it takes while it shows, its hit-testing, the WM_VSCROLL its taps and
// drags send, and its painting at both screen densities.

#include <windows.h>

#include <cstring>
#include <mutex>
#include <set>

#include "coredll/user/msgqueue.h"
#include "coredll/user/window.h"
#include "dialogtest.h"

using msgseq::TheLog;

namespace {

class NcScrollTest : public dlgtest::DialogTest {
protected:
    // A window on a UI thread with a vertical bar (0..99, page 20) that
    // moves its position as the page of an options sheet does, recording
    // each WM_VSCROLL as "code:pos".
    HWND StartScrolling(msgseq::UiThread **ui)
    {
        SetHandler([this](HWND h, UINT msg, WPARAM w, LPARAM, LRESULT *r) {
            if (msg != WM_VSCROLL)
                return false;
            SCROLLINFO si = {sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
            GetScrollInfo(h, SB_VERT, &si);
            int pos = si.nPos;
            switch (LOWORD(w)) {
            case SB_LINEUP: pos -= 1; break;
            case SB_LINEDOWN: pos += 1; break;
            case SB_PAGEUP: pos -= 20; break;
            case SB_PAGEDOWN: pos += 20; break;
            case SB_THUMBTRACK: pos = HIWORD(w); captured_ = captured_ && GetCapture() == h; break;
            default: break;
            }
            si.fMask = SIF_POS;
            si.nPos = pos;
            SetScrollInfo(h, SB_VERT, &si, TRUE);
            std::lock_guard<std::mutex> lock(mu_);
            seen_.push_back(std::to_string(LOWORD(w)) + ":" + std::to_string(HIWORD(w)));
            *r = 0;
            return true;
        });
        HWND made = nullptr;
        msgseq::Latch up;
        *ui = new msgseq::UiThread([&] {
            made = Make("w", WS_POPUP | WS_VISIBLE, nullptr);
            SetWindowPos(made, HWND_TOP, 0, 26, 200, 200, SWP_NOACTIVATE);
            SCROLLINFO si = {sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 20, 0, 0};
            SetScrollInfo(made, SB_VERT, &si, TRUE);
            up.Open();
        });
        EXPECT_TRUE(up.Wait());
        return made;
    }
    std::vector<std::string> Seen()
    {
        std::lock_guard<std::mutex> lock(mu_);
        std::vector<std::string> out;
        out.swap(seen_);
        return out;
    }
    std::mutex mu_;
    std::vector<std::string> seen_;
    std::atomic<bool> captured_{true};
};

int PosOf(HWND h)
{
    SCROLLINFO si = {};
    EXPECT_TRUE(wince::ReadScrollInfo(h, SB_VERT, &si)) << wince::LastAutomationError();
    return si.nPos;
}

}  // namespace

TEST_F(NcScrollTest, ThePositionIsClampedToTheRangeLessThePage)
{
    HWND w = Make("w", WS_POPUP);
    struct Case {
        int min, max;
        UINT page;
        int pos;
        int want_pos;
        UINT want_page;
    } cases[] = {
        {0, 100, 10, 95, 91, 10},     // the last page starts at max - (page - 1)
        {0, 100, 10, 91, 91, 10},     // exactly there
        {0, 100, 0, 200, 100, 0},     // no page: up to max
        {0, 100, 1, 100, 100, 1},     // a page of one is no page
        {0, 100, 101, 50, 0, 101},    // the page covers the range: at min
        {0, 100, 500, 50, 0, 101},    // a page larger than the range is cut to it
        {10, 20, 5, 0, 10, 5},        // below min
        {-50, 50, 10, 50, 41, 10},    // a negative range
        {5, 0, 0, 3, 5, 0},           // max below min: the range is min alone
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.min) + ".." + std::to_string(c.max) + " page " + std::to_string(c.page) +
                     " pos " + std::to_string(c.pos));
        SCROLLINFO si = {sizeof si, SIF_ALL, c.min, c.max, c.page, c.pos, 0};
        EXPECT_EQ(c.want_pos, SetScrollInfo(w, SB_VERT, &si, FALSE));
        SCROLLINFO got = {sizeof got, SIF_ALL, 0, 0, 0, 0, 0};
        ASSERT_TRUE(GetScrollInfo(w, SB_VERT, &got));
        EXPECT_EQ(c.want_pos, got.nPos);
        EXPECT_EQ(c.want_page, got.nPage);
    }
}

TEST_F(NcScrollTest, TheBarTakesItsWidthFromTheClientAreaWhileItShows)
{
    std::vector<LPARAM> sizes;
    SetHandler([&](HWND, UINT msg, WPARAM, LPARAM l, LRESULT *) {
        if (msg == WM_SIZE)
            sizes.push_back(l);
        return false;
    });
    HWND w = Make("w", WS_POPUP | WS_VISIBLE);
    SetWindowPos(w, nullptr, 0, 26, 100, 120, SWP_NOZORDER | SWP_NOACTIVATE);
    HWND child = Make("c", WS_CHILD | WS_VISIBLE, w, 1);
    SetWindowPos(child, nullptr, 5, 6, 10, 10, SWP_NOZORDER | SWP_NOACTIVATE);
    const int bar = GetSystemMetrics(SM_CXVSCROLL);
    ASSERT_GT(bar, 0);
    sizes.clear();

    SCROLLINFO si = {sizeof si, SIF_RANGE | SIF_PAGE, 0, 99, 10, 0, 0};
    SetScrollInfo(w, SB_VERT, &si, TRUE);
    RECT rc;
    GetClientRect(w, &rc);
    EXPECT_EQ(100 - bar, rc.right);
    EXPECT_EQ(120, rc.bottom);
    ASSERT_EQ(1u, sizes.size());
    EXPECT_EQ(MAKELPARAM(100 - bar, 120), sizes[0]);
    RECT wr, cr;
    GetWindowRect(w, &wr);
    EXPECT_EQ(100, wr.right - wr.left);  // the window keeps its size
    GetWindowRect(child, &cr);
    EXPECT_EQ(5, cr.left);  // children keep their place
    EXPECT_EQ(32, cr.top);
    EXPECT_EQ(HTVSCROLL, SendMessageW(w, WM_NCHITTEST, 0, MAKELPARAM(100 - bar / 2, 80)));
    EXPECT_EQ(HTCLIENT, SendMessageW(w, WM_NCHITTEST, 0, MAKELPARAM(50, 80)));
    EXPECT_EQ(HTNOWHERE, SendMessageW(w, WM_NCHITTEST, 0, MAKELPARAM(150, 80)));
    EXPECT_EQ(w, WindowFromPoint(POINT{100 - bar / 2, 80}));

    si.nMax = 5;  // everything fits: the bar goes, the client area is whole again
    SetScrollInfo(w, SB_VERT, &si, TRUE);
    GetClientRect(w, &rc);
    EXPECT_EQ(100, rc.right);
    ASSERT_EQ(2u, sizes.size());
    EXPECT_EQ(MAKELPARAM(100, 120), sizes[1]);

    si.fMask |= SIF_DISABLENOSCROLL;  // shown anyway, disabled
    SetScrollInfo(w, SB_VERT, &si, TRUE);
    GetClientRect(w, &rc);
    EXPECT_EQ(100 - bar, rc.right);
    SetScrollInfo(w, SB_VERT, &si, TRUE);  // no change: no WM_SIZE
    EXPECT_EQ(3u, sizes.size());
}

TEST_F(NcScrollTest, TapsAndDragsOnTheBarSendTheScrollRequestsEachEndingWithEndScroll)
{
    msgseq::UiThread *ui = nullptr;
    HWND w = StartScrolling(&ui);
    ASSERT_TRUE(w);
    using wince::BarGesture;
    const std::string end = std::to_string(SB_ENDSCROLL) + ":0";
    auto code = [](int c, int pos) { return std::to_string(c) + ":" + std::to_string(pos); };
    struct Case {
        const char *what;
        int start;
        BarGesture gesture;
        int to;
        std::vector<std::string> seen;
        int pos;
    } cases[] = {
        {"line down", 0, BarGesture::LineDown, 0, {code(SB_LINEDOWN, 0), end}, 1},
        {"line up", 5, BarGesture::LineUp, 0, {code(SB_LINEUP, 0), end}, 4},
        {"page down", 0, BarGesture::PageDown, 0, {code(SB_PAGEDOWN, 0), end}, 20},
        {"page up", 50, BarGesture::PageUp, 0, {code(SB_PAGEUP, 0), end}, 30},
        {"thumb dragged down",
         0,
         BarGesture::Thumb,
         40,
         {code(SB_THUMBTRACK, 10), code(SB_THUMBTRACK, 20), code(SB_THUMBTRACK, 30), code(SB_THUMBTRACK, 40),
          code(SB_THUMBPOSITION, 40), end},
         40},
        {"thumb dragged to the bottom", 40, BarGesture::Thumb, 80,
         {code(SB_THUMBTRACK, 50), code(SB_THUMBTRACK, 60), code(SB_THUMBTRACK, 70), code(SB_THUMBTRACK, 80),
          code(SB_THUMBPOSITION, 80), end},
         80},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SCROLLINFO si = {sizeof si, SIF_POS, 0, 0, 0, c.start, 0};
        ASSERT_TRUE(wince::RunOnWindowThread(w, [&]() -> LRESULT { return SetScrollInfo(w, SB_VERT, &si, TRUE); },
                                             5000));
        Seen();
        ASSERT_TRUE(wince::ScrollWindowBar(w, SB_VERT, c.gesture, c.to)) << wince::LastAutomationError();
        EXPECT_EQ(c.seen, Seen());
        EXPECT_EQ(c.pos, PosOf(w));
    }
    EXPECT_TRUE(captured_);  // the capture was held while the thumb moved
    // The last page is where the page-down stops: nothing below the thumb.
    EXPECT_FALSE(wince::ScrollWindowBar(w, SB_VERT, BarGesture::PageDown));
    EXPECT_FALSE(wince::ScrollWindowBar(w, SB_HORZ, BarGesture::LineDown));  // no horizontal bar
    ui->Quit();
    delete ui;
}

TEST_F(NcScrollTest, TheBarIsPaintedAtBothDensities)
{
    for (const char *size : {"240x320", "480x800"}) {
        SCOPED_TRACE(size);
        store()->SetSetting("screen.size", size);
        msgseq::UiThread *ui = nullptr;
        HWND w = StartScrolling(&ui);
        ASSERT_TRUE(w);
        ASSERT_TRUE(wince::WaitForWindowThread(w));
        const int bar = GetSystemMetrics(SM_CXVSCROLL);
        EXPECT_EQ(strcmp(size, "240x320") == 0 ? 13 : 26, bar);
        wince::Screenshot shot;
        ASSERT_TRUE(wince::TakeScreenshot(w, &shot)) << wince::LastAutomationError();
        std::set<uint32_t> colours;
        for (int y = 0; y < shot.height; ++y)
            for (int x = shot.width - bar; x < shot.width; ++x)
                colours.insert(shot.At(x, y));
        // The arrows' marks and frames on their faces, the track: more than
        // one colour, and the track is not what the client shows beside it.
        EXPECT_GE(colours.size(), 2u);
        EXPECT_NE(shot.At(shot.width - bar / 2, shot.height / 2), shot.At(10, shot.height / 2));
        ui->Quit();
        delete ui;
    }
}
