// Questions about the window tree: finding windows, walking parents,
// children, siblings and owners, a window's thread and its rectangles.

#include <windows.h>

#include <unistd.h>

#include "../device/text.h"
#include "user/window.h"

using wince::UserLock;
using wince::Window;

// Adds up the positions of the window and its ancestors, since each child's x and y count from its
// parent's origin. A child at (10, 20) in a top-level window at (100, 50) gives (110, 70); a
// top-level window gives its own position. The caller holds UserLock for the whole walk, or a
// window moved halfway through would mix old and new positions.
void wince::ScreenOriginLocked(const Window &w, int *x, int *y)
{
    *x = w.x;
    *y = w.y;
    for (auto p = wince::WindowOf(w.parent); p; p = wince::WindowOf(p->parent)) {
        *x += p->x;
        *y += p->y;
    }
}

namespace {

// Under UserLock: the siblings list a window is in.
const std::vector<HWND> *SiblingsLocked(const Window &w)
{
    // The pointer returned leads into the live list, not a copy, so it may be used only while the
    // lock is held. It is null when the parent's handle no longer resolves.
    if (!w.parent)
        return &wince::TopLevelLocked();
    auto p = wince::WindowOf(w.parent);
    return p ? &p->children : nullptr;
}

// A window's rectangle on the screen, or its client area (0, 0, width, height).
BOOL RectOf(HWND hWnd, LPRECT rect, bool on_screen)
{
    auto w = wince::CheckWindow(hWnd);
    if (!w)
        return FALSE;
    if (!rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(UserLock());
    int x = 0, y = 0;
    if (on_screen)
        wince::ScreenOriginLocked(*w, &x, &y);
    // The client area is the window less its own scroll bars (at the right
    // and bottom), so both start at the window's origin.
    const RECT client = wince::ClientAreaLocked(*w);
    rect->left = x;
    rect->top = y;
    // A window of 200 by 80 at (100, 50) without scroll bars gives (100, 50, 300, 130) on the
    // screen and (0, 0, 200, 80) as its client area.
    rect->right = x + (on_screen ? w->cx : client.right);
    rect->bottom = y + (on_screen ? w->cy : client.bottom);
    return TRUE;
}

// Runs on a copy of the handles and without UserLock, because the callback may call window
// functions that take this non-recursive mutex. A window destroyed by an earlier callback no
// longer resolves and is skipped. The first zero from the callback ends the walk and gives false.
bool EnumList(const std::vector<HWND> &list, WNDENUMPROC proc, LPARAM lParam)
{
    for (HWND h : list)
        if (wince::WindowOf(h) && !proc(h, lParam))
            return false;
    return true;
}

}  // namespace

extern "C" {

BOOL IsWindow(HWND hWnd) { return wince::WindowOf(hWnd) ? TRUE : FALSE; }

// The walk starts at the parent, so a window is not its own child, while descendants at any depth
// count.
BOOL IsChild(HWND hWndParent, HWND hWnd)
{
    std::lock_guard<std::mutex> lock(UserLock());
    auto w = wince::WindowOf(hWnd);
    if (!w || !hWndParent)
        return FALSE;
    for (auto p = wince::WindowOf(w->parent); p; p = wince::WindowOf(p->parent))
        if (p->hwnd == hWndParent)
            return TRUE;
    return FALSE;
}

// Gives the first top-level window, in list order, that passes both tests; a null class or title
// leaves that test out. Child windows are not searched.
HWND FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName)
{
    std::string title;
    if (lpWindowName)
        title = device::Fold(lpWindowName, wcslen(lpWindowName));
    std::lock_guard<std::mutex> lock(UserLock());
    std::shared_ptr<wince::WindowClass> cls;
    if (lpClassName) {
        // An unregistered class ends the search with an error of its own, whereas a search that
        // merely matches nothing returns null without setting one.
        cls = wince::FindClassLocked(lpClassName);
        if (!cls) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
    }
    for (HWND h : wince::TopLevelLocked()) {
        auto w = wince::WindowOf(h);
        if (!w || (cls && w->cls != cls))
            continue;
        if (lpWindowName && device::Fold(w->text) != title)
            continue;
        return h;
    }
    return nullptr;
}

HWND GetWindow(HWND hWnd, UINT uCmd)
{
    auto w = wince::CheckWindow(hWnd);
    if (!w)
        return nullptr;
    std::lock_guard<std::mutex> lock(UserLock());
    if (uCmd == GW_CHILD)
        return w->children.empty() ? nullptr : w->children.front();
    if (uCmd == GW_OWNER)
        return w->owner;
    // GW_CHILD is the highest command known here, so past this check only the four sibling
    // commands remain.
    if (uCmd > GW_CHILD) {
        SetLastError(ERROR_INVALID_GW_COMMAND);
        return nullptr;
    }
    const std::vector<HWND> *sib = SiblingsLocked(*w);
    if (!sib || sib->empty())
        return nullptr;
    switch (uCmd) {
    case GW_HWNDFIRST: return sib->front();
    case GW_HWNDLAST: return sib->back();
    default: break;
    }
    for (size_t i = 0; i < sib->size(); ++i) {
        if ((*sib)[i] != hWnd)
            continue;
        // Only GW_HWNDNEXT and GW_HWNDPREV get this far. In the list A, B, C, the window B has C
        // as next and A as previous; C has no next and A no previous, which gives null.
        if (uCmd == GW_HWNDNEXT)
            return i + 1 < sib->size() ? (*sib)[i + 1] : nullptr;
        return i > 0 ? (*sib)[i - 1] : nullptr;
    }
    return nullptr;
}

HWND GetParent(HWND hWnd)
{
    auto w = wince::CheckWindow(hWnd);
    if (!w)
        return nullptr;
    std::lock_guard<std::mutex> lock(UserLock());
    // A child's parent; a pop-up's owner; nothing for other top-level windows.
    if (w->style & WS_CHILD)
        return w->parent;
    // WS_CHILD is tested first, so a window with both styles reports its parent and not its owner.
    if (w->style & WS_POPUP)
        return w->owner;
    return nullptr;
}

BOOL EnumWindows(WNDENUMPROC lpEnumFunc, LPARAM lParam)
{
    if (!lpEnumFunc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Copied under the lock and walked after its release: windows created during the enumeration
    // are not visited.
    std::vector<HWND> list;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        list = wince::TopLevelLocked();
    }
    return EnumList(list, lpEnumFunc, lParam) ? TRUE : FALSE;
}

BOOL EnumChildWindows(HWND hWndParent, WNDENUMPROC lpEnumFunc, LPARAM lParam)
{
    if (!lpEnumFunc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<HWND> list;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        if (!hWndParent) {
            // Without a parent the walk covers the top-level windows themselves as well as their
            // descendants.
            for (HWND t : wince::TopLevelLocked())
                wince::CollectSubtreeLocked(t, &list);
        } else {
            // The handle must resolve before the subtree is collected, as erasing the first
            // element of an empty list is undefined.
            if (!wince::WindowOf(hWndParent)) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return FALSE;
            }
            wince::CollectSubtreeLocked(hWndParent, &list);
            list.erase(list.begin());  // the parent itself
        }
    }
    return EnumList(list, lpEnumFunc, lParam) ? TRUE : FALSE;
}

DWORD GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId)
{
    auto w = wince::CheckWindow(hWnd);
    if (!w)
        return 0;
    // The process id is the calling process's own, whichever window is asked about. The pointer is
    // optional, and stays untouched when the window check fails.
    if (lpdwProcessId)
        *lpdwProcessId = (DWORD)getpid();
    return w->tid;
}

BOOL GetWindowRect(HWND hWnd, LPRECT lpRect) { return RectOf(hWnd, lpRect, true); }

BOOL GetClientRect(HWND hWnd, LPRECT lpRect) { return RectOf(hWnd, lpRect, false); }

}  // extern "C"
