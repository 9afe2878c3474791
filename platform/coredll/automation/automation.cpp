// Automation: finding windows, reading controls, and the user's actions
// delivered through the owner thread's queue (see automation.h).

#include "automation/automation.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <thread>

#include "../device/png.h"
#include "../device/store.h"
#include "../device/text.h"
#include "controls/controls.h"
#include "dialogs/dialog.h"
#include "dialogs/dlgtemplate.h"
#include "gdi/surface.h"
#include "kernel/threadstop.h"
#include "user/msgqueue.h"
#include "user/paint.h"
#include "user/screen.h"

namespace wince {

// Lets a thread other than the window's own find windows, read controls and play the user's taps
// and keys. An action checks its target, posts the input messages and then waits in Settle, so its
// effect is complete when it returns true. Reads go through Ask, which sends with a timeout, and
// calls of several steps share one deadline. The window tables are read under UserLock, which is
// released before the code sends a message or waits for another thread. A failure leaves its
// reason in a string kept per thread, which LastAutomationError returns.
HWND FocusOfThread(uint32_t tid);
HWND ActiveOfThread(uint32_t tid);

namespace {

// Success does not clear it, so the text means something just after a call that returned false,
// and on the same thread.
thread_local std::string t_error;

// Answers false every time, so a caller can record the reason and fail in one return statement.
bool Fail(const std::string &why)
{
    t_error = why;
    return false;
}

std::string HwndText(HWND h)
{
    char buf[32];
    snprintf(buf, sizeof buf, "%#lx", (unsigned long)(uintptr_t)h);
    return buf;
}

SteadyClock::time_point DeadlineAfter(DWORD ms) { return SteadyClock::now() + std::chrono::milliseconds(ms); }

// Gives 0 once the deadline has passed, which keeps a negative count from turning into a huge
// DWORD.
DWORD Remaining(SteadyClock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    return left > 0 ? (DWORD)left : 0;
}

// Keeps the polling loops from spinning between two looks at the window list.
void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

// Waits until the thread is idle or has ended.
bool Settle(DWORD tid, DWORD timeout_ms)
{
    // No queue means that the thread has nothing left to run, which counts as settled.
    auto q = QueueOfThread(tid);
    if (!q)
        return true;
    if (WaitForThreadIdle(tid, timeout_ms))
        return true;
    // WaitForThreadIdle answers false both for a timeout and for a thread that ended. The queue's
    // alive flag, read under the queue's lock, tells them apart: an ended thread is success here.
    std::lock_guard<std::mutex> lock(q->mu);
    return !q->alive ? true : Fail("the UI thread did not become idle in time");
}

// The window's thread, when the caller may act on it.
bool ActionTarget(HWND hwnd, DWORD *tid)
{
    auto w = WindowOf(hwnd);
    if (!w)
        return Fail("no such window " + HwndText(hwnd));
    // A thread that waited for itself to become idle would wait in vain, since it is busy in this
    // very call.
    if (w->tid == CurrentThreadId())
        return Fail("automation acts from another thread than the window's");
    *tid = w->tid;
    return true;
}

// Whether a user could tap the window: shown, enabled (with every window it
// is in), with an area.
bool Tappable(HWND hwnd)
{
    std::lock_guard<std::mutex> lock(UserLock());
    auto w = WindowOf(hwnd);
    if (!w)
        return Fail("no such window " + HwndText(hwnd));
    if (!VisibleLocked(*w))
        return Fail("the window is not visible");
    // The walk starts at the window itself, so p == w tells a disabled control from one inside a
    // disabled parent.
    for (auto p = w; p; p = WindowOf(p->parent))
        if (p->style & WS_DISABLED)
            return Fail(p == w ? "the window is disabled" : "a window it is in is disabled");
    if (w->cx <= 0 || w->cy <= 0)
        return Fail("the window has no area");
    return true;
}

bool Post(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return PostMessageW(hwnd, msg, wParam, lParam) ? true : Fail("the window went away");
}

// A press and its release. What the press does may take the window away
// before the release is queued; the release is then lost, as the user's
// would be.
bool PressAndRelease(HWND hwnd, UINT down, WPARAM down_w, UINT up, WPARAM up_w, LPARAM down_l, LPARAM up_l)
{
    if (!Post(hwnd, down, down_w, down_l))
        return false;
    PostMessageW(hwnd, up, up_w, up_l);
    return true;
}

bool Tap(HWND hwnd, int x, int y)
{
    // x and y are client coordinates of hwnd. MK_LBUTTON is given with the press and 0 with the
    // release, as the button is up by then.
    return PressAndRelease(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, WM_LBUTTONUP, 0, MAKELPARAM(x, y), MAKELPARAM(x, y));
}

// Sends a message to the window's thread and takes its answer.
bool Ask(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT *out, DWORD timeout_ms)
{
    DWORD_PTR r = 0;
    // A timeout of 0 is raised to 1 ms, so a step reached just as the deadline passes still gets a
    // short try.
    if (!SendMessageTimeoutW(hwnd, msg, wParam, lParam, SMTO_NORMAL, timeout_ms ? timeout_ms : 1, &r))
        return Fail("the window did not answer");
    *out = (LRESULT)r;
    return true;
}

// Tests a window against each condition the query sets; those left unset let it pass. Class names
// are compared with case folded, the text exactly. An id matches just windows that have a parent.
// The caller must hold UserLock.
bool Matches(const WindowQuery &q, const std::shared_ptr<Window> &w)
{
    if (q.thread && w->tid != q.thread)
        return false;
    if (!q.class_name.empty() && device::Fold(w->cls->name) != device::Fold(q.class_name))
        return false;
    if (q.match_id && (!w->parent || (int)w->id != q.id))
        return false;
    if (q.match_text && w->text != q.text)
        return false;
    if (q.visible_only && !VisibleLocked(*w))
        return false;
    return true;
}

std::vector<std::shared_ptr<Window>> TopLevelSnapshotLocked()
{
    std::vector<std::shared_ptr<Window>> out;
    for (HWND h : TopLevelLocked())
        if (auto w = WindowOf(h))
            out.push_back(w);
    return out;
}

// The topmost message box that is up.
HWND FindMessageBox(DWORD thread)
{
    // Candidates are gathered under the lock and looked up as dialogs after it is released. The
    // order of the top-level list is kept, so the first hit is the topmost box.
    std::vector<HWND> candidates;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        for (auto &w : TopLevelSnapshotLocked())
            if ((!thread || w->tid == thread) && VisibleLocked(*w))
                candidates.push_back(w->hwnd);
    }
    for (HWND h : candidates) {
        auto d = DialogOf(h);
        if (d && d->box)
            return h;
    }
    return nullptr;
}

bool IsListBox(HWND h) { return ClassAtomOf(h) == kAtomListBox; }
bool IsComboBox(HWND h) { return ClassAtomOf(h) == kAtomComboBox; }

}  // namespace

