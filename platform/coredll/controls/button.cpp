// The button control: push and default push buttons, check boxes (two and
// three states, manual and automatic), radio buttons (manual and
// automatic), group boxes, owner-drawn buttons.
//
// A click is the left button going down and up inside the button (or the
// space key down and up while it has the focus; BM_CLICK does both). It
// toggles an automatic check box, checks an automatic radio button and
// unchecks the other radio buttons of its group, and then sends BN_CLICKED
// to the parent. A group box takes no clicks and no focus. A disabled
// button ignores input.
//
// Painting (controls/paint.h): a push button is a thin dark frame (two
// lines for the default button and the focused one) with its label centred,
// filled with COLOR_HIGHLIGHT while the pen holds it down; a check box is a
// square with a tick (a grey square inside for the third state), a radio
// button a circle with a dot, each followed by its label; BS_MULTILINE
// labels wrap. A group box is a frame whose top line the label interrupts.
// An owner-drawn button sends WM_DRAWITEM to its parent: ODA_DRAWENTIRE
// when painted, ODA_SELECT when pushed or released, ODA_FOCUS when the
// focus comes or goes. BM_SETCHECK keeps the check state within what the
// button's type has (2 only for the three-state types); a radio button that
// is checked becomes the tab stop of its group.

#include <windows.h>

#include <algorithm>

#include "controls/controls.h"
#include "controls/paint.h"
#include "dialogs/dialog.h"

