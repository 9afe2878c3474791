// Showing, hiding, enabling and disabling windows.
//
// ShowWindow sends WM_SHOWWINDOW, changes WS_VISIBLE and activates a
// top-level window it shows (unless the command says not to); a window's
// first showing brings the WM_SIZE and WM_MOVE it was still due. Hiding or
// disabling a window of the calling thread takes the focus and the
// activation from it first. EnableWindow sends WM_ENABLE.
//
// A window that is shown is invalidated with its descendants for what they
// cover; one that is hidden loses its update regions and what it covered is
// invalidated in the windows that show there now (user/paint.h).

#include <windows.h>

#include "kernel/threadstop.h"
#include "gdi/surface.h"
#include "user/msgqueue.h"
#include "shell/shell.h"
#include "user/paint.h"
#include "user/window.h"

using wince::UserLock;

namespace {

bool Activates(int cmd)
{
    return cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE && cmd != SW_SHOWMINNOACTIVE && cmd != SW_HIDE &&
           cmd != SW_MINIMIZE;
}

// Sets or clears style bits; returns whether they were all set before.
bool ChangeStyle(const std::shared_ptr<wince::Window> &w, DWORD bits, bool on)
{
    std::lock_guard<std::mutex> lock(UserLock());
    bool was = (w->style & bits) == bits;
    if (on)
        w->style |= bits;
    else
        w->style &= ~bits;
    return was;
}

}  // namespace

namespace wince {

std::u16string TextOf(HWND hwnd)
{
    auto w = WindowOf(hwnd);
    if (!w)
        return std::u16string();
    std::lock_guard<std::mutex> lock(UserLock());
    return w->text;
}

void StoreText(HWND hwnd, const std::u16string &text)
{
    auto w = WindowOf(hwnd);
    if (!w)
        return;
    std::lock_guard<std::mutex> lock(UserLock());
    w->text = text;
}

bool VisibleLocked(const Window &w)
{
    if (!(w.style & WS_VISIBLE))
        return false;
    for (auto p = WindowOf(w.parent); p; p = WindowOf(p->parent))
        if (!(p->style & WS_VISIBLE))
            return false;
    return true;
}

DWORD StyleOf(HWND hwnd)
{
    auto w = WindowOf(hwnd);
    if (!w)
        return 0;
    std::lock_guard<std::mutex> lock(UserLock());
    return w->style;
}

}  // namespace wince

extern "C" {

BOOL ShowWindow(HWND hWnd, int nCmdShow)
{
    auto w = wince::CheckWindow(hWnd);
    if (!w)
        return FALSE;
    const bool own = w->tid == wince::CurrentThreadId();
    bool was_visible, due, top_level;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        was_visible = (w->style & WS_VISIBLE) != 0;
        due = w->need_size;
        top_level = w->parent == nullptr;
    }
    if (nCmdShow == SW_HIDE) {
        if (!was_visible)
            return FALSE;
        SendMessageW(hWnd, WM_SHOWWINDOW, FALSE, 0);
        if (own)
            wince::WindowLeaving(hWnd);
        wince::PaintRects covered = wince::CoverOf(hWnd);
        ChangeStyle(w, WS_VISIBLE, false);
        {
            std::lock_guard<std::mutex> lock(UserLock());
            wince::DropUpdateLocked(*w);
        }
        wince::InvalidateScreenArea(covered);
        if (top_level)
            wince::NoteTopLevelChange(hWnd);
        return TRUE;
    }
    if (nCmdShow == SW_MAXIMIZE && top_level) {
        RECT work;
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        ChangeStyle(w, WS_MAXIMIZE, true);
        SetWindowPos(hWnd, nullptr, work.left, work.top, work.right - work.left, work.bottom - work.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    } else if (nCmdShow == SW_RESTORE || nCmdShow == SW_SHOWNORMAL) {
        ChangeStyle(w, WS_MAXIMIZE | WS_MINIMIZE, false);
    }
    if (!was_visible) {
        SendMessageW(hWnd, WM_SHOWWINDOW, TRUE, 0);
        ChangeStyle(w, WS_VISIBLE, true);
        wince::InvalidateScreenArea(wince::CoverOf(hWnd));
        if (top_level)
            wince::NoteTopLevelChange(hWnd);
    }
    if (due) {
        int cx, cy, x, y;
        {
            std::lock_guard<std::mutex> lock(UserLock());
            w->need_size = false;
            const RECT c = wince::ClientAreaLocked(*w);
            cx = c.right, cy = c.bottom, x = w->x, y = w->y;
        }
        SendMessageW(hWnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(cx, cy));
        SendMessageW(hWnd, WM_MOVE, 0, MAKELPARAM(x, y));
    }
    if (own && top_level && Activates(nCmdShow) && IsWindow(hWnd))
        SetActiveWindow(hWnd);
    return was_visible ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hWnd)
{
    std::lock_guard<std::mutex> lock(UserLock());
    auto w = wince::WindowOf(hWnd);
    return w && wince::VisibleLocked(*w) ? TRUE : FALSE;
}

BOOL EnableWindow(HWND hWnd, BOOL bEnable)
{
    auto w = wince::CheckWindow(hWnd);
    if (!w)
        return FALSE;
    bool was_disabled;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        was_disabled = (w->style & WS_DISABLED) != 0;
    }
    if (bEnable && was_disabled) {
        ChangeStyle(w, WS_DISABLED, false);
        SendMessageW(hWnd, WM_ENABLE, TRUE, 0);
    } else if (!bEnable && !was_disabled) {
        ChangeStyle(w, WS_DISABLED, true);
        // A disabled window keeps no focus (its activation stays: the owner
        // of a modal dialog is still the window the dialog returns to).
        if (w->tid == wince::CurrentThreadId()) {
            HWND focus = GetFocus();
            if (focus && (focus == hWnd || IsChild(hWnd, focus)))
                SetFocus(nullptr);
        }
        SendMessageW(hWnd, WM_ENABLE, FALSE, 0);
    }
    return was_disabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hWnd)
{
    auto w = wince::CheckWindow(hWnd);
    if (!w)
        return FALSE;
    std::lock_guard<std::mutex> lock(UserLock());
    return (w->style & WS_DISABLED) ? FALSE : TRUE;
}

}  // extern "C"
