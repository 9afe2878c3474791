// Activation across applications, WM_WINDOWPOSCHANGED's flags, deferred
// batches with a bad handle, and the device's languages.

#include <windows.h>

#include <atomic>
#include <mutex>

#include "coredll/user/msgqueue.h"
#include "coredll/user/window.h"
#include "dialogtest.h"

using msgseq::TheLog;

namespace {

class AppSwitchTest : public dlgtest::DialogTest {};

}  // namespace

TEST_F(AppSwitchTest, AnotherApplicationTakingTheScreenDeactivatesWithNoWindowNamed)
{
    // The handler runs on the windows' thread and the test body on its own, so seen is touched
    // only while mu is held.
    std::mutex mu;
    std::vector<std::string> seen;
    HWND a = nullptr, b = nullptr;
    SetHandler([&](HWND h, UINT msg, WPARAM w, LPARAM l, LRESULT *) {
        if (msg != WM_ACTIVATE && msg != WM_KILLFOCUS)
            return false;
        std::string who = h == a ? "a" : h == b ? "b" : "?";
        // For WM_ACTIVATE lParam is the window on the other side of the change; null is what a
        // window outside the application must give. The string goes unused for WM_KILLFOCUS.
        std::string other = l == 0 ? "null" : (HWND)l == a ? "a" : (HWND)l == b ? "b" : "?";
        std::lock_guard<std::mutex> lock(mu);
        if (msg == WM_ACTIVATE)
            seen.push_back(who + (LOWORD(w) == WA_INACTIVE ? ":inactive:" : ":active:") + other);
        else
            seen.push_back(who + ":killfocus");
        return false;
    });
    // Swaps the record out and leaves it empty, so each expectation sees only what arrived since
    // the previous take.
    auto take = [&] {
        std::lock_guard<std::mutex> lock(mu);
        std::vector<std::string> out;
        out.swap(seen);
        return out;
    };
    msgseq::Latch up;
    msgseq::UiThread ui([&] {
        a = Make("a", WS_POPUP | WS_VISIBLE);
        b = Make("b", WS_POPUP | WS_VISIBLE);
        // b was created last, so a is made active by hand to give the steps below a known start.
        SetActiveWindow(a);
        up.Open();
    });
    // The latch opens after a and b are assigned, so the test body may read both handles from here
    // on.
    ASSERT_TRUE(up.Wait());
    ASSERT_TRUE(wince::WaitForWindowThread(a));
    take();
    // Within the application the other window is named.
    ASSERT_TRUE(wince::RunOnWindowThread(b, [&]() -> LRESULT { return (LRESULT)SetActiveWindow(b); }, 5000));
    // SetActiveWindow acts on the calling thread's windows, which is why it was run on b's thread.
    // The order counts: a hears it is inactive before b hears it is active, and the focus leaves a
    // last.
    EXPECT_EQ((std::vector<std::string>{"a:inactive:b", "b:active:a", "a:killfocus"}), take());
    EXPECT_EQ(b, GetForegroundWindow());

    ASSERT_TRUE(wince::LetOtherApplicationTakeScreen("Calendar")) << wince::LastAutomationError();
    EXPECT_EQ((std::vector<std::string>{"b:inactive:null", "b:killfocus"}), take());
    EXPECT_EQ(nullptr, GetForegroundWindow());
    EXPECT_EQ("Calendar", wince::ApplicationWithScreen());
    EXPECT_FALSE(wince::TapAt(POINT{5, 40}));  // the screen is the other application's
    ASSERT_TRUE(wince::LetOtherApplicationTakeScreen("Contacts"));  // from one to another: nothing more of ours
    EXPECT_TRUE(take().empty());

    ASSERT_TRUE(wince::BringWindowBack(b)) << wince::LastAutomationError();
    // Two switches took place between the others, yet b gets one activation and it names no
    // window, since none of ours was active before it.
    EXPECT_EQ((std::vector<std::string>{"b:active:null"}), take());
    EXPECT_EQ(b, GetForegroundWindow());
    EXPECT_FALSE(wince::BringWindowBack((HWND)(uintptr_t)0x7777));  // no such window
    ui.Quit();
}

TEST_F(AppSwitchTest, WindowPosChangedCarriesTheFlagsSetWindowPosWasCalledWith)
{
    UINT flags = 0;
    int changed = 0;
    SetHandler([&](HWND, UINT msg, WPARAM, LPARAM l, LRESULT *) {
        if (msg == WM_WINDOWPOSCHANGED) {
            flags = ((const WINDOWPOS *)l)->flags;
            ++changed;
        }
        return false;
    });
    HWND w = Make("w", WS_POPUP);
    // Gives the window its 50 by 50 size first. Without this the first case below would size as
    // well as move, and SWP_NOCLIENTSIZE would be missing from its flags.
    SetWindowPos(w, nullptr, 0, 0, 50, 50, SWP_NOZORDER | SWP_NOACTIVATE);
    struct Case {
        UINT given;
        // Each case has another x, so each call really moves the window.
        int x;
    } cases[] = {
        {SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER, 10},
        {SWP_NOZORDER | SWP_NOACTIVATE, 20},
        {SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE | SWP_NOOWNERZORDER, 30},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.x);
        changed = 0;
        ASSERT_TRUE(SetWindowPos(w, nullptr, c.x, 0, 50, 50, c.given));
        ASSERT_EQ(1, changed);
        // The two client bits are added on the way to the message, so they are masked out before
        // comparing. The second case passes no SWP_NOOWNERZORDER and must not find it here either.
        EXPECT_EQ(c.given, flags & ~(SWP_NOCLIENTMOVE | SWP_NOCLIENTSIZE));
        EXPECT_EQ((UINT)SWP_NOCLIENTSIZE, flags & (SWP_NOCLIENTMOVE | SWP_NOCLIENTSIZE));  // moved, not sized
    }
}

