// The default dialog procedure: the window procedure of the dialog class,
// which calls the dialog procedure (DWLP_DLGPROC) first and does the
// default handling of what that one leaves (answers FALSE to).
//
// The dialog procedure's protocol: it answers TRUE for a message it
// handled, and the message's result is then what it stored at
// DWLP_MSGRESULT (which is 0 before every call), except for the messages
// whose result is the answer itself (WM_INITDIALOG: whether the dialog
// manager sets the focus; WM_CTLCOLOR*: a brush; WM_COMPAREITEM,
// WM_VKEYTOITEM, WM_CHARTOITEM, WM_QUERYDRAGICON).
//
// A modal dialog destroyed while its loop runs wakes that loop (a thread
// WM_NULL), so DialogBox returns instead of waiting for the next message.
//
// Default handling: WM_CLOSE posts WM_COMMAND IDCANCEL (unless the dialog's
// IDCANCEL control is disabled); WM_COMMAND is not handled, so a dialog
// ends only when its procedure calls EndDialog; the focus is kept on a
// control across deactivation (WM_ACTIVATE) and WM_SETFOCUS; DM_GETDEFID
// and DM_SETDEFID keep the default push button's id; WM_NEXTDLGCTL moves
// the focus among the controls; WM_SETFONT keeps the font WM_GETFONT
// answers (the template's, or null for the system font); WM_CTLCOLORSTATIC
// answers the system brush of COLOR_STATIC (never to be deleted).
//
// The background: WM_ERASEBKGND, WM_PRINTCLIENT and WM_PAINT (with a DC in
// wParam, or when BeginPaint asks for erasing) fill the client area with
// the brush that WM_CTLCOLORDLG answers, or with COLOR_WINDOW (the device's
// white) when the dialog procedure answers none.

#include <windows.h>

#include "dialogs/dialog.h"

