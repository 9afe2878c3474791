// A window's longs: its procedure (subclassing), styles, id, user data,
// instance, parent or owner, and the class's extra window bytes (where a
// dialog keeps its message result, procedure and user word).

#include <windows.h>

#include "user/window.h"

using wince::UserLock;
using wince::Window;

namespace {

// Reads or writes one long. `size` is 4 for the GWL forms, sizeof(LONG_PTR)
// for the GWLP forms; a 32-bit form cannot carry a pointer-sized field on a
// 64-bit build and fails as it does there.
bool AccessLong(HWND hWnd, int index, size_t size, const LONG_PTR *set, LONG_PTR *old)
{
    auto w = wince::CheckWindow(hWnd);
    if (!w)
        return false;
    std::lock_guard<std::mutex> lock(UserLock());
    if (index >= 0) {
        if ((size_t)index + size > w->extra.size()) {
            SetLastError(ERROR_INVALID_INDEX);
            return false;
        }
        unsigned char *p = w->extra.data() + index;
        if (size == sizeof(LONG)) {
            LONG v;
            memcpy(&v, p, sizeof v);
            *old = v;
            if (set) {
                v = (LONG)*set;
                memcpy(p, &v, sizeof v);
            }
        } else {
            memcpy(old, p, sizeof *old);
            if (set)
                memcpy(p, set, sizeof *set);
        }
        return true;
    }
    bool pointer_field = index == GWLP_WNDPROC || index == GWLP_HINSTANCE || index == GWLP_HWNDPARENT;
    if (pointer_field && size < sizeof(LONG_PTR)) {
        SetLastError(ERROR_INVALID_INDEX);
        return false;
    }
    switch (index) {
    case GWLP_WNDPROC:
        *old = (LONG_PTR)w->proc;
        if (set) {
            if (!*set) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return false;
            }
            w->proc = (WNDPROC)*set;
        }
        return true;
    case GWLP_HINSTANCE:
        *old = (LONG_PTR)w->instance;
        if (set)
            w->instance = (HINSTANCE)*set;
        return true;
    case GWLP_HWNDPARENT:
        // A child's parent; a top-level window's owner, which can be set.
        *old = (LONG_PTR)(w->parent ? w->parent : w->owner);
        if (set && !w->parent) {
            HWND owner = (HWND)*set;
            if (owner && !wince::WindowOf(owner)) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return false;
            }
            w->owner = owner;
        }
        return true;
    case GWL_STYLE:
        *old = (LONG)w->style;
        if (set)
            w->style = (DWORD)*set;
        return true;
    case GWL_EXSTYLE:
        *old = (LONG)w->exstyle;
        if (set)
            w->exstyle = (DWORD)*set;
        return true;
    case GWLP_ID:
        *old = w->id;
        if (set)
            w->id = *set;
        return true;
    case GWLP_USERDATA:
        *old = w->userdata;
        if (set)
            w->userdata = *set;
        return true;
    default:
        SetLastError(ERROR_INVALID_INDEX);
        return false;
    }
}

}  // namespace

extern "C" {

LONG GetWindowLongW(HWND hWnd, int nIndex)
{
    LONG_PTR v = 0;
    return AccessLong(hWnd, nIndex, sizeof(LONG), nullptr, &v) ? (LONG)v : 0;
}

LONG SetWindowLongW(HWND hWnd, int nIndex, LONG dwNewLong)
{
    LONG_PTR v = 0, n = dwNewLong;
    if (nIndex == GWL_STYLE || nIndex == GWL_EXSTYLE)
        n = (LONG_PTR)(DWORD)dwNewLong;
    return AccessLong(hWnd, nIndex, sizeof(LONG), &n, &v) ? (LONG)v : 0;
}

LONG_PTR GetWindowLongPtrW(HWND hWnd, int nIndex)
{
    LONG_PTR v = 0;
    return AccessLong(hWnd, nIndex, sizeof(LONG_PTR), nullptr, &v) ? v : 0;
}

LONG_PTR SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong)
{
    LONG_PTR v = 0;
    return AccessLong(hWnd, nIndex, sizeof(LONG_PTR), &dwNewLong, &v) ? v : 0;
}

LRESULT CallWindowProcW(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    return lpPrevWndFunc ? lpPrevWndFunc(hWnd, Msg, wParam, lParam) : 0;
}

}  // extern "C"