TEST_F(AppSwitchTest, ADeferredBatchRefusesAHandleThatIsNotOne)
{
    HWND w = Make("w", WS_POPUP);
    HDWP bad = (HDWP)(uintptr_t)0x1234;
    // Clears the code, so ERROR_INVALID_HANDLE can only come from the DeferWindowPos call that
    // follows.
    SetLastError(0);
    EXPECT_EQ(nullptr, DeferWindowPos(bad, w, nullptr, 1, 2, 3, 4, SWP_NOZORDER));
    EXPECT_EQ((DWORD)ERROR_INVALID_HANDLE, GetLastError());
    EXPECT_FALSE(EndDeferWindowPos(bad));
    EXPECT_FALSE(EndDeferWindowPos(nullptr));
    EXPECT_EQ(nullptr, BeginDeferWindowPos(-1));
    HDWP batch = BeginDeferWindowPos(1);
    ASSERT_TRUE(batch);
    // One entry fits the count the batch was begun with, and the same handle comes back.
    EXPECT_EQ(batch, DeferWindowPos(batch, w, nullptr, 7, 8, 9, 10, SWP_NOZORDER | SWP_NOACTIVATE));
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_NE(7, r.left);  // nothing moves before the batch ends
    EXPECT_TRUE(EndDeferWindowPos(batch));
    GetWindowRect(w, &r);
    EXPECT_EQ((RECT{7, 8, 16, 18}).left, r.left);
    // The position was 7, 8 and the size 9 by 10, so 8 + 10 = 18 checks the top and the height
    // together.
    EXPECT_EQ(18, r.bottom);
}

TEST_F(AppSwitchTest, TheUserInterfaceLanguageFollowsTheDeviceSetting)
{
    // The text is read as hexadecimal, with or without 0x, and may be short: "411" gives 0x0411.
    // Whatever yields no usable LANGID falls back to 0x0409: no setting, empty text, letters that
    // are not digits, zero, and "12345", which does not fit in 16 bits.
    struct Case {
        const char *setting;  // null: unset
        LANGID want;
    } cases[] = {
        {nullptr, 0x0409}, {"0407", 0x0407}, {"0x040C", 0x040C}, {"", 0x0409},
        {"12345", 0x0409}, {"zz", 0x0409},   {"0000", 0x0409},  {"411", 0x0411},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "(unset)");
        if (c.setting)
            store()->SetSetting("ui.language", c.setting);
        else
            store()->DeleteSetting("ui.language");
        EXPECT_EQ(c.want, GetUserDefaultUILanguage());
        EXPECT_EQ(c.want, GetSystemDefaultLangID());
        // An LCID with the default sort order has the same number as its LANGID, so one expected
        // value serves the three calls.
        EXPECT_EQ((LCID)c.want, GetUserDefaultLCID());
    }
}

TEST_F(AppSwitchTest, IsChildIsTrueForDescendantsOnly)
{
    HWND top = Make("top", WS_POPUP);
    HWND child = Make("child", WS_CHILD, top, 1);
    HWND grandchild = Make("grandchild", WS_CHILD, child, 2);
    HWND other = Make("other", WS_POPUP, nullptr);
    EXPECT_TRUE(IsChild(top, child));
    EXPECT_TRUE(IsChild(top, grandchild));
    EXPECT_FALSE(IsChild(child, top));
    // A window does not count as its own child, though it is where a walk up from a child ends.
    EXPECT_FALSE(IsChild(top, top));
    EXPECT_FALSE(IsChild(top, other));
    EXPECT_FALSE(IsChild(nullptr, child));
    EXPECT_FALSE(IsChild(top, (HWND)(uintptr_t)0x7777));
}

// A modal dialog disables its owner; a tap on the dialog, a popup owned by
// it, still reaches the dialog (the owner is not a window it is in).
TEST_F(AppSwitchTest, ATapOnAPopupWhoseOwnerIsDisabledReachesThePopup)
{
    // Counted on the UI thread and read on the test's, hence atomic.
    std::atomic<int> downs{0};
    HWND owner = nullptr, popup = nullptr;
    SetHandler([&](HWND h, UINT msg, WPARAM, LPARAM, LRESULT *) {
        // A press that went to the owner is not counted, so a wrongly routed tap leaves downs at
        // 0.
        if (msg == WM_LBUTTONDOWN && h == popup)
            ++downs;
        return false;
    });
    msgseq::Latch up;
    msgseq::UiThread ui([&] {
        owner = Make("owner", WS_POPUP | WS_VISIBLE);
        // For a WS_POPUP window the third argument is an owner, not a parent, so disabling it in
        // the next step must not carry over to the popup.
        popup = Make("popup", WS_POPUP | WS_VISIBLE, owner);
        EnableWindow(owner, FALSE);
        up.Open();
    });
    ASSERT_TRUE(up.Wait());
    ASSERT_TRUE(wince::WaitForWindowThread(popup));
    EXPECT_TRUE(wince::TapAt(POINT{50, 25})) << wince::LastAutomationError();
    EXPECT_EQ(1, downs.load());
    ui.Quit();
}
