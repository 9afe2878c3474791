// Timers: WM_TIMER made when nothing else is queued, timer procedures
// called from DispatchMessageW, ids per window, and what ends a timer.

#include <windows.h>

#include "msgsequence.h"

using msgseq::Seen;
using msgseq::TheLog;
using msgseq::UiThread;

namespace {

// Exercises SetTimer, KillTimer and the message calls that deliver WM_TIMER, with short real
// periods and Sleep, so the checks are on order and lower bounds, not on exact times. Results come
// from two places: messages that reached the recording window procedure are read from TheLog, and
// calls to RecordTimer collect in g_proc_calls. That vector outlives a test, so a test that reads
// it clears it first. The last two tests bring in a second thread, one whose window must refuse a
// timer and one that runs its own loop.
class TimerTest : public msgseq::UserTest {};

struct ProcCall {
    HWND hwnd;
    UINT msg;
    UINT_PTR id;
};
// Needs no lock: DispatchMessageW runs RecordTimer on the thread that calls it, here the test's
// own.
std::vector<ProcCall> g_proc_calls;

void CALLBACK RecordTimer(HWND hwnd, UINT msg, UINT_PTR id, DWORD) { g_proc_calls.push_back({hwnd, msg, id}); }

// Given only as the lParam of a posted WM_TIMER, never to SetTimer, so a call to it means that
// dispatch took the pointer on the message's word alone.
void CALLBACK NotATimerProc(HWND, UINT, UINT_PTR, DWORD) { ADD_FAILURE() << "a forged WM_TIMER ran code"; }

// The next message, waiting at most `ms`; false when none came.
bool NextMessage(MSG *m, HWND filter = nullptr, DWORD ms = 2000)
{
    DWORD start = GetTickCount();
    // Unsigned subtraction stays right when the tick count wraps: a start of 0xFFFFFFF0 and a
    // reading of 0x10 give 0x20, or 32 ms.
    while (GetTickCount() - start < ms) {
        if (PeekMessageW(m, filter, 0, 0, PM_REMOVE))
            return true;
        Sleep(1);
    }
    return false;
}

}  // namespace

TEST_F(TimerTest, WindowTimerWakesGetMessageUntilKilled)
{
    HWND h = Make("w");
    ASSERT_EQ(7u, SetTimer(h, 7, 10, nullptr));
    MSG m;
    DWORD start = GetTickCount();
    ASSERT_EQ(TRUE, GetMessageW(&m, nullptr, 0, 0));  // blocks until it falls due
    // The start is read after SetTimer and ticks are whole milliseconds, so a 10 ms timer may
    // measure as 9.
    EXPECT_GE(GetTickCount() - start, 9u);
    EXPECT_EQ(h, m.hwnd);
    EXPECT_EQ((UINT)WM_TIMER, m.message);
    EXPECT_EQ(7u, m.wParam);
    EXPECT_EQ(0, m.lParam);
    TheLog().Name(h, "w");
    DispatchMessageW(&m);
    EXPECT_EQ((std::vector<std::string>{"w:WM_TIMER"}),
              TheLog().Sequence([](const Seen &s) { return s.msg == WM_TIMER; }));
    ASSERT_EQ(TRUE, GetMessageW(&m, nullptr, 0, 0));  // and again, period after period
    EXPECT_EQ((UINT)WM_TIMER, m.message);

    EXPECT_TRUE(KillTimer(h, 7));
    // Three periods pass, so a timer that survived KillTimer would be due at the next peek.
    Sleep(30);
    EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    SetLastError(0);
    EXPECT_FALSE(KillTimer(h, 7));
    EXPECT_EQ((DWORD)ERROR_INVALID_PARAMETER, GetLastError());
}