// Waits for the window's whole thread, not for one window. It returns false if the window is
// already gone, even when that is what the caller's action was meant to do.
bool WaitForWindowThread(HWND hwnd, DWORD timeout_ms)
{
    auto w = WindowOf(hwnd);
    if (!w)
        return Fail("no such window " + HwndText(hwnd));
    return Settle(w->tid, timeout_ms);
}

std::vector<HWND> FindWindows(const WindowQuery &q)
{
    std::vector<HWND> out;
    std::lock_guard<std::mutex> lock(UserLock());
    std::vector<HWND> scope;
    if (q.within) {
        // The subtree begins with the window itself, which is dropped so that a search within a
        // window finds just what is inside it.
        CollectSubtreeLocked(q.within, &scope);
        if (!scope.empty())
            scope.erase(scope.begin());
    } else {
        for (auto &t : TopLevelSnapshotLocked()) {
            if (q.top_level_only)
                scope.push_back(t->hwnd);
            else
                CollectSubtreeLocked(t->hwnd, &scope);
        }
    }
    for (HWND h : scope) {
        auto w = WindowOf(h);
        if (!w || (q.top_level_only && w->parent))
            continue;
        if (Matches(q, w))
            out.push_back(h);
    }
    return out;
}

HWND FindUiWindow(const WindowQuery &q)
{
    std::vector<HWND> all = FindWindows(q);
    return all.empty() ? nullptr : all.front();
}

