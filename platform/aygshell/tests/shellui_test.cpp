// The soft-key menu bar, SHInitDialog, the navigation bar's OK, the soft
// keyboard and SetDialogAutoScrollBar, on real windows in a process that
// owns the screen: the windows live on a UI thread, the test acts on them
// through automation as a user would.

#include <windows.h>

#include <aygshell.h>
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "coredll/automation/automation.h"
#include "coredll/platform.h"
#include "coredll/shell/shell.h"
#include "testing/testsupport.h"

namespace {

// What the recording windows got: WM_COMMAND (wParam, lParam) and
// WM_SETTINGCHANGE (wParam), in order.
struct Got {
    UINT msg;
    WPARAM wp;
    LPARAM lp;
};
// Guards g_got, which the window procedures fill on the UI thread while the test thread reads and
// empties it.
std::mutex g_mu;
std::vector<Got> g_got;

// Of the activation messages only a loss is kept (WA_INACTIVE in the low word), so an empty
// WM_ACTIVATE list means the window stayed active throughout.
void Note(UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_COMMAND || msg == WM_SETTINGCHANGE || (msg == WM_ACTIVATE && LOWORD(wp) == WA_INACTIVE)) {
        std::lock_guard<std::mutex> lock(g_mu);
        g_got.push_back(Got{msg, wp, lp});
    }
}

// The swap empties the shared list in the same locked step that hands it over, so each call yields
// just what arrived since the last one. Tests also call it to throw away the noise of their setup.
std::vector<Got> Take()
{
    std::lock_guard<std::mutex> lock(g_mu);
    std::vector<Got> r;
    r.swap(g_got);
    return r;
}

// Takes no lock of its own: pass a copy from Take(), or hold g_mu while passing g_got itself.
std::vector<WPARAM> Of(const std::vector<Got> &got, UINT msg)
{
    std::vector<WPARAM> r;
    for (const Got &g : got)
        if (g.msg == msg)
            r.push_back(g.wp);
    return r;
}

LRESULT CALLBACK OwnerProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    Note(msg, wp, lp);
    return DefWindowProcW(h, msg, wp, lp);
}

// TRUE for WM_INITDIALOG lets the dialog manager set the first focus; FALSE for the rest leaves
// the message to its default handling, even a WM_COMMAND just noted.
INT_PTR CALLBACK DlgProc(HWND, UINT msg, WPARAM wp, LPARAM lp)
{
    Note(msg, wp, lp);
    return msg == WM_INITDIALOG;
}

// Runs work on the UI thread (it creates windows there), then its loop.
constexpr UINT kRun = WM_APP + 1;

