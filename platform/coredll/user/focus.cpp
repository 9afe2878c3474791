// The keyboard focus, the active window and the mouse capture. Each thread
// has its own (they live in its queue): SetFocus and SetActiveWindow take
// the calling thread's windows only, and a window that is hidden, disabled
// or destroyed gives them up first.
//
// SetFocus sends WM_KILLFOCUS to the window losing the focus and then
// WM_SETFOCUS to the one gaining it; a window of a top-level window that is
// not active activates that one first. SetActiveWindow sends WM_ACTIVATE
// with WA_INACTIVE (lParam: the window taking the activation) and then
// WA_ACTIVE (lParam: the window losing it). While a thread holds the
// capture, the pen's presses on its windows go to the capture window
// (CaptureForPress).

#include <windows.h>

#include "kernel/threadstop.h"
#include "user/msgqueue.h"
#include "user/window.h"

namespace wince {
namespace {

enum class Slot { Focus, Active, Capture };

HWND &SlotOf(MsgQueue &q, Slot s)
{
    switch (s) {
    case Slot::Focus: return q.focus;
    case Slot::Active: return q.active;
    default: return q.capture;
    }
}

// The calling thread's window in a slot (null when it has gone away), and
// the exchange of it for another.
HWND Read(Slot s)
{
    auto q = CurrentQueue();
    HWND h;
    {
        std::lock_guard<std::mutex> lock(q->mu);
        h = SlotOf(*q, s);
    }
    return WindowOf(h) ? h : nullptr;
}

HWND Exchange(Slot s, HWND h)
{
    auto q = CurrentQueue();
    std::lock_guard<std::mutex> lock(q->mu);
    HWND old = SlotOf(*q, s);
    SlotOf(*q, s) = h;
    return WindowOf(old) ? old : nullptr;
}

// The top-level window a window belongs to.
HWND TopLevelOf(HWND h)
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

// Whether `h` is `root` or one of its descendants.
bool WithinOrSelf(HWND root, HWND h)
{
    if (!h || !root)
        return false;
    return h == root || IsChild(root, h);
}

// A window of the calling thread, or null with the error set.
std::shared_ptr<Window> OwnWindow(HWND h)
{
    auto w = CheckWindow(h);
    if (w && w->tid != CurrentThreadId()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return w;
}

// Where the activation goes when the active window leaves: its owner, when
// that one can take it.
HWND SuccessorOf(HWND leaving)
{
    std::lock_guard<std::mutex> lock(UserLock());
    auto w = WindowOf(leaving);
    auto o = w ? WindowOf(w->owner) : nullptr;
    if (!o || o->destroying || o->tid != w->tid || (o->style & (WS_DISABLED)) || !(o->style & WS_VISIBLE))
        return nullptr;
    return o->hwnd;
}

}  // namespace

void WindowLeaving(HWND hwnd)
{
    auto w = WindowOf(hwnd);
    if (!w || w->tid != CurrentThreadId())
        return;
    if (Read(Slot::Active) == hwnd)
        SetActiveWindow(SuccessorOf(hwnd));
    HWND focus = Read(Slot::Focus);
    if (WithinOrSelf(hwnd, focus)) {
        // A child's focus goes to its parent (when that one stays), a
        // top-level window's to nobody.
        HWND parent = nullptr;
        {
            std::lock_guard<std::mutex> lock(UserLock());
            auto p = WindowOf(w->parent);
            if (p && !p->destroying)
                parent = p->hwnd;
        }
        SetFocus(parent);
    }
    if (WithinOrSelf(hwnd, Read(Slot::Capture)))
        ReleaseCapture();
}

namespace {

HWND SlotOfThread(uint32_t tid, Slot s)
{
    auto q = QueueOfThread(tid);
    if (!q)
        return nullptr;
    HWND h;
    {
        std::lock_guard<std::mutex> lock(q->mu);
        h = SlotOf(*q, s);
    }
    return WindowOf(h) ? h : nullptr;
}

}  // namespace

// The focus, the active window and the capture of another thread, for
// automation (null: none).
HWND FocusOfThread(uint32_t tid) { return SlotOfThread(tid, Slot::Focus); }
HWND ActiveOfThread(uint32_t tid) { return SlotOfThread(tid, Slot::Active); }
HWND CaptureOfThread(uint32_t tid) { return SlotOfThread(tid, Slot::Capture); }

// Where a press of the pen on a window goes: while that window's thread
// holds the capture, to the capture window (null: to the window itself).
// The capture takes the press wherever the pen is, on a window of its
// thread that takes no focus too, as a press in its client area.
HWND CaptureForPress(HWND under)
{
    auto w = WindowOf(under);
    return w ? CaptureOfThread(w->tid) : nullptr;
}

}  // namespace wince

using wince::Slot;

extern "C" {

HWND GetFocus(void) { return wince::Read(Slot::Focus); }

HWND SetFocus(HWND hWnd)
{
    if (hWnd) {
        if (!wince::OwnWindow(hWnd))
            return nullptr;
        HWND top = wince::TopLevelOf(hWnd);
        if (top && wince::Read(Slot::Active) != top) {
            SetActiveWindow(top);
            if (!IsWindow(hWnd))
                return nullptr;
        }
    }
    HWND old = wince::Read(Slot::Focus);
    if (old == hWnd)
        return old;
    wince::Exchange(Slot::Focus, hWnd);
    if (old)
        SendMessageW(old, WM_KILLFOCUS, (WPARAM)hWnd, 0);
    // The window losing the focus may have moved it elsewhere meanwhile.
    if (hWnd && wince::Read(Slot::Focus) == hWnd)
        SendMessageW(hWnd, WM_SETFOCUS, (WPARAM)old, 0);
    return old;
}

HWND GetActiveWindow(void) { return wince::Read(Slot::Active); }

HWND SetActiveWindow(HWND hWnd)
{
    if (hWnd) {
        if (!wince::OwnWindow(hWnd))
            return nullptr;
        hWnd = wince::TopLevelOf(hWnd);
    }
    HWND old = wince::Read(Slot::Active);
    if (old == hWnd)
        return old;
    wince::Exchange(Slot::Active, hWnd);
    if (old)
        SendMessageW(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), (LPARAM)hWnd);
    if (hWnd && wince::Read(Slot::Active) == hWnd)
        SendMessageW(hWnd, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), (LPARAM)old);
    // With nothing active nothing has the focus; a focus left outside the
    // new active window is taken from it.
    HWND now = wince::Read(Slot::Active);
    HWND focus = wince::Read(Slot::Focus);
    if (focus && (!now || !wince::WithinOrSelf(now, focus)))
        SetFocus(nullptr);
    return old;
}

HWND GetCapture(void) { return wince::Read(Slot::Capture); }

HWND SetCapture(HWND hWnd)
{
    if (hWnd && !wince::OwnWindow(hWnd))
        return nullptr;
    HWND old = wince::Exchange(Slot::Capture, hWnd);
    if (old && old != hWnd)
        SendMessageW(old, WM_CAPTURECHANGED, 0, (LPARAM)hWnd);
    return old;
}

BOOL ReleaseCapture(void)
{
    HWND old = wince::Exchange(Slot::Capture, nullptr);
    if (old)
        SendMessageW(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

}  // extern "C"