HWND WaitForUiWindow(const WindowQuery &q, DWORD timeout_ms)
{
    auto deadline = DeadlineAfter(timeout_ms);
    for (;;) {
        HWND h = FindUiWindow(q);
        if (h) {
            DWORD tid = GetWindowThreadProcessId(h, nullptr);
            // A window of the calling thread is returned without waiting, as that thread cannot
            // become idle while it is in here.
            if (tid == CurrentThreadId() || Settle(tid, Remaining(deadline))) {
                // The window may have been destroyed while its thread settled; in that case the
                // search goes on.
                if (IsWindow(h))
                    return h;
            }
        }
        // Tested after the search, so even a timeout of 0 looks once.
        if (SteadyClock::now() >= deadline) {
            Fail("no such window appeared in time");
            return nullptr;
        }
        Pause();
    }
}

std::vector<HWND> TopLevelWindows(DWORD thread)
{
    std::vector<HWND> out;
    std::lock_guard<std::mutex> lock(UserLock());
    for (auto &w : TopLevelSnapshotLocked())
        if (!thread || w->tid == thread)
            out.push_back(w->hwnd);
    return out;
}

// Collects into a local and copies it out at the very end, so a step that fails leaves *out as it
// was. One deadline covers all the questions, however many entries a list has.
bool ReadControl(HWND hwnd, ControlState *out, DWORD timeout_ms)
{
    auto w = WindowOf(hwnd);
    if (!w || !out)
        return Fail("no such window " + HwndText(hwnd));
    ControlState s;
    s.hwnd = hwnd;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        s.class_name = w->cls->name;
        // The id is reported for child windows; a top-level window gets 0.
        s.id = w->parent ? (int)w->id : 0;
        s.style = w->style;
        s.ex_style = w->exstyle;
        s.enabled = !(w->style & WS_DISABLED);
        s.visible = VisibleLocked(*w);
    }
    s.focused = FocusOfThread(w->tid) == hwnd;
    GetWindowRect(hwnd, &s.window_rect);
    GetClientRect(hwnd, &s.client_rect);
    auto deadline = DeadlineAfter(timeout_ms);
    LRESULT n = 0;
    if (!Ask(hwnd, WM_GETTEXTLENGTH, 0, 0, &n, Remaining(deadline)))
        return false;
    // One more than the length for the terminator; a negative answer is treated as an empty text.
    std::vector<WCHAR> buf((size_t)std::max<LRESULT>(n, 0) + 1, 0);
    LRESULT got = 0;
    if (!Ask(hwnd, WM_GETTEXT, buf.size(), (LPARAM)buf.data(), &got, Remaining(deadline)))
        return false;
    // The text may change between the two questions, so the count is held to what the buffer can
    // carry: with a length of 5 the buffer has 6 places and at most 5 characters are taken.
    s.text.assign(buf.data(), (size_t)std::max<LRESULT>(0, std::min<LRESULT>(got, (LRESULT)buf.size() - 1)));

    const ATOM atom = w->cls->atom;
    if (atom == kAtomButton) {
        LRESULT check = 0;
        DWORD type = s.style & BS_TYPEMASK;
        // Push buttons, group boxes, owner-drawn and user buttons have no check state, so they are
        // not asked and s.check keeps its default.
        bool checkable = type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON && type != BS_GROUPBOX &&
                         type != BS_OWNERDRAW && type != BS_USERBUTTON;
        if (checkable) {
            if (!Ask(hwnd, BM_GETCHECK, 0, 0, &check, Remaining(deadline)))
                return false;
            s.check = (int)check;
        }
    } else if (atom == kAtomComboBox || atom == kAtomListBox) {
        const bool combo = atom == kAtomComboBox;
        LRESULT count = 0, sel = 0;
        if (!Ask(hwnd, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0, &count, Remaining(deadline)) ||
            !Ask(hwnd, combo ? CB_GETCURSEL : LB_GETCURSEL, 0, 0, &sel, Remaining(deadline)))
            return false;
        s.selection = (int)sel;
        // An error answer is negative, so the loop then reads no entries.
        for (LRESULT i = 0; i < count; ++i) {
            LRESULT len = 0;
            if (!Ask(hwnd, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, (WPARAM)i, 0, &len, Remaining(deadline)))
                return false;
            std::vector<WCHAR> item((size_t)std::max<LRESULT>(len, 0) + 1, 0);
            if (!Ask(hwnd, combo ? CB_GETLBTEXT : LB_GETTEXT, (WPARAM)i, (LPARAM)item.data(), &len,
                     Remaining(deadline)))
                return false;
            s.items.emplace_back(item.data(), (size_t)std::max<LRESULT>(len, 0));
        }
        if (combo) {
            LRESULT dropped = 0;
            if (!Ask(hwnd, CB_GETDROPPEDSTATE, 0, 0, &dropped, Remaining(deadline)))
                return false;
            s.dropped = dropped != 0;
        }
    } else if (atom == kAtomEdit || atom == kAtomCapEdit) {
        DWORD a = 0, b = 0;
        LRESULT r = 0;
        // Both ends are fetched through pointers, because the message's packed return value has
        // just 16 bits for each.
        if (!Ask(hwnd, EM_GETSEL, (WPARAM)&a, (LPARAM)&b, &r, Remaining(deadline)))
            return false;
        s.sel_start = a;
        s.sel_end = b;
    } else if (atom == kAtomScrollBar) {
        SCROLLINFO si = {sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
        LRESULT r = 0;
        if (!Ask(hwnd, SBM_GETSCROLLINFO, 0, (LPARAM)&si, &r, Remaining(deadline)))
            return false;
        s.scroll = si;
    }
    *out = s;
    return true;
}