// Start() is kept out of SetUp() so that a test can store a setting such as screen.size before the
// screen is taken. Windows must be created and destroyed through OnUi, because they belong to the
// thread that made them.
class ShellUiTest : public testing_support::FreshImageTest {
protected:
    void SetUp() override
    {
        FreshImageTest::SetUp();
        // g_got is global and would otherwise carry messages over from the test before.
        Take();
        // The menus (100, 101, 102) and the dialog template (200) used below are loaded from this
        // module.
        module_ = LoadLibraryW(u"aygfixture.dll");
        ASSERT_NE(nullptr, module_);
    }
    void Start()
    {
        std::string why;
        ASSERT_TRUE(wince::OwnScreen(&why)) << why;
        WNDCLASSW wc = {};
        wc.lpfnWndProc = OwnerProc;
        wc.lpszClassName = (LPCWSTR)u"AygOwner";
        RegisterClassW(&wc);
        std::mutex mu;
        std::condition_variable cv;
        bool ready = false;
        ui_ = std::thread([&] {
            MSG m;
            // Peeking makes the system create this thread's message queue. Without it, a
            // PostThreadMessageW sent soon after tid_ is known could fail.
            PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
            {
                std::lock_guard<std::mutex> lock(mu);
                tid_ = GetCurrentThreadId();
                ready = true;
            }
            cv.notify_one();
            while (GetMessageW(&m, nullptr, 0, 0) > 0) {
                // A message posted to the thread has no window, so DispatchMessageW would drop it;
                // the work is run here instead. The check on hwnd keeps a window's own message of
                // the same number out.
                if (m.message == kRun && !m.hwnd) {
                    (*(std::function<void()> *)m.lParam)();
                    continue;
                }
                TranslateMessage(&m);
                DispatchMessageW(&m);
            }
            // DestroyWindow works only on the thread that created the window, so leftovers are
            // cleared here, before the thread ends.
            for (HWND h : wince::TopLevelWindows(GetCurrentThreadId()))
                DestroyWindow(h);
        });
        std::unique_lock<std::mutex> lock(mu);
        // The predicate covers both a wakeup without cause and a thread that was ready before the
        // wait began.
        cv.wait(lock, [&] { return ready; });
    }
    // Runs f on the UI thread and waits until the thread is idle again.
    void OnUi(std::function<void()> f)
    {
        // The message carries only the address of f, so f has to outlive its run; that is why this
        // waits before returning.
        PostThreadMessageW(tid_, kRun, 0, (LPARAM)&f);
        ASSERT_TRUE(wince::WaitForThreadIdle(tid_, 5000));
    }
    HWND MakeOwner(DWORD ex_style = 0)
    {
        HWND h = nullptr;
        OnUi([&] {
            RECT work;
            SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
            // Fills the work area as it is at this moment: with 0,26,240,320 the window is 240 by
            // 294 at (0,26). A bar made later does not enter into this size.
            h = CreateWindowExW(ex_style, u"AygOwner", u"Owner", WS_POPUP | WS_VISIBLE, work.left, work.top,
                                work.right - work.left, work.bottom - work.top, nullptr, nullptr, nullptr, nullptr);
            // Activation applies to windows of the calling thread's queue, so it has to happen
            // inside the UI thread's lambda.
            SetActiveWindow(h);
        });
        return h;
    }
    HWND MakeBar(HWND owner, int menu, DWORD flags = SHCMBF_HMENU)
    {
        SHMENUBARINFO mb = {};
        mb.cbSize = sizeof mb;
        mb.hwndParent = owner;
        mb.dwFlags = flags;
        // With SHCMBF_HMENU this field names a menu resource in hInstRes, not a toolbar.
        mb.nToolBarId = (UINT)menu;
        mb.hInstRes = (HINSTANCE)module_;
        BOOL ok = FALSE;
        OnUi([&] { ok = SHCreateMenuBar(&mb); });
        // EXPECT rather than ASSERT, since gtest's fatal checks can only return from a void
        // function.
        EXPECT_TRUE(ok);
        return mb.hwndMB;
    }
    RECT Work()
    {
        RECT r;
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
        return r;
    }
    // The order matters: the UI thread ends first and destroys its windows, then the screen is
    // released, then the module their resources came from is freed. The checks on ui_ and module_
    // cover a test that stopped before either was set up.
    void TearDown() override
    {
        if (ui_.joinable()) {
            PostThreadMessageW(tid_, WM_QUIT, 0, 0);
            ui_.join();
        }
        wince::ReleaseScreen();
        if (module_)
            FreeLibrary(module_);
        FreshImageTest::TearDown();
    }
    HMODULE module_ = nullptr;
    std::thread ui_;
    DWORD tid_ = 0;
};

