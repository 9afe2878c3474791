// Timers: SetTimer and KillTimer, and the WM_TIMER messages a retrieval makes
// from them when nothing else is queued. A timer belongs to the thread that
// set it; a window's timers are named by the window and an id, a thread's
// own (window-less) timers by an id the platform gives.

#include <windows.h>

#include <algorithm>

#include "kernel/threadstop.h"
#include "user/msgqueue.h"
#include "user/window.h"

namespace wince {

bool TakeDueTimerLocked(MsgQueue &q, const MsgFilter &f, bool remove, MSG *out)
{
    auto now = SteadyClock::now();
    Timer *due = nullptr;
    for (Timer &t : q.timers)
        if (t.due <= now && f.Matches(t.hwnd, WM_TIMER) && (!due || t.due < due->due))
            due = &t;
    if (!due)
        return false;
    memset(out, 0, sizeof *out);
    out->hwnd = due->hwnd;
    out->message = WM_TIMER;
    out->wParam = due->id;
    out->lParam = (LPARAM)due->proc;
    out->time = GetTickCount();
    // One message however many periods passed, as on the device.
    if (remove)
        due->due = now + std::chrono::milliseconds(due->elapse);
    return true;
}

bool NextTimerDueLocked(const MsgQueue &q, const MsgFilter &f, SteadyClock::time_point *due)
{
    bool any = false;
    for (const Timer &t : q.timers) {
        if (!f.Matches(t.hwnd, WM_TIMER))
            continue;
        if (!any || t.due < *due)
            *due = t.due;
        any = true;
    }
    return any;
}

bool IsTimerProcOfThread(HWND hwnd, UINT_PTR id, TIMERPROC proc)
{
    auto q = CurrentQueue();
    std::lock_guard<std::mutex> lock(q->mu);
    return std::any_of(q->timers.begin(), q->timers.end(),
                       [&](const Timer &t) { return t.hwnd == hwnd && t.id == id && t.proc == proc; });
}

}  // namespace wince

using wince::Timer;

extern "C" {

UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc)
{
    if (hWnd) {
        auto w = wince::CheckWindow(hWnd);
        if (!w)
            return 0;
        if (w->tid != wince::CurrentThreadId()) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
    }
    if (uElapse < USER_TIMER_MINIMUM)
        uElapse = USER_TIMER_MINIMUM;
    if (uElapse > USER_TIMER_MAXIMUM)
        uElapse = USER_TIMER_MAXIMUM;
    auto q = wince::CurrentQueue();
    std::lock_guard<std::mutex> lock(q->mu);
    auto same = [&](const Timer &t) { return t.hwnd == hWnd && t.id == nIDEvent; };
    auto it = std::find_if(q->timers.begin(), q->timers.end(), same);
    if (!hWnd && it == q->timers.end()) {
        // A new thread timer gets an id of its own.
        do {
            nIDEvent = q->next_thread_timer++;
            if (!q->next_thread_timer)
                q->next_thread_timer = 1;
        } while (!nIDEvent || std::find_if(q->timers.begin(), q->timers.end(), same) != q->timers.end());
    }
    if (it == q->timers.end()) {
        q->timers.emplace_back();
        it = q->timers.end() - 1;
    }
    it->hwnd = hWnd;
    it->id = nIDEvent;
    it->elapse = uElapse;
    it->proc = lpTimerFunc;
    it->due = wince::SteadyClock::now() + std::chrono::milliseconds(uElapse);
    return nIDEvent ? nIDEvent : 1;
}

BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent)
{
    if (hWnd && !wince::CheckWindow(hWnd))
        return FALSE;
    auto q = wince::CurrentQueue();
    std::lock_guard<std::mutex> lock(q->mu);
    auto it = std::find_if(q->timers.begin(), q->timers.end(),
                           [&](const Timer &t) { return t.hwnd == hWnd && t.id == uIDEvent; });
    if (it == q->timers.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    q->timers.erase(it);
    return TRUE;
}

}  // extern "C"
