// The life of a window: creation with WM_CREATE, destruction with WM_DESTROY
// and WM_NCDESTROY (children before their parent), and the end of a thread,
// which takes its windows with it.

#include <windows.h>

#include <algorithm>

#include "kernel/handles.h"
#include "kernel/threadstop.h"
#include "user/msgqueue.h"
#include "gdi/surface.h"
#include "shell/shell.h"
#include "user/paint.h"
#include "user/screen.h"
#include "user/window.h"

namespace wince {
namespace {

struct Tree {
    std::vector<HWND> toplevel;  // z-order, topmost first
};

// Under UserLock; never destroyed (threads may outlive statics).
Tree &TheTree()
{
    static auto *t = new Tree();
    return *t;
}

void Unlink(std::vector<HWND> &list, HWND h) { list.erase(std::remove(list.begin(), list.end(), h), list.end()); }

// Takes a window out of the tree and frees its handle; under UserLock.
void ReleaseWindowLocked(const std::shared_ptr<Window> &w)
{
    if (w->parent) {
        if (auto p = WindowOf(w->parent))
            Unlink(p->children, w->hwnd);
    } else {
        Unlink(TheTree().toplevel, w->hwnd);
    }
    // Windows it owned lose their owner.
    for (HWND t : TheTree().toplevel)
        if (auto o = WindowOf(t))
            if (o->owner == w->hwnd)
                o->owner = nullptr;
    w->cls->windows--;
    FreeHandle((uintptr_t)w->hwnd, HandleKind::Window);
}

// The last step of destroying a window and its subtree: WM_NCDESTROY to the
// children first, then to the window, each then released.
void FinalDestroy(HWND h)
{
    std::vector<HWND> children;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        auto w = WindowOf(h);
        if (!w)
            return;
        children = w->children;
    }
    for (HWND c : children)
        FinalDestroy(c);
    auto w = WindowOf(h);
    if (!w)
        return;
    SendMessageW(h, WM_NCDESTROY, 0, 0);
    {
        std::lock_guard<std::mutex> lock(UserLock());
        if (!WindowOf(h))
            return;
        ReleaseWindowLocked(w);
    }
    ForgetWindow(*w->queue, h);
}

}  // namespace

std::mutex &UserLock()
{
    static auto *mu = new std::mutex();
    return *mu;
}

std::shared_ptr<Window> WindowOf(HWND hwnd) { return Lookup<Window>((uintptr_t)hwnd, HandleKind::Window); }

std::shared_ptr<Window> CheckWindow(HWND hwnd)
{
    auto w = WindowOf(hwnd);
    if (!w)
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return w;
}

LRESULT CallProcOf(const std::shared_ptr<Window> &w, UINT msg, WPARAM wParam, LPARAM lParam)
{
    WNDPROC proc;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        proc = w->proc;
    }
    return proc ? proc(w->hwnd, msg, wParam, lParam) : 0;
}

void CollectSubtreeLocked(HWND root, std::vector<HWND> *out)
{
    auto w = WindowOf(root);
    if (!w)
        return;
    out->push_back(root);
    for (HWND c : w->children)
        CollectSubtreeLocked(c, out);
}

const std::vector<HWND> &TopLevelLocked() { return TheTree().toplevel; }

bool PlaceInZOrderLocked(const std::shared_ptr<Window> &w, HWND after)
{
    std::vector<HWND> *list = &TheTree().toplevel;
    if (w->parent) {
        auto p = WindowOf(w->parent);
        if (!p)
            return false;
        list = &p->children;
    }
    if (after == w->hwnd)
        return true;
    std::vector<HWND> order = *list;
    Unlink(order, w->hwnd);
    if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
        order.insert(order.begin(), w->hwnd);
    } else if (after == HWND_BOTTOM) {
        order.push_back(w->hwnd);
    } else {
        auto it = std::find(order.begin(), order.end(), after);
        if (it == order.end())
            return false;  // not a sibling
        order.insert(it + 1, w->hwnd);
    }
    bool changed = order != *list;
    *list = std::move(order);
    return changed;
}

void DestroyThreadWindows(uint32_t tid)
{
    std::vector<std::shared_ptr<Window>> gone;
    const ScreenMode m = CurrentScreen();
    const RECT screen = {0, 0, m.cx, m.cy};
    PaintRects covered;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        // Every window of the thread with its subtree, children after parents.
        std::vector<HWND> all, doomed;
        for (HWND t : TheTree().toplevel)
            CollectSubtreeLocked(t, &all);
        for (HWND h : all) {
            auto w = WindowOf(h);
            if (w && w->tid == tid && std::find(doomed.begin(), doomed.end(), h) == doomed.end())
                CollectSubtreeLocked(h, &doomed);
        }
        for (HWND h : doomed)
            if (auto w = WindowOf(h))
                if (!w->parent)
                    covered = gdi::UnionLists(covered, CoverLocked(*w, screen));
        for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) {
            if (auto w = WindowOf(*it)) {
                ReleaseWindowLocked(w);
                gone.push_back(w);
            }
        }
    }
    for (auto &w : gone)
        ForgetWindow(*w->queue, w->hwnd);
    InvalidateScreenArea(covered);
}

}  // namespace wince

using wince::UserLock;
using wince::Window;