bool Click(HWND control, DWORD timeout_ms)
{
    DWORD tid;
    if (!ActionTarget(control, &tid) || !Tappable(control))
        return false;
    SIZE size = ClientSizeOf(control);
    // The tap goes to the middle of the client area: 80 by 24 gives (40, 12). Tap just queues the
    // messages, and Settle waits for their effect.
    return Tap(control, size.cx / 2, size.cy / 2) && Settle(tid, timeout_ms);
}

bool TypeText(HWND edit, const std::u16string &text, DWORD timeout_ms)
{
    DWORD tid;
    if (!ActionTarget(edit, &tid) || !Tappable(edit))
        return false;
    SIZE size = ClientSizeOf(edit);
    // The tap gives the field the focus, and selecting from 0 to -1 marks the whole text, so the
    // first character typed replaces it. With an empty text nothing is typed, and the old content
    // stays, selected.
    if (!Tap(edit, size.cx / 2, size.cy / 2) || !Post(edit, EM_SETSEL, 0, -1))
        return false;
    // One message for each UTF-16 unit, so a character outside the basic plane arrives as two. The
    // 1 is the repeat count.
    for (char16_t c : text)
        if (!Post(edit, WM_CHAR, (WPARAM)c, 1))
            return false;
    return Settle(tid, timeout_ms);
}