namespace {

bool ResultIsTheAnswer(UINT msg)
{
    switch (msg) {
    case WM_INITDIALOG:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_QUERYDRAGICON:
        return true;
    default:
        return false;
    }
}

void PaintBackground(HWND dlg, HDC hdc)
{
    if (!hdc)
        return;
    HBRUSH b = (HBRUSH)SendMessageW(dlg, WM_CTLCOLORDLG, (WPARAM)hdc, (LPARAM)dlg);
    if (!b || GetObjectType((HGDIOBJ)b) != OBJ_BRUSH)
        b = GetSysColorBrush(COLOR_WINDOW);
    RECT r;
    GetClientRect(dlg, &r);
    FillRect(hdc, &r, b);
}

// The control that should have the focus in a dialog: the one it had last,
// or the first that takes the focus.
HWND FocusTarget(HWND dlg, const wince::DialogState *d)
{
    if (d && d->saved_focus && IsWindow(d->saved_focus) && IsChild(dlg, d->saved_focus))
        return d->saved_focus;
    return GetNextDlgTabItem(dlg, nullptr, FALSE);
}

void RestoreFocus(HWND dlg, wince::DialogState *d)
{
    HWND target = FocusTarget(dlg, d);
    if (target)
        SetFocus(target);
}

LRESULT DefaultHandling(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto d = wince::DialogOf(hDlg);
    switch (msg) {
    case WM_CLOSE: {
        HWND cancel = GetDlgItem(hDlg, IDCANCEL);
        if (!cancel || IsWindowEnabled(cancel))
            PostMessageW(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), (LPARAM)cancel);
        return 0;
    }
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = GetFocus();
            if (d && focus && IsChild(hDlg, focus))
                d->saved_focus = focus;
        } else {
            RestoreFocus(hDlg, d.get());
        }
        return 0;
    case WM_SETFOCUS:
        RestoreFocus(hDlg, d.get());
        return 0;
    case WM_NEXTDLGCTL: {
        HWND target;
        if (LOWORD(lParam))
            target = (HWND)wParam;
        else
            target = GetNextDlgTabItem(hDlg, GetFocus(), wParam != 0);
        if (target && IsChild(hDlg, target))
            wince::FocusDialogControl(target);
        return 0;
    }
    case WM_SETFONT:
        if (d)
            d->font = (HFONT)wParam;
        return 0;
    case WM_GETFONT:
        return d ? (LRESULT)d->font : 0;
    case DM_GETDEFID:
        if (d && d->def_id)
            return MAKELRESULT(d->def_id, DC_HASDEFID);
        return 0;
    case DM_SETDEFID:
        if (d)
            d->def_id = (int)wParam;
        return TRUE;
    case DM_REPOSITION: {
        RECT r;
        GetWindowRect(hDlg, &r);
        int cx = r.right - r.left, cy = r.bottom - r.top;
        int x = r.left, y = r.top;
        int sx = GetSystemMetrics(SM_CXSCREEN), sy = GetSystemMetrics(SM_CYSCREEN);
        if (x + cx > sx)
            x = sx - cx;
        if (y + cy > sy)
            y = sy - cy;
        if (x < 0)
            x = 0;
        if (y < 0)
            y = 0;
        SetWindowPos(hDlg, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_ERASEBKGND:
        PaintBackground(hDlg, (HDC)wParam);
        return 1;
    case WM_PRINTCLIENT:
        PaintBackground(hDlg, (HDC)wParam);
        return 0;
    case WM_PAINT: {
        if (wParam && GetObjectType((HGDIOBJ)wParam)) {
            PaintBackground(hDlg, (HDC)wParam);
            return 0;
        }
        PAINTSTRUCT ps;
        if (BeginPaint(hDlg, &ps)) {
            if (ps.fErase)
                PaintBackground(hDlg, ps.hdc);
            EndPaint(hDlg, &ps);
        }
        return 0;
    }
    case WM_COMMAND:
        return 0;
    case WM_CTLCOLORSTATIC:
        // The system's static background, as the device's default window
        // procedure answers it: a control that paints its own background
        // with its parent's brush (a header) gets one too.
        return (LRESULT)GetSysColorBrush(COLOR_STATIC);
    default:
        // Nothing to answer for the messages the procedure answers itself.
        return ResultIsTheAnswer(msg) ? 0 : DefWindowProcW(hDlg, msg, wParam, lParam);
    }
}

LRESULT DialogMessage(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    if (!IsWindow(hDlg))
        return 0;
    if (Msg == WM_NCDESTROY) {
        // A modal dialog destroyed while its loop waits for a message: the
        // loop is woken so it sees the window gone and returns.
        auto d = wince::DialogOf(hDlg);
        if (d && d->in_modal_loop)
            PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
    }
    DLGPROC proc = (DLGPROC)GetWindowLongPtrW(hDlg, DWLP_DLGPROC);
    INT_PTR answer = 0;
    if (proc) {
        SetWindowLongPtrW(hDlg, DWLP_MSGRESULT, 0);
        answer = proc(hDlg, Msg, wParam, lParam);
    }
    if (!IsWindow(hDlg))
        return ResultIsTheAnswer(Msg) ? answer : 0;
    if (answer) {
        if (ResultIsTheAnswer(Msg))
            return answer;
        return GetWindowLongPtrW(hDlg, DWLP_MSGRESULT);
    }
    return DefaultHandling(hDlg, Msg, wParam, lParam);
}

}  // namespace

extern "C" {

LRESULT DefDlgProcW(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    // The controls are gone when the dialog gets WM_NCDESTROY: the font the
    // dialog manager made for it goes too, once the procedure has seen it.
    std::shared_ptr<wince::DialogState> ending = Msg == WM_NCDESTROY ? wince::DialogOf(hDlg) : nullptr;
    LRESULT r = DialogMessage(hDlg, Msg, wParam, lParam);
    if (ending && ending->own_font) {
        if (ending->font == ending->own_font)
            ending->font = nullptr;
        DeleteObject(ending->own_font);
        ending->own_font = nullptr;
    }
    return r;
}

}  // extern "C"