extern "C" {

HWND CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X, int Y,
                     int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam)
{
    auto queue = wince::CurrentQueue();
    auto w = std::make_shared<Window>();
    {
        std::lock_guard<std::mutex> lock(UserLock());
        w->cls = wince::FindClassLocked(lpClassName);
        if (!w->cls) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
    }
    std::shared_ptr<Window> parent;
    if (hWndParent) {
        parent = wince::CheckWindow(hWndParent);
        if (!parent)
            return nullptr;
    }
    if ((dwStyle & WS_CHILD) && !parent) {
        SetLastError(ERROR_TLW_WITH_WSCHILD);
        return nullptr;
    }

    w->tid = wince::CurrentThreadId();
    w->queue = queue;
    w->proc = w->cls->wc.lpfnWndProc;
    w->style = dwStyle;
    w->exstyle = dwExStyle;
    w->id = (LONG_PTR)hMenu;
    w->instance = hInstance;
    if (lpWindowName)
        w->text.assign(lpWindowName, wcslen(lpWindowName));
    w->extra.assign((size_t)w->cls->wc.cbWndExtra, 0);
    // A default position is the parent's origin; a default size is empty
    // until the screen gives top-level windows their work area.
    if (X == CW_USEDEFAULT) {
        X = 0;
        Y = 0;
    }
    if (nWidth == CW_USEDEFAULT) {
        nWidth = 0;
        nHeight = 0;
    }
    w->x = X;
    w->y = Y;
    w->cx = nWidth > 0 ? nWidth : 0;
    w->cy = nHeight > 0 ? nHeight : 0;
    w->need_size = !(dwStyle & (WS_CHILD | WS_POPUP));

    uintptr_t value = wince::AllocHandle(wince::HandleKind::Window, w);
    if (!value) {
        SetLastError(ERROR_NO_SYSTEM_RESOURCES);
        return nullptr;
    }
    HWND hwnd = (HWND)value;
    w->hwnd = hwnd;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        if (parent && !wince::WindowOf(hWndParent))
            parent = nullptr;  // the parent went away meanwhile
        if (dwStyle & WS_CHILD) {
            if (!parent) {
                wince::FreeHandle(value, wince::HandleKind::Window);
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return nullptr;
            }
            w->parent = hWndParent;
            // A new child goes to the bottom of its siblings, so the first
            // one created comes first (the dialog's tab order).
            parent->children.push_back(hwnd);
        } else {
            // The owner of a top-level window is a top-level window.
            std::shared_ptr<Window> o = parent;
            while (o && o->parent)
                o = wince::WindowOf(o->parent);
            w->owner = o ? o->hwnd : nullptr;
            auto &top = wince::TheTree().toplevel;
            top.insert(top.begin(), hwnd);
        }
        w->cls->windows++;
    }

    CREATESTRUCTW cs;
    cs.lpCreateParams = lpParam;
    cs.hInstance = hInstance;
    cs.hMenu = hMenu;
    cs.hwndParent = hWndParent;
    cs.cy = w->cy;
    cs.cx = w->cx;
    cs.y = w->y;
    cs.x = w->x;
    cs.style = (LONG)dwStyle;
    cs.lpszName = lpWindowName;
    cs.lpszClass = lpClassName;
    cs.dwExStyle = dwExStyle;
    LRESULT created = SendMessageW(hwnd, WM_CREATE, 0, (LPARAM)&cs);
    if (!wince::WindowOf(hwnd))
        return nullptr;  // it destroyed itself
    if (created == -1) {
        // A refused creation: the window never existed for anyone else, so
        // it only gets WM_NCDESTROY.
        wince::FinalDestroy(hwnd);
        return nullptr;
    }
    if (!w->need_size) {
        int cx, cy, x, y;
        {
            std::lock_guard<std::mutex> lock(UserLock());
            const RECT c = wince::ClientAreaLocked(*w);
            cx = c.right, cy = c.bottom, x = w->x, y = w->y;
        }
        SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(cx, cy));
        SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(x, y));
    }
    // A window made visible is painted like one that is shown.
    if (dwStyle & WS_VISIBLE)
        wince::InvalidateScreenArea(wince::CoverOf(hwnd));
    return wince::WindowOf(hwnd) ? hwnd : nullptr;
}

BOOL DestroyWindow(HWND hWnd)
{
    auto w = wince::CheckWindow(hWnd);
    if (!w)
        return FALSE;
    if (w->tid != wince::CurrentThreadId()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    std::vector<HWND> owned, subtree;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        if (w->destroying)
            return TRUE;
        wince::CollectSubtreeLocked(hWnd, &subtree);
        for (HWND h : subtree)
            if (auto s = wince::WindowOf(h))
                s->destroying = true;
        for (HWND t : wince::TheTree().toplevel) {
            auto o = wince::WindowOf(t);
            if (o && o->owner == hWnd) {
                if (o->tid == w->tid)
                    owned.push_back(t);
                else
                    o->owner = nullptr;
            }
        }
    }
    // Owned windows go first, then the window: WM_DESTROY to it and then to
    // its descendants (which all still exist then), WM_NCDESTROY from the
    // bottom up.
    for (HWND o : owned)
        DestroyWindow(o);
    // The focus and the activation leave the window before it goes; what it
    // covered is painted by the windows beneath once it has gone.
    wince::WindowLeaving(hWnd);
    wince::PaintRects covered = wince::CoverOf(hWnd);
    for (HWND h : subtree)
        if (wince::WindowOf(h))
            SendMessageW(h, WM_DESTROY, 0, 0);
    const bool top_level = w->parent == nullptr;
    wince::FinalDestroy(hWnd);
    wince::InvalidateScreenArea(covered);
    if (top_level)
        wince::NoteTopLevelChange(hWnd);
    return TRUE;
}

}  // extern "C"