bool ChooseItem(HWND control, int index, DWORD timeout_ms)
{
    DWORD tid;
    if (!ActionTarget(control, &tid) || !Tappable(control))
        return false;
    auto deadline = DeadlineAfter(timeout_ms);
    const bool combo = IsComboBox(control);
    if (!combo && !IsListBox(control))
        return Fail("the window is neither a combo box nor a list box");
    LRESULT count = 0, top = 0, height = 0;
    if (!Ask(control, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0, &count, Remaining(deadline)))
        return false;
    // Also catches an empty list, where no index is valid.
    if (index < 0 || index >= count)
        return Fail("no entry " + std::to_string(index) + " (the list has " + std::to_string(count) + ")");
    const SIZE size = ClientSizeOf(control);
    if (!combo) {
        if (!Ask(control, LB_GETTOPINDEX, 0, 0, &top, Remaining(deadline)) ||
            !Ask(control, LB_GETITEMHEIGHT, 0, 0, &height, Remaining(deadline)))
            return false;
        // Counts whole rows: 100 pixels with entries of 18 give 5. The lower limits avoid a
        // division by zero and a count of zero when an entry is taller than the list.
        const int rows = std::max<int>(1, size.cy / (int)std::max<LRESULT>(height, 1));
        if (index < top || index >= top + rows) {
            // Scrolls the entry into view, as the user would.
            if (!Ask(control, LB_SETTOPINDEX, (WPARAM)index, 0, &top, Remaining(deadline)))
                return false;
            top = index;
        }
        // Aims at the middle of the row. With entries of 18, index 4 and top 2 this is 2 * 18 + 9
        // = 45.
        const int y = (int)((index - top) * height + height / 2);
        return Tap(control, size.cx / 2, y) && Settle(tid, Remaining(deadline));
    }
    LRESULT dropped = 0;
    if (!Ask(control, CB_GETDROPPEDSTATE, 0, 0, &dropped, Remaining(deadline)))
        return false;
    if (!dropped) {
        // A closed list is opened by a tap, as a user would do it, and the state is asked again
        // afterwards, since the tap alone does not prove that the list dropped.
        if (!Tap(control, size.cx / 2, size.cy / 2) || !Settle(tid, Remaining(deadline)) ||
            !Ask(control, CB_GETDROPPEDSTATE, 0, 0, &dropped, Remaining(deadline)))
            return false;
        if (!dropped)
            return Fail("the combo box's list did not drop");
    }
    // The dropped list is a window of its own on the combo box's thread.
    HWND popup = nullptr;
    // Narrowed to the combo box's thread, and lists that are child windows are passed over,
    // because the dropped one is a window of its own.
    for (HWND h : FindWindows(WindowQuery().Class(WC_COMBOLIST).Thread(tid)))
        if (!(GetWindowLongW(h, GWL_STYLE) & WS_CHILD))
            popup = h;
    if (!popup)
        return Fail("the combo box's list is not on the screen");
    LRESULT r = 0;
    if (!Ask(control, CB_GETITEMHEIGHT, 0, 0, &height, Remaining(deadline)) ||
        !Ask(control, CB_GETTOPINDEX, 0, 0, &top, Remaining(deadline)))
        return false;
    const SIZE list = ClientSizeOf(popup);
    const int rows = std::max<int>(1, (int)(list.cy / std::max<LRESULT>(height, 1)));
    if (index < top || index >= top + rows) {
        if (!Ask(control, CB_SETTOPINDEX, (WPARAM)index, 0, &r, Remaining(deadline)))
            return false;
        top = index;
    }
    const int y = (int)((index - top) * height + height / 2);
    // Goes to the list's window, not the combo box: y was worked out in the list's client
    // coordinates.
    return Tap(popup, list.cx / 2, y) && Settle(tid, Remaining(deadline));
}

bool ChooseItemText(HWND control, const std::u16string &text, DWORD timeout_ms)
{
    const bool combo = IsComboBox(control);
    if (!combo && !IsListBox(control))
        return Fail("the window is neither a combo box nor a list box");
    LRESULT i = -1;
    // Starting from -1 searches from the first entry on. The whole text must match, not just its
    // beginning.
    if (!Ask(control, combo ? CB_FINDSTRINGEXACT : LB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)text.c_str(), &i,
             timeout_ms))
        return false;
    if (i < 0)
        return Fail("no such entry");
    // Passes the full timeout on, so finding and choosing together may take up to twice
    // timeout_ms.
    return ChooseItem(control, (int)i, timeout_ms);
}