TEST_F(TimerTest, TimerMessagesComeOnlyWhenNothingElseIsQueued)
{
    HWND h = Make("w");
    SetTimer(h, 1, 50, nullptr);
    Sleep(60);  // due now
    PostMessageW(h, WM_USER, 0, 0);
    PostMessageW(h, WM_USER + 1, 0, 0);
    MSG m;
    // PM_NOREMOVE leaves a due timer due.
    ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_TIMER, WM_TIMER, PM_NOREMOVE));
    EXPECT_EQ((UINT)WM_TIMER, m.message);
    std::vector<UINT> order;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
        order.push_back(m.message);
    }
    EXPECT_EQ((std::vector<UINT>{WM_USER, WM_USER + 1, WM_TIMER}), order);
    // One message however many periods passed; the next is a period away.
    EXPECT_FALSE(PeekMessageW(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
    KillTimer(h, 1);
}

TEST_F(TimerTest, TimerProceduresAreCalledFromDispatchInsteadOfTheWindow)
{
    g_proc_calls.clear();
    HWND h = Make("w");
    ASSERT_EQ(3u, SetTimer(h, 3, 10, RecordTimer));
    // Without a window the id is chosen by SetTimer, and its return value is the only name
    // KillTimer can use later.
    UINT_PTR thread_timer = SetTimer(nullptr, 0, 10, RecordTimer);
    ASSERT_NE(0u, thread_timer);
    UINT_PTR second = SetTimer(nullptr, 12345, 10, RecordTimer);  // an unknown id is replaced by a new one
    EXPECT_NE(thread_timer, second);
    EXPECT_NE(12345u, second);
    // Ended before the loop, since a tick from it would match neither timer in the id check below.
    KillTimer(nullptr, second);

    bool window_timer = false, thread_timer_seen = false;
    MSG m;
    // One timer may tick several times before the other is seen, which is why the call count is
    // checked as at least 2. NextMessage gives up after two seconds, so a missing timer fails the
    // test instead of hanging it.
    while ((!window_timer || !thread_timer_seen) && NextMessage(&m)) {
        ASSERT_EQ((UINT)WM_TIMER, m.message);
        EXPECT_EQ((LPARAM)RecordTimer, m.lParam);
        window_timer |= m.hwnd == h;
        thread_timer_seen |= m.hwnd == nullptr && m.wParam == thread_timer;
        DispatchMessageW(&m);
    }
    ASSERT_TRUE(window_timer && thread_timer_seen);
    ASSERT_GE(g_proc_calls.size(), 2u);
    for (const ProcCall &c : g_proc_calls) {
        EXPECT_EQ((UINT)WM_TIMER, c.msg);
        EXPECT_TRUE((c.hwnd == h && c.id == 3) || (c.hwnd == nullptr && c.id == thread_timer));
    }
    EXPECT_TRUE(TheLog().Sequence([](const Seen &s) { return s.msg == WM_TIMER; }).empty());
    EXPECT_TRUE(KillTimer(h, 3));
    EXPECT_TRUE(KillTimer(nullptr, thread_timer));
}

TEST_F(TimerTest, APostedTimerMessageCannotNameAProcedure)
{
    HWND h = Make("w");
    PostMessageW(h, WM_TIMER, 1, (LPARAM)NotATimerProc);
    MSG m;
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(0, DispatchMessageW(&m));
    // Nor can it borrow a real one for another timer.
    SetTimer(h, 2, 1000, RecordTimer);
    // Timer 2 is real but a second away, so an entry made from here on can only come from the
    // posted message with id 9.
    g_proc_calls.clear();
    PostMessageW(h, WM_TIMER, 9, (LPARAM)RecordTimer);
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    DispatchMessageW(&m);
    EXPECT_TRUE(g_proc_calls.empty());
    KillTimer(h, 2);
}

TEST_F(TimerTest, IdsArePerWindowAndSettingAnIdAgainReplacesItsTimer)
{
    HWND a = Make("a");
    HWND b = Make("b");
    SetTimer(a, 1, 10, nullptr);
    SetTimer(b, 1, 10, nullptr);
    SetTimer(a, 1, 60000, nullptr);  // a's timer 1 again: now a minute away
    MSG m;
    ASSERT_TRUE(NextMessage(&m));
    EXPECT_EQ(b, m.hwnd);
    Sleep(20);
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
        EXPECT_EQ(b, m.hwnd);
    // One kill is enough because the second SetTimer replaced the first timer and did not add
    // another; the repeat therefore fails.
    EXPECT_TRUE(KillTimer(a, 1));
    EXPECT_FALSE(KillTimer(a, 1));
    EXPECT_TRUE(KillTimer(b, 1));
}

TEST_F(TimerTest, DestroyingTheWindowEndsItsTimersAndOtherThreadsCannotSetThem)
{
    HWND theirs = nullptr;
    UiThread ui([&] { theirs = Make("theirs"); });
    SetLastError(0);
    EXPECT_EQ(0u, SetTimer(theirs, 1, 10, nullptr));
    EXPECT_EQ((DWORD)ERROR_INVALID_WINDOW_HANDLE, GetLastError());

    HWND h = Make("w");
    SetTimer(h, 4, 10, nullptr);
    DestroyWindow(h);
    Sleep(20);
    MSG m;
    EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(TimerTest, ATimerOnAnotherThreadsLoopReachesItsWindow)
{
    HWND h = nullptr;
    msgseq::Latch ticked;
    // Installed before the thread starts, because WM_CREATE is sent inside Make and a later
    // handler would miss it. Setting the timer there also makes the window's own thread the
    // caller.
    SetHandler([&](HWND hwnd, UINT msg, WPARAM id, LPARAM, LRESULT *) {
        if (msg == WM_CREATE)
            SetTimer(hwnd, 5, 10, nullptr);
        if (msg == WM_TIMER && id == 5) {
            KillTimer(hwnd, 5);
            ticked.Open();
        }
        return false;
    });
    // Declared after h and ticked, so it is destroyed before them, while its callback and the
    // handler may still refer to them.
    UiThread ui([&] { h = Make("ui"); });
    EXPECT_TRUE(ticked.Wait());
    EXPECT_TRUE(wince::WaitForThreadIdle(ui.tid(), 5000));
}
