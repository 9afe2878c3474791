// The default window procedure and the window text it keeps.

#include <windows.h>

#include "controls/controls.h"
#include "shell/shell.h"
#include "user/window.h"

using wince::UserLock;

extern "C" {

LRESULT DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    switch (Msg) {
    case WM_NCCREATE:
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(hWnd);
        return 0;
    case WM_WINDOWPOSCHANGED: {
        // The position and size a SetWindowPos changed, as WM_MOVE and WM_SIZE.
        const WINDOWPOS *wp = (const WINDOWPOS *)lParam;
        if (!wp)
            return 0;
        if (!(wp->flags & SWP_NOCLIENTSIZE)) {
            // The client area's size: the window less its own scroll bars.
            RECT c = {0, 0, wp->cx, wp->cy};
            GetClientRect(hWnd, &c);
            SendMessageW(hWnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.right, c.bottom));
        }
        if (!(wp->flags & SWP_NOCLIENTMOVE))
            SendMessageW(hWnd, WM_MOVE, 0, MAKELPARAM(wp->x, wp->y));
        return 0;
    }
    case WM_PAINT: {
        // Painting nothing still validates: the window is painted.
        PAINTSTRUCT ps;
        if (BeginPaint(hWnd, &ps))
            EndPaint(hWnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND: {
        // The class's background brush, a brush or (HBRUSH)(COLOR_x + 1); a
        // dialog class without one has the dialog background of the device
        // (COLOR_STATIC). Answers 0 (not erased) for a class without a brush.
        auto w = wince::CheckWindow(hWnd);
        HDC hdc = (HDC)wParam;
        if (!w || !hdc)
            return 0;
        HBRUSH brush;
        int cx, cy;
        {
            std::lock_guard<std::mutex> lock(UserLock());
            brush = w->cls->wc.hbrBackground;
            if (!brush && w->cls->atom == wince::kAtomDialog)
                brush = (HBRUSH)(COLOR_STATIC + 1);
            const RECT c = wince::ClientAreaLocked(*w);
            cx = c.right;
            cy = c.bottom;
        }
        if (!brush)
            return 0;
        RECT all = {0, 0, cx, cy};
        FillRect(hdc, &all, brush);
        return 1;
    }
    case WM_NCHITTEST:
    case WM_NCLBUTTONDOWN: {
        // The window's own scroll bars are hit-tested, tapped and dragged here.
        LRESULT r = 0;
        return wince::BarMessage(hWnd, Msg, wParam, lParam, &r) ? r : 0;
    }
    case WM_SETFONT:
        // A window of a class that keeps no font has none: WM_GETFONT
        // answers NULL (the system font), and setting one changes nothing.
        return 0;
    case WM_GETFONT:
        return 0;
    case WM_ACTIVATE:
        // An activated window takes the keyboard focus.
        if (LOWORD(wParam) != WA_INACTIVE)
            SetFocus(hWnd);
        return 0;
    case WM_SETTEXT: {
        auto w = wince::CheckWindow(hWnd);
        if (!w)
            return FALSE;
        LPCWSTR text = (LPCWSTR)lParam;
        {
            std::lock_guard<std::mutex> lock(UserLock());
            if (text)
                w->text.assign(text, wcslen(text));
            else
                w->text.clear();
        }
        if (!w->parent)
            wince::NoteTopLevelChange(hWnd);  // the navigation bar shows a top-level window's title
        return TRUE;
    }
    case WM_GETTEXT: {
        auto w = wince::CheckWindow(hWnd);
        LPWSTR buf = (LPWSTR)lParam;
        if (!w || !buf || wParam == 0)
            return 0;
        std::lock_guard<std::mutex> lock(UserLock());
        size_t n = w->text.size() < wParam - 1 ? w->text.size() : wParam - 1;
        memcpy(buf, w->text.data(), n * sizeof(WCHAR));
        buf[n] = 0;
        return (LRESULT)n;
    }
    case WM_GETTEXTLENGTH: {
        auto w = wince::CheckWindow(hWnd);
        if (!w)
            return 0;
        std::lock_guard<std::mutex> lock(UserLock());
        return (LRESULT)w->text.size();
    }
    default:
        return 0;
    }
}

BOOL SetWindowTextW(HWND hWnd, LPCWSTR lpString)
{
    if (!wince::CheckWindow(hWnd))
        return FALSE;
    return SendMessageW(hWnd, WM_SETTEXT, 0, (LPARAM)lpString) ? TRUE : FALSE;
}

int GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount)
{
    if (!lpString || nMaxCount <= 0)
        return 0;
    lpString[0] = 0;
    if (!wince::CheckWindow(hWnd))
        return 0;
    LRESULT n = SendMessageW(hWnd, WM_GETTEXT, (WPARAM)nMaxCount, (LPARAM)lpString);
    // A procedure may answer anything; the answer never reaches past the
    // buffer and the text ends where the answer says.
    if (n < 0)
        n = 0;
    if (n >= nMaxCount)
        n = nMaxCount - 1;
    lpString[n] = 0;
    return (int)n;
}

int GetWindowTextLengthW(HWND hWnd)
{
    if (!wince::CheckWindow(hWnd))
        return 0;
    return (int)SendMessageW(hWnd, WM_GETTEXTLENGTH, 0, 0);
}

}  // extern "C"