bool PressKey(HWND window, BYTE vk, DWORD timeout_ms)
{
    DWORD tid;
    if (!ActionTarget(window, &tid))
        return false;
    // As with a real key, the focus window gets it, then the active window if nothing has the
    // focus. The window passed in mostly serves to name the thread and is the target just when
    // neither exists.
    HWND target = FocusOfThread(tid);
    if (!target)
        target = ActiveOfThread(tid);
    if (!target)
        target = window;
    // The press carries a repeat count of 1; the release adds the two top bits, which mark a key
    // that was down and is now going up.
    return PressAndRelease(target, WM_KEYDOWN, vk, WM_KEYUP, vk, 1, (LPARAM)0xC0000001u) && Settle(tid, timeout_ms);
}

bool WaitForMessageBox(MessageBoxState *out, DWORD timeout_ms, DWORD thread)
{
    auto deadline = DeadlineAfter(timeout_ms);
    for (;;) {
        HWND box = FindMessageBox(thread);
        if (box) {
            DWORD tid = GetWindowThreadProcessId(box, nullptr);
            auto d = DialogOf(box);
            // Settling lets the box finish coming up before it is reported. IsWindow comes last
            // because the box may have been answered in the meantime; the loop then looks again.
            if (d && d->box && (tid == CurrentThreadId() || Settle(tid, Remaining(deadline))) && IsWindow(box)) {
                if (out) {
                    out->hwnd = box;
                    out->thread = tid;
                    out->text = d->box->text;
                    out->caption = d->box->caption;
                    out->style = d->box->style;
                    out->buttons = d->box->buttons;
                    out->default_button = d->box->default_button;
                }
                return true;
            }
        }
        if (SteadyClock::now() >= deadline)
            return Fail("no message box came up in time");
        Pause();
    }
}

bool AnswerMessageBox(int button_id, DWORD timeout_ms, DWORD thread)
{
    auto deadline = DeadlineAfter(timeout_ms);
    MessageBoxState box;
    if (!WaitForMessageBox(&box, timeout_ms, thread))
        return false;
    // Checked against the box's own buttons first, so an id it does not offer fails with a clear
    // reason and nothing is clicked.
    if (std::find(box.buttons.begin(), box.buttons.end(), button_id) == box.buttons.end())
        return Fail("the message box has no button " + std::to_string(button_id));
    HWND button = GetDlgItem(box.hwnd, button_id);
    if (!button)
        return Fail("the message box went away");
    return Click(button, Remaining(deadline));
}

