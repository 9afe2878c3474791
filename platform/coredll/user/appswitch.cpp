// Activation across applications. Only this process's windows exist here;
// another application is a name (the screen owner's Foreground request for
// a name none of our windows has, `handset ui foreground NAME`, or the
// automation action). When it takes the screen, the active window of each
// of our threads is told, on its own thread, WM_ACTIVATE with WA_INACTIVE
// and lParam NULL (no window of ours takes the activation), and its focus
// window WM_KILLFOCUS (wParam NULL); from then on GetForegroundWindow
// answers NULL and the screen's keys reach none of our windows. Nothing
// else in the platform sends WA_INACTIVE with lParam NULL to a window that
// stays.
//
// When the user comes back to one of our windows (the automation action,
// a Foreground request naming it, SetForegroundWindow), its top-level
// window is raised and each thread's window that was active becomes active
// again (WM_ACTIVATE WA_ACTIVE, lParam NULL), the named window's own
// thread taking that window; the focus returns to where it was when it is
// still inside the active window.

#include <windows.h>

#include <map>
#include <mutex>
#include <string>

#include "shell/shell.h"
#include "user/msgqueue.h"
#include "user/window.h"

namespace wince {

HWND ActiveOfThread(uint32_t tid);

namespace {

struct Away {
    HWND active = nullptr;
    HWND focus = nullptr;
};

struct SwitchState {
    std::mutex mu;
    bool away = false;
    std::string other;               // the application that has the screen
    std::map<uint32_t, Away> saved;  // each thread's windows before it left
};

// Never destroyed: UI threads may still ask while the process ends.
SwitchState &State()
{
    static auto *s = new SwitchState();
    return *s;
}

HWND TopOf(HWND h)
{
    std::lock_guard<std::mutex> lock(UserLock());
    auto w = WindowOf(h);
    while (w && w->parent) {
        auto p = WindowOf(w->parent);
        if (!p)
            break;
        w = p;
    }
    return w ? w->hwnd : nullptr;
}

bool CanActivate(HWND h) { return h && IsWindow(h) && IsWindowVisible(h) && IsWindowEnabled(h); }

}  // namespace

bool ScreenTakenByOtherApplication()
{
    SwitchState &s = State();
    std::lock_guard<std::mutex> lock(s.mu);
    return s.away;
}

std::string ApplicationWithScreen()
{
    SwitchState &s = State();
    std::lock_guard<std::mutex> lock(s.mu);
    return s.away ? s.other : std::string();
}

bool OtherApplicationTakesScreen(const std::string &name, DWORD timeout_ms, std::string *why)
{
    SwitchState &s = State();
    {
        std::lock_guard<std::mutex> lock(s.mu);
        const bool already = s.away;
        s.away = true;
        s.other = name;
        if (already)
            return true;  // one application leaving for another: ours stay inactive
        s.saved.clear();
    }
    bool ok = true;
    for (const auto &q : AllQueues()) {
        HWND active = ActiveOfThread(q->tid);
        if (!active)
            continue;
        const uint32_t tid = q->tid;
        auto leave = [tid]() -> LRESULT {
            Away a{GetActiveWindow(), GetFocus()};
            {
                SwitchState &st = State();
                std::lock_guard<std::mutex> lock(st.mu);
                st.saved[tid] = a;
            }
            // Nothing of ours takes the activation: WA_INACTIVE with lParam
            // NULL, then the focus goes (WM_KILLFOCUS, wParam NULL).
            SetActiveWindow(nullptr);
            if (GetFocus())
                SetFocus(nullptr);
            return 0;
        };
        if (!RunOnWindowThread(active, leave, timeout_ms) && IsWindow(active)) {
            ok = false;
            if (why)
                *why = "a UI thread did not let its window go in time";
        }
    }
    NoteTopLevelChange(nullptr);
    return ok;
}

bool ApplicationComesBack(HWND hwnd, DWORD timeout_ms, std::string *why)
{
    HWND top = TopOf(hwnd);
    if (!top) {
        if (why)
            *why = "no such window";
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    std::map<uint32_t, Away> saved;
    {
        SwitchState &s = State();
        std::lock_guard<std::mutex> lock(s.mu);
        s.away = false;
        s.other.clear();
        saved.swap(s.saved);
    }
    SetWindowPos(top, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    const uint32_t top_tid = GetWindowThreadProcessId(top, nullptr);
    // The named window's thread takes that window, unless it cannot (a
    // modal dialog it owns is up) and the thread had another one active.
    Away &mine = saved[top_tid];
    if (CanActivate(top) || !CanActivate(mine.active))
        mine.active = top;
    bool ok = true;
    for (const auto &entry : saved) {
        const Away a = entry.second;
        if (!CanActivate(a.active))
            continue;
        auto back = [a]() -> LRESULT {
            if (GetActiveWindow() != a.active)
                SetActiveWindow(a.active);
            HWND now = GetActiveWindow();
            if (a.focus && IsWindow(a.focus) && now && (a.focus == now || IsChild(now, a.focus)) &&
                GetFocus() != a.focus)
                SetFocus(a.focus);
            return 0;
        };
        if (!RunOnWindowThread(a.active, back, timeout_ms) && IsWindow(a.active)) {
            ok = false;
            if (why)
                *why = "a UI thread did not take its window back in time";
        }
    }
    NoteTopLevelChange(top);
    return ok;
}

}  // namespace wince
