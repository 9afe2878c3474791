// Automation: the pen at screen points with hit-testing and the capture
// (taps and drags, on a window's own scroll bar too), gestures on a
// window's scroll bar, reading its values, and another application taking
// the screen (see automation.h).

#include <windows.h>

#include <algorithm>

#include "automation/automation.h"
#include "controls/paint.h"
#include "kernel/threadstop.h"
#include "user/msgqueue.h"
#include "user/window.h"

namespace wince {

HWND CaptureOfThread(uint32_t tid);
HWND CaptureForPress(HWND under);

namespace {

// The window the pen went down on, and its thread, while it is down.
struct Pen {
    std::mutex mu;
    HWND down = nullptr;
    DWORD tid = 0;
};

Pen &ThePen()
{
    static auto *p = new Pen();
    return *p;
}

std::string PointText(POINT p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

bool Settle(DWORD tid, DWORD timeout_ms)
{
    if (WaitForThreadIdle(tid, timeout_ms))
        return true;
    auto q = QueueOfThread(tid);
    if (!q)
        return true;
    std::lock_guard<std::mutex> lock(q->mu);
    return !q->alive ? true : FailAutomation("the UI thread did not become idle in time");
}

// The window under a screen point that a user could press, its thread.
bool WindowAt(POINT pt, HWND *out, DWORD *tid)
{
    if (ScreenTakenByOtherApplication())
        return FailAutomation("another application has the screen");
    HWND h = WindowFromPoint(pt);
    if (!h)
        return FailAutomation("no window at " + PointText(pt));
    // Up the window's own parents only: a popup's GetParent is its owner,
    // which its modal dialog (a property sheet, a message box) disables.
    for (HWND p = h; p; p = (GetWindowLongW(p, GWL_STYLE) & WS_CHILD) ? GetParent(p) : nullptr)
        if (!IsWindowEnabled(p))
            return FailAutomation("the window at " + PointText(pt) + " is disabled");
    *tid = GetWindowThreadProcessId(h, nullptr);
    if (*tid == CurrentThreadId())
        return FailAutomation("automation acts from another thread than the window's");
    *out = h;
    return true;
}

LPARAM ClientPoint(HWND h, POINT pt)
{
    ScreenToClient(h, &pt);
    return MAKELPARAM(pt.x, pt.y);
}

// Where a move or the release goes: the capture of the pen's thread, else
// the window under the pen.
bool PenTarget(POINT pt, HWND *out, DWORD *tid)
{
    Pen &pen = ThePen();
    {
        std::lock_guard<std::mutex> lock(pen.mu);
        if (pen.down) {
            if (HWND c = CaptureOfThread(pen.tid)) {
                *out = c;
                *tid = pen.tid;
                return true;
            }
        }
    }
    return WindowAt(pt, out, tid);
}

// A window's bar on the screen and its parts, read under the lock.
bool BarOnScreen(HWND hwnd, int bar, RECT *rect, ScrollParts *parts, bool *enabled)
{
    auto w = WindowOf(hwnd);
    if (!w)
        return FailAutomation("no such window");
    std::lock_guard<std::mutex> lock(UserLock());
    RECT r = BarRectLocked(*w, bar);
    if (IsRectEmpty(&r))
        return FailAutomation("the window's bar does not show");
    int x, y;
    ScreenOriginLocked(*w, &x, &y);
    OffsetRect(&r, x, y);
    const ScrollValues &v = w->scroll[bar];
    *rect = r;
    *parts = ScrollPartsOf(r, bar == SB_VERT, v.min, v.max, v.page, v.pos);
    *enabled = !(w->style & WS_DISABLED) && !v.disabled && parts->has_thumb;
    return true;
}

POINT Centre(const RECT &r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// The capture that a press at a screen point goes to: the capture of the
// thread whose window is under the pen (null: none).
HWND CaptureAt(POINT pt, DWORD *tid)
{
    if (ScreenTakenByOtherApplication())
        return nullptr;
    HWND under = WindowFromPoint(pt);
    HWND c = under ? CaptureForPress(under) : nullptr;
    if (!c)
        return nullptr;
    *tid = GetWindowThreadProcessId(c, nullptr);
    return *tid != CurrentThreadId() ? c : nullptr;
}

}  // namespace

bool PenDown(POINT pt, DWORD timeout_ms)
{
    HWND h;
    DWORD tid;
    DWORD_PTR hit = HTCLIENT;
    if (HWND c = CaptureAt(pt, &tid)) {
        h = c;  // the capture's press, in its client area
    } else {
        if (!WindowAt(pt, &h, &tid))
            return false;
        if (!SendMessageTimeoutW(h, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y), SMTO_NORMAL, timeout_ms, &hit))
            return FailAutomation("the window did not answer WM_NCHITTEST");
    }
    {
        Pen &pen = ThePen();
        std::lock_guard<std::mutex> lock(pen.mu);
        pen.down = h;
        pen.tid = tid;
    }
    const BOOL posted = (LRESULT)hit == HTCLIENT
                            ? PostMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, ClientPoint(h, pt))
                            : PostMessageW(h, WM_NCLBUTTONDOWN, (WPARAM)hit, MAKELPARAM(pt.x, pt.y));
    if (!posted)
        return FailAutomation("the window went away");
    return Settle(tid, timeout_ms);
}

bool PenMove(POINT pt, DWORD timeout_ms)
{
    HWND h;
    DWORD tid;
    if (!PenTarget(pt, &h, &tid))
        return false;
    bool down;
    {
        Pen &pen = ThePen();
        std::lock_guard<std::mutex> lock(pen.mu);
        down = pen.down != nullptr;
    }
    if (!PostMessageW(h, WM_MOUSEMOVE, down ? MK_LBUTTON : 0, ClientPoint(h, pt)))
        return FailAutomation("the window went away");
    return Settle(tid, timeout_ms);
}

bool PenUp(POINT pt, DWORD timeout_ms)
{
    HWND h = nullptr;
    DWORD tid = 0;
    const bool found = PenTarget(pt, &h, &tid);
    {
        Pen &pen = ThePen();
        std::lock_guard<std::mutex> lock(pen.mu);
        pen.down = nullptr;
        pen.tid = 0;
    }
    if (!found)
        return false;
    if (!PostMessageW(h, WM_LBUTTONUP, 0, ClientPoint(h, pt)))
        return FailAutomation("the window went away");
    return Settle(tid, timeout_ms);
}

bool TapAt(POINT pt, DWORD timeout_ms) { return PenDown(pt, timeout_ms) && PenUp(pt, timeout_ms); }

bool DragAt(POINT from, POINT to, int steps, DWORD timeout_ms)
{
    if (!PenDown(from, timeout_ms))
        return false;
    steps = std::max(1, std::min(steps, 1000));
    for (int i = 1; i <= steps; ++i) {
        POINT p = {from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps};
        if (!PenMove(p, timeout_ms)) {
            PenUp(p, timeout_ms);
            return false;
        }
    }
    return PenUp(to, timeout_ms);
}

bool ScrollWindowBar(HWND hwnd, int bar, BarGesture gesture, int position, DWORD timeout_ms)
{
    if (bar != SB_VERT && bar != SB_HORZ)
        return FailAutomation("the bar is SB_VERT or SB_HORZ");
    if (!WaitForWindowThread(hwnd, timeout_ms))
        return FailAutomation("the UI thread did not become idle in time");
    RECT r = {0, 0, 0, 0};
    ScrollParts p = {};
    bool enabled = false;
    if (!BarOnScreen(hwnd, bar, &r, &p, &enabled))
        return false;
    if (!enabled)
        return FailAutomation("the window's bar is disabled");
    const bool vertical = bar == SB_VERT;
    auto along = [&](const RECT &x, bool end) { return vertical ? (end ? x.bottom : x.top) : (end ? x.right : x.left); };
    auto at = [&](int a) { return vertical ? POINT{(r.left + r.right) / 2, a} : POINT{a, (r.top + r.bottom) / 2}; };
    switch (gesture) {
    case BarGesture::LineUp: return TapAt(Centre(p.up), timeout_ms);
    case BarGesture::LineDown: return TapAt(Centre(p.down), timeout_ms);
    case BarGesture::PageUp:
        if (along(p.thumb, false) <= along(p.track, false))
            return FailAutomation("the thumb is at the top: no track above it");
        return TapAt(at((along(p.track, false) + along(p.thumb, false)) / 2), timeout_ms);
    case BarGesture::PageDown:
        if (along(p.thumb, true) >= along(p.track, true))
            return FailAutomation("the thumb is at the bottom: no track below it");
        return TapAt(at((along(p.thumb, true) + along(p.track, true)) / 2), timeout_ms);
    case BarGesture::Thumb: {
        // Where the thumb's leading edge lies at `position`, by the bar's
        // own geometry; the pen keeps its hold on the thumb's middle.
        SCROLLINFO si = {sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
        if (!ReadScrollInfo(hwnd, bar, &si, timeout_ms))
            return false;
        const ScrollParts to = ScrollPartsOf(r, vertical, si.nMin, si.nMax, si.nPage, position);
        const int grab = (along(p.thumb, true) - along(p.thumb, false)) / 2;
        return DragAt(at(along(p.thumb, false) + grab), at(along(to.thumb, false) + grab), 4, timeout_ms);
    }
    }
    return FailAutomation("unknown gesture");
}

bool ReadScrollInfo(HWND hwnd, int bar, SCROLLINFO *out, DWORD timeout_ms)
{
    if (!out)
        return FailAutomation("no SCROLLINFO to fill");
    SCROLLINFO si = {sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
    LRESULT ok = FALSE;
    if (!RunOnWindowThread(hwnd, [&]() -> LRESULT { return GetScrollInfo(hwnd, bar, &si); }, timeout_ms, &ok))
        return FailAutomation("the window did not answer");
    if (!ok)
        return FailAutomation("the window has no such scroll bar");
    *out = si;
    return true;
}

bool LetOtherApplicationTakeScreen(const std::string &name, DWORD timeout_ms)
{
    std::string why;
    return OtherApplicationTakesScreen(name, timeout_ms, &why) ? true : FailAutomation(why);
}

bool BringWindowBack(HWND hwnd, DWORD timeout_ms)
{
    std::string why;
    return ApplicationComesBack(hwnd, timeout_ms, &why) ? true : FailAutomation(why);
}

}  // namespace wince