bool SetScreenSize(int cx, int cy, DWORD timeout_ms)
{
    ScreenMode m;
    if (!ScreenModeOf(cx, cy, &m))
        return Fail("the device has no " + std::to_string(cx) + "x" + std::to_string(cy) + " screen");
    device::Store *store = device::Store::Get();
    // Stored before the broadcast, so a window that asks for the work area while handling
    // WM_SETTINGCHANGE can already fit itself to the new size.
    if (!store || !store->SetSetting("screen.size", std::to_string(cx) + "x" + std::to_string(cy)))
        return Fail("the device setting could not be stored");
    auto deadline = DeadlineAfter(timeout_ms);
    // The broadcast comes first, so windows know of the rotation when the
    // shell then moves the maximized ones into the new work area.
    std::vector<HWND> windows = TopLevelWindows();
    std::set<DWORD> threads;
    for (HWND h : windows) {
        DWORD_PTR r;
        // The result is ignored, so a window that does not answer cannot keep the rest from
        // hearing of the change. At least 1 ms is given even when the time is used up.
        SendMessageTimeoutW(h, WM_SETTINGCHANGE, SETTINGCHANGE_RESET, 0, SMTO_NORMAL,
                            std::max<DWORD>(1, Remaining(deadline)), &r);
        threads.insert(GetWindowThreadProcessId(h, nullptr));
    }
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // The list was taken before the broadcast, whose handlers may have destroyed windows, hence
    // the IsWindow test. Windows without WS_MAXIMIZE stay where they are.
    for (HWND h : windows)
        if (IsWindow(h) && (GetWindowLongW(h, GWL_STYLE) & WS_MAXIMIZE))
            SetWindowPos(h, nullptr, work.left, work.top, work.right - work.left, work.bottom - work.top,
                         SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    // The screen surface is made again at the new size on the next drawing:
    // every window repaints, and the screen's owner publishes the whole
    // frame (its size changed).
    InvalidateWholeScreen();
    bool ok = true;
    // Settle stands before "&& ok", so the remaining threads are still waited for after one has
    // failed.
    for (DWORD t : threads)
        if (t != CurrentThreadId())
            ok = Settle(t, Remaining(deadline)) && ok;
    return ok;
}

bool TakeScreenshot(HWND window, Screenshot *out)
{
    const ScreenMode m = CurrentScreen();
    RECT r = {0, 0, m.cx, m.cy};
    if (window) {
        RECT w;
        if (!GetWindowRect(window, &w))
            return Fail("no such window " + HwndText(window));
        // Clips to the screen: a window from x = -10 to 100 is pictured from 0 to 100, and
        // out->where tells which part was taken.
        if (!IntersectRect(&r, &r, &w))
            return Fail("the window lies off the screen");
    }
    out->where = r;
    out->width = r.right - r.left;
    out->height = r.bottom - r.top;
    out->pixels.assign((size_t)out->width * out->height, 0);
    gdi::ScreenSurfaceFor(m.cx, m.cy);  // the screen's size now, even before anything drew
    if (!gdi::ReadScreenPixels(r, out->pixels.data(), out->width * 4))
        return Fail("the screen could not be read");
    return true;
}

bool SaveScreenshotPng(HWND window, const std::string &path)
{
    Screenshot shot;
    if (!TakeScreenshot(window, &shot))
        return false;
    std::string png, why;
    if (!device::EncodePng(shot.pixels.data(), shot.width, shot.height, shot.width * 4, &png, &why))
        return Fail("cannot encode the picture as PNG: " + why);
    // The picture is written under a temporary name and then renamed, so a write that fails
    // partway does not leave a broken file at path.
    const std::string temp = path + ".part";
    FILE *f = fopen(temp.c_str(), "wb");
    if (!f)
        return Fail("cannot write " + temp + ": " + strerror(errno));
    const bool written = fwrite(png.data(), 1, png.size(), f) == png.size();
    // fclose comes first so that the file is closed even after a short write; buffered data may
    // also fail to reach the disk just at that point.
    if (fclose(f) != 0 || !written || rename(temp.c_str(), path.c_str()) != 0) {
        // Saved at once, because the remove below may change errno.
        const std::string cause = strerror(errno);
        remove(temp.c_str());
        return Fail("cannot write " + path + ": " + cause);
    }
    return true;
}

COLORREF ScreenPixel(int x, int y)
{
    const ScreenMode m = CurrentScreen();
    if (x < 0 || y < 0 || x >= m.cx || y >= m.cy)
        return CLR_INVALID;
    gdi::ScreenSurfaceFor(m.cx, m.cy);
    uint32_t px = 0;
    // The right and bottom edges are exclusive, so this rectangle holds exactly one pixel, which
    // takes 4 bytes.
    RECT r = {x, y, x + 1, y + 1};
    if (!gdi::ReadScreenPixels(r, &px, 4))
        return CLR_INVALID;
    return gdi::ColorrefOf(px);
}

std::string LastAutomationError() { return t_error; }
// For the actions kept in files of their own (shellauto, scrollauto,
// fileauto, sheets): records why the action failed and answers false.
bool FailAutomation(const std::string &why) { return Fail(why); }

}  // namespace wince