namespace wince {
namespace {

struct ButtonState : PaintedState {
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

// What a button's picture depends on besides its text.
struct Look {
    int check;
    bool pushed, focused;
    DWORD style;
    bool operator==(const Look &o) const
    {
        return check == o.check && pushed == o.pushed && focused == o.focused && style == o.style;
    }
};

Look LookOf(HWND hwnd, const ButtonState &b) { return Look{b.check, b.pushed, b.focused, StyleOf(hwnd)}; }

// Sends WM_DRAWITEM to the parent of an owner-drawn button.
void OwnerDraw(HWND hwnd, const ButtonState &b, HDC hdc, UINT action)
{
    HWND parent = GetParent(hwnd);
    if (!parent || !hdc)
        return;
    DRAWITEMSTRUCT dis = {};
    dis.CtlType = ODT_BUTTON;
    dis.CtlID = (UINT)GetDlgCtrlID(hwnd);
    dis.itemAction = action;
    dis.itemState = (b.pushed ? ODS_SELECTED : 0) | (b.focused ? ODS_FOCUS : 0) |
                    (IsWindowEnabled(hwnd) ? 0 : ODS_DISABLED);
    dis.hwndItem = hwnd;
    dis.hDC = hdc;
    GetClientRect(hwnd, &dis.rcItem);
    SendMessageW(parent, WM_DRAWITEM, (WPARAM)dis.CtlID, (LPARAM)&dis);
}

// The label's format: single line and centred vertically, or wrapped with
// BS_MULTILINE; the horizontal alignment of BS_LEFT / BS_RIGHT / BS_CENTER
// (push buttons centre by default, the others start at the left).
UINT LabelFormat(DWORD style, bool push)
{
    UINT f = DT_NOCLIP;
    const DWORD h = style & BS_CENTER;
    if (h == BS_CENTER || (h == 0 && push))
        f |= DT_CENTER;
    else if (h == BS_RIGHT)
        f |= DT_RIGHT;
    f |= (style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE | DT_VCENTER;
    return f;
}

// Draws the label in r; a wrapped one is centred vertically as a block.
// Answers where the text went (for the focus rectangle).
RECT Label(HDC hdc, const std::u16string &text, RECT r, UINT format)
{
    RECT calc = r;
    DrawLabel(hdc, text, &calc, (format & ~DT_NOCLIP) | DT_CALCRECT);
    if (format & DT_WORDBREAK) {
        const int h = calc.bottom - calc.top;
        r.top += std::max(0, ((int)(r.bottom - r.top) - h) / 2);
        r.bottom = r.top + h;
    }
    DrawLabel(hdc, text, &r, format);
    const int w = calc.right - calc.left;
    const int h = calc.bottom - calc.top;
    RECT out = r;
    if (format & DT_CENTER)
        out.left = r.left + ((int)(r.right - r.left) - w) / 2;
    else if (format & DT_RIGHT)
        out.left = r.right - w;
    out.right = out.left + w;
    if (!(format & DT_WORDBREAK))
        out.top = r.top + ((int)(r.bottom - r.top) - h) / 2;
    out.bottom = out.top + h;
    return out;
}

void PaintPush(HWND hwnd, const ButtonState &b, const ControlPaint &p, HBRUSH back, DWORD style, bool enabled)
{
    HDC dc = p.dc();
    const RECT c = p.client();
    FillRect(dc, &c, back);
    const bool thick = TypeOf(style) == BS_DEFPUSHBUTTON || b.focused;
    if (b.pushed) {
        FillSolid(dc, c, GetSysColor(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    }
    Frame(dc, c, GetSysColor(enabled ? COLOR_WINDOWFRAME : COLOR_BTNSHADOW), p.px(thick ? 2 : 1));
    GrayWhenDisabled(hwnd, dc);
    SetBkMode(dc, TRANSPARENT);
    RECT inner = {c.left + p.px(4), c.top + p.px(2), c.right - p.px(4), c.bottom - p.px(2)};
    RECT at = Label(dc, TextOf(hwnd), inner, LabelFormat(style, true));
    if (b.focused && !b.pushed) {
        RECT f = {c.left + p.px(3), c.top + p.px(3), c.right - p.px(3), c.bottom - p.px(3)};
        (void)at;
        DrawFocusRect(dc, &f);
    }
}

// The check box's square or the radio button's circle with its mark.
void PaintMark(HDC dc, const ControlPaint &p, const RECT &box, DWORD type, int check, bool enabled)
{
    const COLORREF frame = GetSysColor(enabled ? COLOR_WINDOWFRAME : COLOR_BTNSHADOW);
    const COLORREF ink = GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
    if (IsRadio(type)) {
        HPEN pen = CreatePen(PS_SOLID, p.px(1), frame);
        HBRUSH fill = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
        HGDIOBJ op = SelectObject(dc, pen), ob = SelectObject(dc, fill);
        Ellipse(dc, box.left, box.top, box.right, box.bottom);
        if (check) {
            HBRUSH dot = CreateSolidBrush(ink);
            SelectObject(dc, GetStockObject(NULL_PEN));
            SelectObject(dc, dot);
            const int in = (box.right - box.left) * 3 / 10;
            Ellipse(dc, box.left + in, box.top + in, box.right - in, box.bottom - in);
            SelectObject(dc, fill);
            DeleteObject(dot);
        }
        SelectObject(dc, op);
        SelectObject(dc, ob);
        DeleteObject(pen);
        DeleteObject(fill);
        return;
    }
    FillSolid(dc, box, GetSysColor(COLOR_WINDOW));
    Frame(dc, box, frame, p.px(1));
    const int n = box.right - box.left;
    if (check == BST_INDETERMINATE) {
        const int in = n / 4;
        FillSolid(dc, RECT{box.left + in, box.top + in, box.right - in, box.bottom - in},
                  GetSysColor(COLOR_GRAYTEXT));
    } else if (check == BST_CHECKED) {
        // A tick: down from the left to the bottom third, then up to the right.
        HPEN pen = CreatePen(PS_SOLID, 1, ink);
        HGDIOBJ op = SelectObject(dc, pen);
        const POINT a = {box.left + n / 4, box.top + n / 2}, m = {box.left + n * 5 / 12, box.top + n * 7 / 10},
                    z = {box.right - n / 4, box.top + n / 4};
        for (int t = 0; t < std::max(2, p.px(2)); ++t) {
            MoveToEx(dc, a.x, a.y + t, nullptr);
            LineTo(dc, m.x, m.y + t);
            LineTo(dc, z.x + 1, z.y + t - 1);
        }
        SelectObject(dc, op);
        DeleteObject(pen);
    }
}

void PaintCheck(HWND hwnd, const ButtonState &b, const ControlPaint &p, HBRUSH back, DWORD style, bool enabled)
{
    HDC dc = p.dc();
    const RECT c = p.client();
    FillRect(dc, &c, back);
    const int box = std::min(p.px(13), (int)(c.bottom - c.top));
    const bool right = (style & BS_LEFTTEXT) != 0;
    const int top = c.top + ((int)(c.bottom - c.top) - box) / 2;
    const RECT mark = right ? RECT{c.right - box, top, c.right, top + box} : RECT{c.left, top, c.left + box, top + box};
    PaintMark(dc, p, mark, TypeOf(style), b.check, enabled);
    GrayWhenDisabled(hwnd, dc);
    SetBkMode(dc, TRANSPARENT);
    const int gap = p.px(4);
    RECT text = right ? RECT{c.left, c.top, mark.left - gap, c.bottom} : RECT{mark.right + gap, c.top, c.right, c.bottom};
    RECT at = Label(dc, TextOf(hwnd), text, LabelFormat(style, false));
    if (b.focused) {
        RECT f = {at.left - 1, at.top - 1, at.right + 1, at.bottom + 1};
        DrawFocusRect(dc, &f);
    }
}

void PaintGroup(HWND hwnd, const ControlPaint &p, HBRUSH back, bool enabled)
{
    HDC dc = p.dc();
    const RECT c = p.client();
    FillRect(dc, &c, back);
    const std::u16string text = TextOf(hwnd);
    const int line = LineHeightOn(dc);
    const int top = text.empty() ? c.top : c.top + line / 2;
    Frame(dc, RECT{c.left, top, c.right, c.bottom}, GetSysColor(enabled ? COLOR_WINDOWFRAME : COLOR_BTNSHADOW),
          p.px(1));
    if (text.empty())
        return;
    GrayWhenDisabled(hwnd, dc);
    RECT r = {c.left + p.px(6), c.top, c.right - p.px(6), c.top + line};
    RECT calc = r;
    DrawLabel(dc, text, &calc, DT_SINGLELINE | DT_CALCRECT);
    calc.left -= p.px(2);
    calc.right = std::min(calc.right + p.px(2), r.right);
    FillRect(dc, &calc, back);
    DrawLabel(dc, text, &r, DT_SINGLELINE | DT_END_ELLIPSIS);
}

void Paint(HWND hwnd, const ButtonState &b, WPARAM wParam)
{
    ControlPaint p(hwnd, b, wParam);
    if (!p.dc())
        return;
    const DWORD style = StyleOf(hwnd);
    const DWORD type = TypeOf(style);
    if (type == BS_OWNERDRAW) {
        OwnerDraw(hwnd, b, p.dc(), ODA_DRAWENTIRE);
        return;
    }
    const bool enabled = IsWindowEnabled(hwnd) != FALSE;
    HBRUSH back = ControlColors(hwnd, p.dc(), WM_CTLCOLORBTN);
    if (type == BS_GROUPBOX)
        PaintGroup(hwnd, p, back, enabled);
    else if (MaxCheck(type) >= 0)
        PaintCheck(hwnd, b, p, back, style, enabled);
    else
        PaintPush(hwnd, b, p, back, style, enabled);
}

// After a change of the button's state: an owner-drawn button is told what
// changed (ODA_SELECT, ODA_FOCUS), the others paint again.
void Changed(HWND hwnd, const ButtonState &b, const Look &before)
{
    const Look now = LookOf(hwnd, b);
    if (TypeOf(now.style) != BS_OWNERDRAW || now.style != before.style) {
        RedrawNow(hwnd);
        return;
    }
    if (!IsWindowVisible(hwnd))
        return;
    HDC dc = GetDC(hwnd);
    if (!dc)
        return;
    if (now.pushed != before.pushed)
        OwnerDraw(hwnd, b, dc, ODA_SELECT);
    if (now.focused != before.focused)
        OwnerDraw(hwnd, b, dc, ODA_FOCUS);
    ReleaseDC(hwnd, dc);
}

LRESULT Handle(HWND hwnd, ButtonState *b, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto b = EnsureState<ButtonState>(hwnd);
    if (!b)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    LRESULT result = 0;
    if (HandlePainting(hwnd, *b, msg, wParam, lParam, Paint, &result))
        return result;
    const Look before = LookOf(hwnd, *b);
    result = Handle(hwnd, b.get(), msg, wParam, lParam);
    if (msg == WM_SETTEXT || !(LookOf(hwnd, *b) == before))
        Changed(hwnd, *b, before);
    return result;
}

namespace {

LRESULT Handle(HWND hwnd, ButtonState *b, UINT msg, WPARAM wParam, LPARAM lParam)
{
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

}  // namespace

}  // namespace wince