// One string per rectangle lets a failed comparison print all four edges at once.
std::string Str(const RECT &r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

TEST_F(ShellUiTest, TheMenuBarReservesItsBandAndItsSoftKeysSendTheMenuIds)
{
    Start();
    EXPECT_EQ("0,26,240,320", Str(Work()));
    HWND owner = MakeOwner();
    HWND bar = MakeBar(owner, 100);
    ASSERT_NE(nullptr, bar);
    // The bar takes 26 rows off the bottom: 320 - 26 = 294.
    EXPECT_EQ("0,26,240,294", Str(Work()));
    RECT br;
    GetWindowRect(bar, &br);
    EXPECT_EQ("0,294,240,320", Str(br));
    // The owner existed before the bar, so it hears of the smaller work area, and exactly once.
    EXPECT_EQ(std::vector<WPARAM>{SPI_SETWORKAREA}, Of(Take(), WM_SETTINGCHANGE));
    std::u16string left, right;
    ASSERT_TRUE(wince::ReadSoftKeys(owner, &left, &right));
    EXPECT_EQ(u"OK", left);
    EXPECT_EQ(u"Cancel", right);

    // By key, by tap, and by the device's keyboard (keybd_event through the
    // screen owner): WM_COMMAND with the id, HIWORD 0, lParam 0.
    ASSERT_TRUE(wince::PressSoftKey(0, owner)) << wince::LastAutomationError();
    ASSERT_TRUE(wince::TapSoftKey(1, owner)) << wince::LastAutomationError();
    keybd_event(VK_TSOFT1, 0, 0, 0);
    keybd_event(VK_TSOFT1, 0, KEYEVENTF_KEYUP, 0);
    // Counts under the lock without emptying the list, so the Take() below still gets all the
    // commands.
    auto commands_so_far = [] {
        std::lock_guard<std::mutex> lock(g_mu);
        return Of(g_got, WM_COMMAND).size();
    };
    // Injected keys arrive on their own time, so this polls for the third command, for at most 200
    // x 10 ms, about two seconds.
    for (int i = 0; i < 200 && commands_so_far() < 3; i++)
        Sleep(10);
    ASSERT_TRUE(wince::WaitForThreadIdle(tid_, 5000));
    std::vector<Got> got = Take();
    std::vector<Got> commands;
    for (const Got &g : got)
        if (g.msg == WM_COMMAND)
            commands.push_back(g);
    ASSERT_EQ(3u, commands.size());
    // Index 0 and VK_TSOFT1 are the same soft key, hence 2201 first and last; the tap on index 1
    // gives the 2200 between them.
    EXPECT_EQ(MAKEWPARAM(2201, 0), commands[0].wp);
    EXPECT_EQ(MAKEWPARAM(2200, 0), commands[1].wp);
    EXPECT_EQ(MAKEWPARAM(2201, 0), commands[2].wp);
    for (const Got &c : commands)
        EXPECT_EQ(0, c.lp);
    // The bar never took the activation from its owner.
    EXPECT_TRUE(Of(got, WM_ACTIVATE).empty());
    EXPECT_EQ(owner, GetForegroundWindow());

    // The owner goes, and its bar with it; the band comes back.
    OnUi([&] { DestroyWindow(owner); });
    EXPECT_FALSE(IsWindow(bar));
    EXPECT_EQ("0,26,240,320", Str(Work()));
}

TEST_F(ShellUiTest, KeysOfPopupsAndGrayedItemsSendNothing)
{
    Start();
    HWND owner = MakeOwner();
    ASSERT_TRUE(MakeBar(owner, 101));
    std::u16string left, right;
    ASSERT_TRUE(wince::ReadSoftKeys(owner, &left, &right));
    EXPECT_EQ(u"Done", left);  // no mnemonic marks on a soft key
    EXPECT_EQ(u"Menu", right);
    // Key 1 goes first, so the single 300 below shows that it added no command before or after key
    // 0's.
    ASSERT_TRUE(wince::PressSoftKey(1, owner));
    ASSERT_TRUE(wince::PressSoftKey(0, owner));
    EXPECT_EQ(std::vector<WPARAM>{MAKEWPARAM(300, 0)}, Of(Take(), WM_COMMAND));
    // A second bar replaces the first.
    HWND second = MakeBar(owner, 102);
    ASSERT_TRUE(second);
    EXPECT_EQ(second, wince::MenuBarOf(owner));
    // Still 294 and not 268: the replaced bar's band is given back, not added to.
    EXPECT_EQ("0,26,240,294", Str(Work()));
    ASSERT_TRUE(wince::PressSoftKey(0, owner));
    ASSERT_TRUE(wince::TapSoftKey(1, owner));
    // Both keys of menu 102 were used, yet only one command arrives.
    EXPECT_EQ(std::vector<WPARAM>{MAKEWPARAM(401, 0)}, Of(Take(), WM_COMMAND));
}

TEST_F(ShellUiTest, SHCreateMenuBarRefusesBadInput)
{
    Start();
    HWND owner = MakeOwner();
    // Each row spoils one field and keeps the others valid: a size one byte short, a handle that
    // is no window, a menu id the module lacks. The error can then have only that cause.
    struct Case {
        DWORD cb;
        HWND parent;
        UINT menu;
        DWORD error;
    } cases[] = {
        {sizeof(SHMENUBARINFO) - 1, owner, 100, ERROR_INVALID_PARAMETER},
        {sizeof(SHMENUBARINFO), (HWND)(uintptr_t)0x4abc1234, 100, ERROR_INVALID_WINDOW_HANDLE},
        {sizeof(SHMENUBARINFO), owner, 999, ERROR_RESOURCE_NAME_NOT_FOUND},
    };
    for (const Case &c : cases) {
        SHMENUBARINFO mb = {};
        mb.cbSize = c.cb;
        mb.hwndParent = c.parent;
        mb.dwFlags = SHCMBF_HMENU;
        mb.nToolBarId = c.menu;
        mb.hInstRes = (HINSTANCE)module_;
        // Preset to the opposite of what is expected, so a call that never ran cannot pass.
        BOOL ok = TRUE;
        DWORD err = 0;
        OnUi([&] {
            ok = SHCreateMenuBar(&mb);
            // The last error is kept per thread, so it must be read on the UI thread right after
            // the call.
            err = GetLastError();
        });
        EXPECT_FALSE(ok);
        EXPECT_EQ(c.error, err);
    }
    EXPECT_FALSE(SHCreateMenuBar(nullptr));
    // None of the refused calls may leave a bar or a reserved band behind.
    EXPECT_EQ(nullptr, wince::MenuBarOf(owner));
    EXPECT_EQ("0,26,240,320", Str(Work()));
}

TEST_F(ShellUiTest, SHInitDialogFillsTheWorkAreaGivesAnEmptyBarLowersTheKeyboardAndOkSendsIdok)
{
    Start();
    // Raised beforehand so that SHIDIF_SIPDOWN has something to lower.
    ASSERT_TRUE(wince::SetSoftKeyboard(true));
    HWND dlg = nullptr;
    BOOL ok = FALSE;
    OnUi([&] {
        dlg = CreateDialogParamW(module_, MAKEINTRESOURCEW(200), nullptr, DlgProc, 0);
        SHINITDLGINFO shidi = {SHIDIM_FLAGS, dlg,
                               SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_EMPTYMENU | SHIDIF_SIPDOWN};
        ok = SHInitDialog(&shidi);
    });
    ASSERT_TRUE(dlg);
    ASSERT_TRUE(ok);
    EXPECT_FALSE(wince::SoftKeyboardUp());
    RECT r;
    GetWindowRect(dlg, &r);
    EXPECT_EQ("0,26,240,294", Str(r));  // the work area above the empty bar
    // Preset to "x" so that the empty results prove the labels were really read.
    std::u16string left = u"x", right = u"x";
    ASSERT_TRUE(wince::ReadSoftKeys(dlg, &left, &right));
    EXPECT_EQ(u"", left);
    EXPECT_EQ(u"", right);
    EXPECT_TRUE(GetWindowLongW(dlg, GWL_EXSTYLE) & WS_EX_CAPTIONOKBTN);
    EXPECT_EQ(dlg, wince::NavigationBarOkTarget());
    // Drops what creating the dialog produced, leaving only the OK's own command to compare.
    Take();
    ASSERT_TRUE(wince::PressNavigationBarOk()) << wince::LastAutomationError();
    EXPECT_EQ(std::vector<WPARAM>{MAKEWPARAM(IDOK, 0)}, Of(Take(), WM_COMMAND));

    // Bad records are refused.
    SHINITDLGINFO none = {SHIDIM_FLAGS, (HWND)(uintptr_t)0x4abc1234, SHIDIF_DONEBUTTON};
    EXPECT_FALSE(SHInitDialog(&none));
    EXPECT_FALSE(SHInitDialog(nullptr));
}

// A property sheet's page asks for OK and an empty bar: the page keeps its
// place, the bar is its top-level window's, and the navigation bar's OK goes
// to the page while it shows.
TEST_F(ShellUiTest, SHInitDialogOnAChildLeavesItsPlaceAndGivesItTheOk)
{
    Start();
    HWND top = MakeOwner();
    ASSERT_TRUE(top);
    HWND page = nullptr;
    BOOL ok = FALSE;
    OnUi([&] {
        page = CreateWindowExW(0, u"AygOwner", u"", WS_CHILD | WS_VISIBLE, 0, 30, 100, 50, top, nullptr, nullptr,
                               nullptr);
        SHINITDLGINFO shidi = {SHIDIM_FLAGS, page, SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_EMPTYMENU};
        ok = SHInitDialog(&shidi);
    });
    ASSERT_TRUE(page);
    ASSERT_TRUE(ok);
    RECT r;
    GetWindowRect(page, &r);
    POINT origin = {0, 0};
    ClientToScreen(top, &origin);
    // The page was made at y 30 with height 50, so it spans 30 to 80 below the parent's client
    // origin, even though SHIDIF_SIZEDLGFULLSCREEN was asked for.
    EXPECT_EQ(Str(RECT{origin.x, origin.y + 30, origin.x + 100, origin.y + 80}), Str(r));
    std::u16string left = u"x", right = u"x";
    ASSERT_TRUE(wince::ReadSoftKeys(top, &left, &right)) << "no empty bar on the top-level window";
    EXPECT_EQ(u"", left);
    EXPECT_EQ(u"", right);
    EXPECT_EQ(nullptr, wince::MenuBarOf(page));
    EXPECT_EQ(page, wince::NavigationBarOkTarget());
    Take();
    ASSERT_TRUE(wince::PressNavigationBarOk()) << wince::LastAutomationError();
    EXPECT_EQ(std::vector<WPARAM>{MAKEWPARAM(IDOK, 0)}, Of(Take(), WM_COMMAND));
    OnUi([&] { ShowWindow(page, SW_HIDE); });
    EXPECT_EQ(nullptr, wince::NavigationBarOkTarget()) << "a hidden page still takes the OK";
}

TEST_F(ShellUiTest, CaptionOkButtonStyleShowsTheOkOnlyForThatWindow)
{
    Start();
    HWND plain = MakeOwner();
    ASSERT_TRUE(plain);
    // Neither window style nor SHInitDialog has asked for an OK here, so there is nothing to
    // press.
    EXPECT_FALSE(wince::PressNavigationBarOk());
    HWND withok = MakeOwner(WS_EX_CAPTIONOKBTN);
    ASSERT_EQ(withok, GetForegroundWindow());
    Take();
    ASSERT_TRUE(wince::PressNavigationBarOk()) << wince::LastAutomationError();
    EXPECT_EQ(std::vector<WPARAM>{MAKEWPARAM(IDOK, 0)}, Of(Take(), WM_COMMAND));
}

// The keyboard's rectangles at a small and a large screen, with a menu bar.
TEST_F(ShellUiTest, TheSoftKeyboardShrinksTheWorkAreaAndTypesIntoTheFocusedEdit)
{
    // Expected rectangles as Str() writes them. At 240x320 the keyboard is 80 high (214 to 294)
    // above a 26-high bar; at 480x800 both double, to 160 and 52.
    struct Screen {
        const char *size;
        const char *sip, *visible, *down;
    } screens[] = {
        {"240x320", "0,214,240,294", "0,26,240,214", "0,26,240,294"},
        {"480x800", "0,588,480,748", "0,52,480,588", "0,52,480,748"},
    };
    for (const Screen &s : screens) {
        SCOPED_TRACE(s.size);
        ASSERT_TRUE(store()->SetSetting("screen.size", s.size));
        // Only the first round starts the UI thread; the second changes the size while the screen
        // is already owned.
        if (!ui_.joinable())
            Start();
        HWND owner = MakeOwner();
        ASSERT_TRUE(MakeBar(owner, 100));
        HWND edit = nullptr;
        OnUi([&] {
            edit = CreateWindowExW(0, u"edit", u"", WS_CHILD | WS_VISIBLE, 0, 0, 100, 20, owner, nullptr, nullptr,
                                   nullptr);
            SetFocus(edit);
        });
        Take();
        SIPINFO si = {};
        si.cbSize = sizeof si;
        ASSERT_TRUE(SipGetInfo(&si));
        EXPECT_FALSE(si.fdwFlags & SIPF_ON);
        // The keyboard's rectangle is reported even while it is down; only the visible desktop
        // changes when it comes up.
        EXPECT_EQ(s.sip, Str(si.rcSipRect));
        EXPECT_EQ(s.down, Str(si.rcVisibleDesktop));

        ASSERT_TRUE(SHSipPreference(owner, SIP_UP));
        ASSERT_TRUE(wince::WaitForThreadIdle(tid_, 5000));
        EXPECT_TRUE(SHSipPreference(owner, SIP_UP));  // no change: no second broadcast
        ASSERT_TRUE(SipGetInfo(&si));
        EXPECT_TRUE(si.fdwFlags & SIPF_ON);
        EXPECT_EQ(s.sip, Str(si.rcSipRect));
        EXPECT_EQ(s.visible, Str(si.rcVisibleDesktop));
        EXPECT_EQ(s.visible, Str(Work()));
        // A single entry although SIP_UP was asked for twice.
        EXPECT_EQ(std::vector<WPARAM>{SPI_SETSIPINFO}, Of(Take(), WM_SETTINGCHANGE));
        RECT kr;
        ASSERT_TRUE(GetWindowRect(wince::SoftKeyboardWindow(), &kr));
        EXPECT_EQ(s.sip, Str(kr));

        // Types h, i, x and then a backspace that removes the x, which leaves "hi".
        for (char16_t k : std::u16string(u"hix\b"))
            ASSERT_TRUE(wince::TapSoftKeyboardKey(k)) << wince::LastAutomationError();
        ASSERT_TRUE(wince::WaitForThreadIdle(tid_, 5000));
        WCHAR text[16] = {};
        SendMessageW(edit, WM_GETTEXT, 16, (LPARAM)text);
        EXPECT_EQ(u"hi", std::u16string(text));

        ASSERT_TRUE(SHSipPreference(owner, SIP_DOWN));
        EXPECT_EQ(s.down, Str(Work()));
        EXPECT_EQ(std::vector<WPARAM>{SPI_SETSIPINFO}, Of(Take(), WM_SETTINGCHANGE));
        EXPECT_FALSE(wince::TapSoftKeyboardKey(u'a'));
        // Takes the bar along, so the next size starts with a fresh owner and no band reserved.
        OnUi([&] { DestroyWindow(owner); });
    }
    SIPINFO bad = {};
    bad.cbSize = sizeof bad - 4;
    EXPECT_FALSE(SipGetInfo(&bad));
    EXPECT_FALSE(SHSipPreference(nullptr, (SIPSTATE)9));
    EXPECT_FALSE(SipShowIM(7));
    EXPECT_TRUE(SipShowIM(SIPF_ON));
    EXPECT_TRUE(wince::SoftKeyboardUp());
}

TEST_F(ShellUiTest, AnAutoScrollDialogMovesItsChildrenOnVScroll)
{
    Start();
    HWND dlg = nullptr;
    OnUi([&] {
        dlg = CreateDialogParamW(module_, MAKEINTRESOURCEW(200), nullptr, DlgProc, 0);
        SetDialogAutoScrollBar(dlg);
    });
    ASSERT_TRUE(dlg);
    HWND last = GetDlgItem(dlg, 1003);
    RECT client, before;
    GetClientRect(dlg, &client);
    GetWindowRect(last, &before);
    SCROLLINFO si = {sizeof si, SIF_ALL};
    ASSERT_TRUE(GetScrollInfo(dlg, SB_VERT, &si));
    EXPECT_EQ(0, si.nMin);
    EXPECT_EQ((UINT)client.bottom, si.nPage);
    POINT bottom = {before.right, before.bottom};
    ScreenToClient(dlg, &bottom);
    // The range counts rows from 0 and includes its last one, so a lowest edge at 400 gives nMax
    // 399.
    EXPECT_EQ(bottom.y - 1, si.nMax);  // the range reaches the lowest child

    auto top_of_last = [&] {
        RECT r;
        GetWindowRect(last, &r);
        return r.top;
    };
    SendMessageW(dlg, WM_VSCROLL, SB_PAGEDOWN, 0);
    // A whole page is scrolled without clamping, which needs content at least two pages tall.
    EXPECT_EQ(before.top - (int)si.nPage, top_of_last());
    // The end is clamped: the last page shows the lowest child's bottom.
    SendMessageW(dlg, WM_VSCROLL, SB_BOTTOM, 0);
    // The highest position that still fills the page: nMax 399 with a page of 150 gives 250,
    // showing rows 250 to 399.
    const int end = si.nMax - (int)si.nPage + 1;
    EXPECT_EQ(before.top - end, top_of_last());
    SendMessageW(dlg, WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(before.top - end, top_of_last());
    // The high word carries the thumb's position. It is absolute, so the children end up 10 above
    // their starting place, wherever they were before.
    SendMessageW(dlg, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 10), 0);
    EXPECT_EQ(before.top - 10, top_of_last());
    SendMessageW(dlg, WM_VSCROLL, SB_TOP, 0);
    EXPECT_EQ(before.top, top_of_last());
    EXPECT_FALSE(SetDialogAutoScrollBar((HWND)(uintptr_t)0x4abc1234));
}

}  // namespace
