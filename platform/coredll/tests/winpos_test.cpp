// Window state and position: showing and enabling, the focus and the
// activation, SetWindowPos and deferred batches, coordinates, and the
// screen's metrics and rotation.

#include <windows.h>

#include "dialogtest.h"

using msgseq::Seen;
using msgseq::TheLog;
using Seq = std::vector<std::string>;

namespace {

class WinPosTest : public dlgtest::DialogTest {};

// Used inside the predicates given to TheLog().Sequence. Messages not listed are left out of the
// sequence, so an expected sequence says nothing about them.
bool Kind(const Seen &s, std::initializer_list<UINT> msgs)
{
    for (UINT m : msgs)
        if (s.msg == m)
            return true;
    return false;
}

}  // namespace

TEST_F(WinPosTest, SetWindowPosTellsWhatChangedAndNothingWhenNothingDid)
{
    // Both locals are captured by reference in the handler, so the test can steer it and read from
    // it between calls. A forced_width of zero turns the override off, which keeps the table below
    // unaffected.
    UINT changed_flags = 0;
    int forced_width = 0;
    SetHandler([&](HWND, UINT msg, WPARAM, LPARAM l, LRESULT *) {
        if (msg == WM_WINDOWPOSCHANGED)
            changed_flags = ((const WINDOWPOS *)l)->flags;
        if (msg == WM_WINDOWPOSCHANGING && forced_width)
            ((WINDOWPOS *)l)->cx = forced_width;  // a procedure may change what it is given
        return false;
    });
    HWND w = Make("w", WS_POPUP);
    auto moves = [](const Seen &s) {
        return Kind(s, {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE});
    };
    struct Case {
        const char *what;
        int x, y, cx, cy;
        UINT flags;
        Seq seen;
        // These are compared after being combined with the flags passed in: "moved only" expects
        // SWP_NOSIZE, SWP_NOZORDER and SWP_NOACTIVATE plus SWP_NOCLIENTSIZE.
        UINT changed;  // the client flags WM_WINDOWPOSCHANGED carried
    } cases[] = {
        {"moved and sized", 10, 20, 30, 40, SWP_NOZORDER | SWP_NOACTIVATE,
         {"w:WM_WINDOWPOSCHANGING", "w:WM_WINDOWPOSCHANGED", "w:WM_SIZE", "w:WM_MOVE"}, 0},
        {"the same again", 10, 20, 30, 40, SWP_NOZORDER | SWP_NOACTIVATE, {"w:WM_WINDOWPOSCHANGING"}, 0},
        {"moved only", 11, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE,
         {"w:WM_WINDOWPOSCHANGING", "w:WM_WINDOWPOSCHANGED", "w:WM_MOVE"}, SWP_NOCLIENTSIZE},
        {"sized only", 0, 0, 31, 41, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE,
         {"w:WM_WINDOWPOSCHANGING", "w:WM_WINDOWPOSCHANGED", "w:WM_SIZE"}, SWP_NOCLIENTMOVE},
    };
    // The cases share one window and depend on their order: "the same again" changes nothing only
    // because the case before it left the window at 10, 20 with size 30 by 40.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing here keeps the messages of the window's creation and of the previous case out
        // of this case's sequence.
        TheLog().Clear();
        TheLog().Name(w, "w");
        changed_flags = 0;
        ASSERT_TRUE(SetWindowPos(w, nullptr, c.x, c.y, c.cx, c.cy, c.flags));
        EXPECT_EQ(c.seen, TheLog().Sequence(moves));
        // A sequence of one entry is WM_WINDOWPOSCHANGING alone. No WM_WINDOWPOSCHANGED came, so
        // there are no flags to compare.
        if (c.seen.size() > 1) {
            EXPECT_EQ(c.flags | c.changed, changed_flags);
        }
    }
    // The last two cases add up: the move set left to 11 and the sizing kept it, while setting the
    // height to 41.
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(11, r.left);
    EXPECT_EQ(41, r.bottom - r.top);
    // MoveWindow asks for 5 by 5. The handler overwrites only cx during WM_WINDOWPOSCHANGING, so
    // the width becomes 77 and the height stays 5.
    forced_width = 77;
    MoveWindow(w, 0, 0, 5, 5, FALSE);
    GetWindowRect(w, &r);
    EXPECT_EQ(77, r.right - r.left);
    EXPECT_EQ(5, r.bottom - r.top);
}

