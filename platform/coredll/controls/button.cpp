// The button control: push and default push buttons, check boxes (two and
// three states, manual and automatic), radio buttons (manual and
// automatic), group boxes, owner-drawn buttons.
//
// A click is the left button going down and up inside the button (or the
// space key down and up while it has the focus; BM_CLICK does both). It
// toggles an automatic check box, checks an automatic radio button and
// unchecks the other radio buttons of its group, and then sends BN_CLICKED
// to the parent. A group box takes no clicks and no focus. A disabled
// button ignores input. BM_SETCHECK keeps the check state within what the
// button's type has (2 only for the three-state types); a radio button that
// is checked becomes the tab stop of its group.

#include <windows.h>

#include "controls/controls.h"
#include "dialogs/dialog.h"

namespace wince {
namespace {

struct ButtonState : ClassState {
    int check = BST_UNCHECKED;
    bool pushed = false;
    bool focused = false;
    HANDLE image = nullptr;
    WPARAM image_type = IMAGE_BITMAP;
};

DWORD TypeOf(DWORD style) { return style & BS_TYPEMASK; }

int MaxCheck(DWORD type)
{
    switch (type) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
        return BST_CHECKED;
    case BS_3STATE:
    case BS_AUTO3STATE:
        return BST_INDETERMINATE;
    default:
        return -1;  // not checkable
    }
}

bool IsRadio(DWORD type) { return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON; }

void SetCheck(HWND hwnd, ButtonState &b, WPARAM value)
{
    const DWORD style = StyleOf(hwnd);
    const int max = MaxCheck(TypeOf(style));
    if (max < 0)
        return;
    int v = value > (WPARAM)max ? max : (int)value;
    b.check = v;
    if (IsRadio(TypeOf(style))) {
        DWORD s = v ? (style | WS_TABSTOP) : (style & ~WS_TABSTOP);
        if (s != style)
            SetWindowLongW(hwnd, GWL_STYLE, (LONG)s);
    }
}

void Click(HWND hwnd, ButtonState &b)
{
    const DWORD type = TypeOf(StyleOf(hwnd));
    switch (type) {
    case BS_AUTOCHECKBOX:
        SetCheck(hwnd, b, b.check ? BST_UNCHECKED : BST_CHECKED);
        break;
    case BS_AUTO3STATE:
        SetCheck(hwnd, b, (WPARAM)((b.check + 1) % 3));
        break;
    case BS_AUTORADIOBUTTON:
        SetCheck(hwnd, b, BST_CHECKED);
        for (HWND other : GroupOf(hwnd)) {
            if (other == hwnd || ClassAtomOf(other) != ClassAtomOf(hwnd))
                continue;
            if (TypeOf(StyleOf(other)) == BS_AUTORADIOBUTTON)
                SendMessageW(other, BM_SETCHECK, BST_UNCHECKED, 0);
        }
        break;
    default:
        break;
    }
    NotifyParent(hwnd, BN_CLICKED);
}

UINT DlgCodeOf(DWORD type)
{
    switch (type) {
    case BS_PUSHBUTTON:
    case BS_OWNERDRAW:
    case BS_USERBUTTON:
        return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    case BS_DEFPUSHBUTTON:
        return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
        return DLGC_BUTTON | DLGC_RADIOBUTTON;
    case BS_GROUPBOX:
        return DLGC_STATIC;
    default:
        return DLGC_BUTTON;
    }
}

// Whether a button-up point is on the button (a button without an area
// still has its origin, so BM_CLICK works on it).
bool Inside(HWND hwnd, LPARAM lParam)
{
    SIZE s = ClientSizeOf(hwnd);
    const int x = (SHORT)LOWORD(lParam), y = (SHORT)HIWORD(lParam);
    return x >= 0 && y >= 0 && x <= (s.cx > 0 ? s.cx - 1 : 0) && y <= (s.cy > 0 ? s.cy - 1 : 0);
}

}  // namespace

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto b = EnsureState<ButtonState>(hwnd);
    if (!b)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    const DWORD style = StyleOf(hwnd);
    const DWORD type = TypeOf(style);
    const bool disabled = (style & WS_DISABLED) != 0;
    switch (msg) {
    case WM_GETDLGCODE:
        return DlgCodeOf(type);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (type == BS_GROUPBOX || disabled)
            return 0;
        SetFocus(hwnd);
        b->pushed = true;
        if (msg == WM_LBUTTONDBLCLK && (style & BS_NOTIFY))
            NotifyParent(hwnd, BN_DBLCLK);
        return 0;
    case WM_LBUTTONUP:
        if (b->pushed) {
            b->pushed = false;
            if (!disabled && Inside(hwnd, lParam))
                Click(hwnd, *b);
        }
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_SPACE && type != BS_GROUPBOX && !disabled)
            b->pushed = true;
        return 0;
    case WM_KEYUP:
        if (wParam == VK_SPACE && b->pushed) {
            b->pushed = false;
            Click(hwnd, *b);
        }
        return 0;
    case WM_CHAR:
        return 0;
    case WM_SETFOCUS:
        b->focused = true;
        if (style & BS_NOTIFY)
            NotifyParent(hwnd, BN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        b->focused = false;
        b->pushed = false;
        if (style & BS_NOTIFY)
            NotifyParent(hwnd, BN_KILLFOCUS);
        return 0;
    case WM_CAPTURECHANGED:
        b->pushed = false;
        return 0;
    case BM_GETCHECK:
        return MaxCheck(type) < 0 ? BST_UNCHECKED : b->check;
    case BM_SETCHECK:
        SetCheck(hwnd, *b, wParam);
        return 0;
    case BM_GETSTATE:
        return (MaxCheck(type) < 0 ? 0 : b->check) | (b->pushed ? BST_PUSHED : 0) | (b->focused ? BST_FOCUS : 0);
    case BM_SETSTATE:
        b->pushed = wParam != 0;
        return 0;
    case BM_SETSTYLE:
        SetWindowLongW(hwnd, GWL_STYLE, (LONG)((style & 0xFFFF0000u) | (wParam & 0xFFFF)));
        return 0;
    case BM_CLICK:
        if (disabled || type == BS_GROUPBOX)
            return 0;
    {
        SIZE s = ClientSizeOf(hwnd);
        LPARAM at = MAKELPARAM(s.cx / 2, s.cy / 2);
        SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageW(hwnd, WM_LBUTTONUP, 0, at);
        return 0;
    }
    case BM_GETIMAGE:
        return wParam == b->image_type ? (LRESULT)b->image : 0;
    case BM_SETIMAGE: {
        HANDLE old = b->image_type == wParam ? b->image : nullptr;
        b->image = (HANDLE)lParam;
        b->image_type = wParam;
        return (LRESULT)old;
    }
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

}  // namespace wince