TEST_F(WinPosTest, TheZOrderFollowsSetWindowPos)
{
    HWND parent = Make("parent", WS_POPUP);
    HWND a = Make("a", WS_CHILD, parent, 1);
    HWND b = Make("b", WS_CHILD, parent, 2);
    HWND c = Make("c", WS_CHILD, parent, 3);
    // Lists the children from the top of the z-order down: GW_CHILD gives the topmost child and
    // GW_HWNDNEXT the one below it.
    auto order = [&] {
        std::vector<HWND> out;
        for (HWND h = GetWindow(parent, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
            out.push_back(h);
        return out;
    };
    EXPECT_EQ((std::vector<HWND>{a, b, c}), order());
    SetWindowPos(c, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ((std::vector<HWND>{c, a, b}), order());
    SetWindowPos(c, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ((std::vector<HWND>{a, b, c}), order());
    // The second argument is the window to be placed behind, so a goes directly beneath b and a,
    // b, c becomes b, a, c.
    SetWindowPos(a, b, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ((std::vector<HWND>{b, a, c}), order());
}

TEST_F(WinPosTest, ADeferredBatchAppliesWhatItCouldTakeAndReportsTheRest)
{
    HWND a = Make("a");
    HWND gone = Make("gone");
    HWND b = Make("b");
    DestroyWindow(gone);
    HDWP batch = BeginDeferWindowPos(3);
    ASSERT_NE(nullptr, batch);
    EXPECT_EQ(batch, DeferWindowPos(batch, a, nullptr, 1, 2, 3, 4, SWP_NOZORDER));
    // The null result is deliberately not stored in batch. The entry for the destroyed window is
    // refused, but the batch keeps a's entry and still accepts b's.
    EXPECT_EQ(nullptr, DeferWindowPos(batch, gone, nullptr, 5, 6, 7, 8, SWP_NOZORDER));
    EXPECT_EQ(batch, DeferWindowPos(batch, b, nullptr, 9, 10, 11, 12, SWP_NOZORDER));
    EXPECT_TRUE(EndDeferWindowPos(batch));
    RECT r;
    GetWindowRect(a, &r);
    EXPECT_EQ(1, r.left);
    // Bottom is y plus height: 2 + 4 = 6 for a, and 10 + 12 = 22 for b below.
    EXPECT_EQ(6, r.bottom);
    GetWindowRect(b, &r);
    EXPECT_EQ(9, r.left);
    EXPECT_EQ(22, r.bottom);
    EXPECT_FALSE(EndDeferWindowPos(batch));  // used up
    EXPECT_EQ(nullptr, DeferWindowPos(batch, a, nullptr, 0, 0, 0, 0, 0));
}

TEST_F(WinPosTest, PointsConvertThroughEveryParent)
{
    HWND top = Make("top", WS_POPUP);
    MoveWindow(top, 100, 50, 200, 200, FALSE);
    HWND mid = Make("mid", WS_CHILD, top, 1);
    MoveWindow(mid, 10, 20, 100, 100, FALSE);
    HWND leaf = Make("leaf", WS_CHILD, mid, 2);
    MoveWindow(leaf, 3, 4, 10, 10, FALSE);
    // The windows' offsets add up: leaf's client origin is at 100 + 10 + 3 = 113 and 50 + 20 + 4 =
    // 74 on the screen, so (1, 1) lands on (114, 75).
    POINT p = {1, 1};
    ASSERT_TRUE(ClientToScreen(leaf, &p));
    EXPECT_EQ(114, p.x);
    EXPECT_EQ(75, p.y);
    // Continues with the screen point from above. mid's origin is (110, 70), which leaves (4, 5).
    ASSERT_TRUE(ScreenToClient(mid, &p));
    EXPECT_EQ(4, p.x);
    EXPECT_EQ(5, p.y);
    POINT q[2] = {{0, 0}, {5, 5}};
    // The result packs the offset that was added to each point, x in the low word and y in the
    // high word: 10 + 3 = 13 and 20 + 4 = 24. The casts to short keep the sign, since an offset
    // can be negative.
    LONG d = MapWindowPoints(leaf, top, q, 2);
    EXPECT_EQ(13, (short)LOWORD(d));
    EXPECT_EQ(24, (short)HIWORD(d));
    EXPECT_EQ(18, q[1].x);
    RECT leaf_rect;
    GetWindowRect(leaf, &leaf_rect);
    EXPECT_EQ(113, leaf_rect.left);
    EXPECT_EQ(74, leaf_rect.top);
}

TEST_F(WinPosTest, TheFocusMovesWithKillFocusFirstAndLeavesWhatIsDisabledHiddenOrDestroyed)
{
    HWND top = Make("top", WS_POPUP | WS_VISIBLE);
    HWND a = Make("a", WS_CHILD | WS_VISIBLE, top, 1);
    HWND b = Make("b", WS_CHILD | WS_VISIBLE, top, 2);
    HWND c = Make("c", WS_CHILD | WS_VISIBLE, top, 3);
    // WM_ACTIVATE is let through so that the sequence below also proves that moving the focus
    // between children of one window activates nothing.
    auto focus = [](const Seen &s) { return Kind(s, {WM_SETFOCUS, WM_KILLFOCUS, WM_ACTIVATE}); };
    // Done before the log is cleared, because this first SetFocus also activates top and those
    // messages would otherwise join the sequence.
    SetFocus(a);
    EXPECT_EQ(a, GetFocus());
    EXPECT_EQ(top, GetActiveWindow());
    TheLog().Clear();
    for (auto n : {std::make_pair(top, "top"), {a, "a"}, {b, "b"}, {c, "c"}})
        TheLog().Name(n.first, n.second);
    EXPECT_EQ(a, SetFocus(b));
    EXPECT_EQ((Seq{"a:WM_KILLFOCUS", "b:WM_SETFOCUS"}), TheLog().Sequence(focus));
    // Disabling the focus window leaves no focus at all, unlike hiding or destroying it, where the
    // parent takes over.
    EnableWindow(b, FALSE);
    EXPECT_EQ(nullptr, GetFocus());
    SetFocus(c);
    ShowWindow(c, SW_HIDE);
    EXPECT_EQ(top, GetFocus());  // a child's focus goes to its parent
    SetFocus(a);
    DestroyWindow(a);
    EXPECT_EQ(top, GetFocus());
    EXPECT_FALSE(IsWindowVisible(c));
    EXPECT_TRUE(IsWindowVisible(top));

    // Another thread's window cannot take this thread's focus.
    HWND other = nullptr;
    msgseq::UiThread t([&] { other = Make("other", WS_POPUP | WS_VISIBLE); });
    // SetFocus also returns null when nothing had the focus before, so the null alone proves no
    // refusal. The error code, zeroed first, and the focus staying on top do.
    SetLastError(0);
    EXPECT_EQ(nullptr, SetFocus(other));
    EXPECT_EQ((DWORD)ERROR_ACCESS_DENIED, GetLastError());
    EXPECT_EQ(top, GetFocus());
    t.Quit();
}

TEST_F(WinPosTest, AHiddenParentHidesItsChildrenAndShowingSendsWhatIsDue)
{
    HWND top = Make("top", WS_OVERLAPPED);
    HWND child = Make("child", WS_CHILD | WS_VISIBLE, top, 1);
    // The child has WS_VISIBLE itself, but IsWindowVisible also looks at the parents, and top is
    // not shown yet.
    EXPECT_FALSE(IsWindowVisible(child));
    TheLog().Clear();
    TheLog().Name(top, "top");
    // ShowWindow answers whether the window was visible before, not whether the call worked: false
    // here, then true for the first hide and false for the second.
    EXPECT_FALSE(ShowWindow(top, SW_SHOW));
    EXPECT_TRUE(IsWindowVisible(child));
    EXPECT_EQ(top, GetActiveWindow());
    EXPECT_EQ((Seq{"top:WM_SHOWWINDOW", "top:WM_SIZE", "top:WM_MOVE"}),
              TheLog().Sequence([](const Seen &s) { return Kind(s, {WM_SHOWWINDOW, WM_SIZE, WM_MOVE}); }));
    EXPECT_TRUE(ShowWindow(top, SW_HIDE));
    EXPECT_EQ(nullptr, GetActiveWindow());
    EXPECT_FALSE(ShowWindow(top, SW_HIDE));
    // EnableWindow answers whether the window was disabled before.
    EXPECT_FALSE(EnableWindow(top, FALSE));
    EXPECT_TRUE(EnableWindow(top, FALSE));
    EXPECT_FALSE(IsWindowEnabled(top));
    EXPECT_TRUE(EnableWindow(top, TRUE));
    EXPECT_TRUE(IsWindowEnabled(top));
}

TEST_F(WinPosTest, TheScreenMetricsComeFromTheDeviceSetting)
{
    struct Case {
        const char *setting;
        int cx, cy, bar;
    } cases[] = {
        {nullptr, 240, 320, 26},  {"320x240", 320, 240, 26}, {"240x240", 240, 240, 26},
        {"480x640", 480, 640, 52}, {"640x480", 640, 480, 52}, {"480x800", 480, 800, 52},
        {"800x480", 800, 480, 52}, {"300x300", 240, 320, 26}, {"240x320x", 240, 320, 26},
    };
    // The case without a setting has to come first, since a stored value stays for the cases after
    // it. "300x300" and "240x320x" are not accepted and give the default of 240 by 320.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "not set");
        if (c.setting)
            store()->SetSetting("screen.size", c.setting);
        EXPECT_EQ(c.cx, GetSystemMetrics(SM_CXSCREEN));
        EXPECT_EQ(c.cy, GetSystemMetrics(SM_CYSCREEN));
        EXPECT_EQ(c.bar, GetSystemMetrics(SM_CYCAPTION));
        RECT work;
        ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
        // The work area begins below the bar and reaches the right and bottom edges of the screen.
        EXPECT_EQ(c.bar, work.top);
        EXPECT_EQ(c.cx, work.right);
        EXPECT_EQ(c.cy, work.bottom);
    }
}

TEST_F(WinPosTest, ARotationResizesMaximizedWindowsAndIsBroadcast)
{
    // A dialog that centres itself on WM_WININICHANGE, as the forwarding
    // dialogs do.
    std::atomic<int> broadcasts{0};
    // Runs on the dialog's thread while the test thread reads the count, hence the atomic. The
    // centring takes its size from GetSystemMetrics, so the new metrics must be in force before
    // the broadcast goes out.
    SetDlgHandler([&](HWND h, UINT msg, WPARAM w, LPARAM, INT_PTR *) {
        if (msg == WM_WININICHANGE && w == SETTINGCHANGE_RESET) {
            broadcasts++;
            RECT r;
            GetWindowRect(h, &r);
            int cx = r.right - r.left, cy = r.bottom - r.top;
            MoveWindow(h, (GetSystemMetrics(SM_CXSCREEN) - cx) / 2, (GetSystemMetrics(SM_CYSCREEN) - cy) / 2, cx,
                       cy, FALSE);
        }
        return false;
    });
    HMODULE m = module();
    std::atomic<HWND> full{nullptr};
    // DialogBoxParamW does not return until the dialog ends, so it needs a thread of its own. full
    // is set before that call, so it is ready once the dialog has been found.
    dlgtest::UiRun ui([&]() -> INT_PTR {
        HWND f = Make("full", WS_POPUP | WS_VISIBLE);
        ShowWindow(f, SW_MAXIMIZE);
        full = f;
        return DialogBoxParamW(m, MAKEINTRESOURCEW(IDD_PROGRESS), f, dlgtest::RecordingDlgProc, 0);
    });
    HWND dlg = dlgtest::WaitForDialog(ui.tid());
    ASSERT_NE(nullptr, dlg);
    RECT r;
    GetWindowRect(full, &r);
    // Maximized, the window fills the work area, from under the bar at 26 to the right edge at
    // 240.
    EXPECT_EQ(240, r.right);
    EXPECT_EQ(26, r.top);
    TheLog().Clear();
    TheLog().Name(full, "full");
    ASSERT_TRUE(wince::SetScreenSize(320, 240));
    // Checked without any waiting: the broadcast and the resizing must be finished when
    // SetScreenSize returns.
    EXPECT_EQ(1, broadcasts.load());
    GetWindowRect(full, &r);
    EXPECT_EQ(320, r.right);
    EXPECT_EQ(240, r.bottom);
    // Told of the rotation before it is moved.
    HWND f = full;
    EXPECT_EQ((Seq{"full:WM_SETTINGCHANGE", "full:WM_WINDOWPOSCHANGED"}),
              TheLog().Sequence(
                  [f](const Seen &s) { return s.hwnd == f && Kind(s, {WM_SETTINGCHANGE, WM_WINDOWPOSCHANGED}); }));
    RECT d;
    GetWindowRect(dlg, &d);
    // Holds only if the dialog was centred with the new size, 320 by 240.
    EXPECT_EQ((320 - (d.right - d.left)) / 2, d.left);
    EXPECT_EQ((240 - (d.bottom - d.top)) / 2, d.top);
    EXPECT_EQ(320, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_FALSE(wince::SetScreenSize(300, 300));
    // The dialog has to be closed first, or DialogBoxParamW would keep the thread that Wait is
    // waiting for.
    ASSERT_TRUE(wince::PressKey(dlg, VK_ESCAPE));
    ASSERT_TRUE(ui.Wait());
}
