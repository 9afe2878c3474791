// The combo box control: a drop-down list (CBS_DROPDOWNLIST), a drop-down
// with an edit field (CBS_DROPDOWN) or a simple one.
//
// Its window is the height of its field; the height it was made or moved
// with is the height of the field and its dropped list together, as on the
// device (a template's combo box rectangle includes the list). The list is
// dropped below the field: while it is down (CB_GETDROPPEDSTATE), a tap at
// a point below the field chooses the item there (the list starts at the
// field's bottom, items CB_GETITEMHEIGHT high from CB_GETTOPINDEX on).
//
// CB_SETCURSEL selects without notifying; -1 or an index past the end
// clears the selection and answers CB_ERR. The user's choices (a tap on an
// item, the arrow keys, typing an item's first letter) send CBN_SELCHANGE;
// dropping the list sends CBN_DROPDOWN and closing it CBN_SELENDOK (an item
// was chosen) or CBN_SELENDCANCEL and then CBN_CLOSEUP; the focus
// CBN_SETFOCUS and CBN_KILLFOCUS. A drop-down list's window text is its
// selected item's.
//
// Painting: the field framed, in WM_CTLCOLOREDIT's colours, showing the
// selected item (on COLOR_HIGHLIGHT while a drop-down list has the focus),
// with the arrow button at its right, SM_CXVSCROLL wide.

#include <windows.h>

#include <algorithm>

#include "controls/controls.h"
#include "controls/itemlist.h"
#include "controls/paint.h"

namespace wince {
namespace {

struct ComboState : PaintedState {
    ItemList list;
    bool dropped = false;
    int field_height = 0;
    int dropped_height = 0;  // field and list
    int item_height = 0;
    bool extended_ui = false;
    size_t limit = 0;
    DWORD edit_sel = 0;
};

DWORD KindOf(DWORD style) { return style & 3; }

int ListRows(const ComboState &c)
{
    int rows = (c.dropped_height - c.field_height) / (c.item_height > 0 ? c.item_height : 1);
    return rows > 0 ? rows : 1;
}

void ShowItem(ComboState &c, int index)
{
    if (index < 0)
        return;
    int rows = ListRows(c);
    if (index < c.list.top)
        c.list.top = index;
    else if (index >= c.list.top + rows)
        c.list.top = index - rows + 1;
}

// Selects an item (-1: none); the field shows it.
void Select(HWND hwnd, ComboState &c, int index)
{
    c.list.selection = index;
    ShowItem(c, index);
    if (KindOf(StyleOf(hwnd)) != CBS_DROPDOWNLIST)
        StoreText(hwnd, index >= 0 ? c.list.at((size_t)index).text : std::u16string());
}

void UserSelect(HWND hwnd, ComboState &c, int index)
{
    if (index < 0 || index >= c.list.count() || index == c.list.selection)
        return;
    Select(hwnd, c, index);
    NotifyParent(hwnd, CBN_SELCHANGE);
}

void Drop(HWND hwnd, ComboState &c)
{
    if (c.dropped || KindOf(StyleOf(hwnd)) == CBS_SIMPLE)
        return;
    NotifyParent(hwnd, CBN_DROPDOWN);
    c.dropped = true;
    ShowItem(c, c.list.selection);
}

void CloseUp(HWND hwnd, ComboState &c, bool chosen)
{
    if (!c.dropped)
        return;
    c.dropped = false;
    NotifyParent(hwnd, chosen ? CBN_SELENDOK : CBN_SELENDCANCEL);
    NotifyParent(hwnd, CBN_CLOSEUP);
}

void PaintCombo(HWND hwnd, const ComboState &c, WPARAM wParam)
{
    ControlPaint p(hwnd, c, wParam);
    HDC dc = p.dc();
    if (!dc)
        return;
    const RECT all = p.client();
    const RECT field = {all.left, all.top, all.right, std::min<LONG>(all.bottom, c.field_height)};
    const bool enabled = IsWindowEnabled(hwnd) != FALSE;
    FillRect(dc, &all, ControlColors(hwnd, dc, WM_CTLCOLOREDIT));
    GrayWhenDisabled(hwnd, dc);
    SetBkMode(dc, TRANSPARENT);
    const int arrow = std::min<int>(GetSystemMetrics(SM_CXVSCROLL), field.right - field.left);
    const RECT button = {field.right - arrow, field.top, field.right, field.bottom};
    const COLORREF frame = GetSysColor(enabled ? COLOR_WINDOWFRAME : COLOR_BTNSHADOW);
    std::u16string text;
    if (KindOf(StyleOf(hwnd)) == CBS_DROPDOWNLIST) {
        if (c.list.Valid((WPARAM)(LONG_PTR)c.list.selection))
            text = c.list.at((size_t)c.list.selection).text;
    } else {
        text = TextOf(hwnd);
    }
    RECT box = {field.left + p.px(2), field.top + p.px(2), button.left - p.px(1), field.bottom - p.px(2)};
    if (GetFocus() == hwnd && enabled && KindOf(StyleOf(hwnd)) == CBS_DROPDOWNLIST) {
        FillSolid(dc, box, GetSysColor(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    }
    RECT r = {box.left + p.px(2), box.top, box.right - p.px(2), box.bottom};
    DrawLabel(dc, text, &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    FillSolid(dc, button, GetSysColor(COLOR_BTNFACE));
    Frame(dc, button, frame, p.px(1));
    DrawArrow(dc, button, Arrow::Down, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    Frame(dc, field, frame, p.px(1));
}

LRESULT ComboMessage(HWND hwnd, ComboState *c, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace

LRESULT CALLBACK ComboBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto c = EnsureState<ComboState>(hwnd);
    if (!c)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    LRESULT result = 0;
    if (HandlePainting(hwnd, *c, msg, wParam, lParam, PaintCombo, &result))
        return result;
    const int selection = c->list.selection;
    const bool dropped = c->dropped;
    result = ComboMessage(hwnd, c.get(), msg, wParam, lParam);
    if (selection != c->list.selection || dropped != c->dropped || msg == WM_SETFOCUS || msg == WM_KILLFOCUS ||
        msg == WM_SETTEXT)
        RedrawNow(hwnd);
    return result;
}

namespace {

LRESULT ComboMessage(HWND hwnd, ComboState *c, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!c->item_height) {
        c->item_height = ListItemHeight();
        c->field_height = FieldHeight();
    }
    const DWORD style = StyleOf(hwnd);
    ItemList &list = c->list;
    LRESULT answer;
    if (HandleListMessage(list, kComboBoxMessages, (style & CBS_SORT) != 0, msg, wParam, lParam, &answer))
        return answer;
    switch (msg) {
    case WM_CREATE: {
        const CREATESTRUCTW *cs = (const CREATESTRUCTW *)lParam;
        c->dropped_height = cs ? cs->cy : c->field_height;
        if (KindOf(style) != CBS_SIMPLE)
            SetWindowPos(hwnd, nullptr, 0, 0, cs ? cs->cx : 0, c->field_height,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_WINDOWPOSCHANGING: {
        // A new height is the height with the list; the window keeps the field's.
        WINDOWPOS *wp = (WINDOWPOS *)lParam;
        if (wp && !(wp->flags & SWP_NOSIZE) && KindOf(style) != CBS_SIMPLE && wp->cy != c->field_height) {
            c->dropped_height = wp->cy;
            wp->cy = c->field_height;
        }
        return 0;
    }
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS | (c->dropped ? DLGC_WANTMESSAGE : 0);
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: {
        if (KindOf(style) != CBS_DROPDOWNLIST)
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        std::u16string t = list.Valid((WPARAM)(LONG_PTR)list.selection) ? list.at((size_t)list.selection).text
                                                                         : std::u16string();
        if (msg == WM_GETTEXTLENGTH)
            return (LRESULT)t.size();
        LPWSTR buf = (LPWSTR)lParam;
        if (!buf || wParam == 0)
            return 0;
        size_t n = std::min(t.size(), (size_t)wParam - 1);
        memcpy(buf, t.data(), n * sizeof(WCHAR));
        buf[n] = 0;
        return (LRESULT)n;
    }
    case WM_SETTEXT: {
        if (KindOf(style) != CBS_DROPDOWNLIST)
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        int i = list.Find((WPARAM)-1, StringArg(lParam), true);
        if (i < 0)
            return CB_ERR;
        Select(hwnd, *c, i);
        return TRUE;
    }
    case CB_RESETCONTENT:
        list.Reset();
        if (KindOf(style) != CBS_DROPDOWNLIST)
            StoreText(hwnd, std::u16string());
        return CB_OKAY;
    case CB_SETCURSEL:
        if (!list.Valid(wParam)) {
            Select(hwnd, *c, -1);
            return CB_ERR;
        }
        Select(hwnd, *c, (int)wParam);
        return (LRESULT)wParam;
    case CB_GETCURSEL:
        return list.Valid((WPARAM)(LONG_PTR)list.selection) ? list.selection : CB_ERR;
    case CB_SELECTSTRING: {
        int i = list.Find(wParam, StringArg(lParam), false);
        if (i < 0)
            return CB_ERR;
        Select(hwnd, *c, i);
        return i;
    }
    case CB_SHOWDROPDOWN:
        if (wParam)
            Drop(hwnd, *c);
        else
            CloseUp(hwnd, *c, false);
        return TRUE;
    case CB_GETDROPPEDSTATE:
        return c->dropped ? TRUE : FALSE;
    case CB_GETDROPPEDCONTROLRECT: {
        RECT *r = (RECT *)lParam;
        if (!r)
            return CB_ERR;
        GetWindowRect(hwnd, r);
        r->bottom = r->top + std::max(c->dropped_height, c->field_height);
        return TRUE;
    }
    case CB_GETITEMHEIGHT:
        if ((LONG_PTR)wParam == -1)
            return c->field_height;
        return c->item_height;
    case CB_SETITEMHEIGHT:
        if (LOWORD(lParam) == 0 || LOWORD(lParam) > 255)
            return CB_ERR;
        if ((LONG_PTR)wParam == -1) {
            c->field_height = LOWORD(lParam);
            SetWindowPos(hwnd, nullptr, 0, 0, ClientSizeOf(hwnd).cx, c->field_height,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        } else {
            c->item_height = LOWORD(lParam);
        }
        return 0;
    case CB_SETEXTENDEDUI:
        c->extended_ui = wParam != 0;
        return CB_OKAY;
    case CB_GETEXTENDEDUI:
        return c->extended_ui ? TRUE : FALSE;
    case CB_LIMITTEXT:
        c->limit = (size_t)wParam;
        return TRUE;
    case CB_GETEDITSEL:
        if (KindOf(style) == CBS_DROPDOWNLIST)
            return CB_ERR;
        if (wParam)
            *(DWORD *)wParam = LOWORD(c->edit_sel);
        if (lParam)
            *(DWORD *)lParam = HIWORD(c->edit_sel);
        return c->edit_sel;
    case CB_SETEDITSEL:
        if (KindOf(style) == CBS_DROPDOWNLIST)
            return CB_ERR;
        c->edit_sel = (DWORD)lParam;
        return TRUE;
    case WM_LBUTTONDOWN:
        if (style & WS_DISABLED)
            return 0;
        SetFocus(hwnd);
        if ((SHORT)HIWORD(lParam) < c->field_height) {
            if (c->dropped)
                CloseUp(hwnd, *c, false);
            else
                Drop(hwnd, *c);
        }
        return 0;
    case WM_LBUTTONUP: {
        const int y = (SHORT)HIWORD(lParam);
        if (!c->dropped || y < c->field_height)
            return 0;
        int i = list.top + (y - c->field_height) / c->item_height;
        bool chosen = i < list.count();
        if (chosen)
            UserSelect(hwnd, *c, i);
        CloseUp(hwnd, *c, chosen);
        return 0;
    }
    case WM_KEYDOWN: {
        const int n = list.count();
        switch (wParam) {
        case VK_F4:
            if (c->dropped)
                CloseUp(hwnd, *c, true);
            else
                Drop(hwnd, *c);
            return 0;
        case VK_RETURN:
            CloseUp(hwnd, *c, true);
            return 0;
        case VK_ESCAPE:
            CloseUp(hwnd, *c, false);
            return 0;
        case VK_DOWN:
            if (c->extended_ui && !c->dropped) {
                Drop(hwnd, *c);
                return 0;
            }
            if (n)
                UserSelect(hwnd, *c, list.selection < 0 ? 0 : std::min(list.selection + 1, n - 1));
            return 0;
        case VK_UP:
            if (n)
                UserSelect(hwnd, *c, list.selection <= 0 ? 0 : list.selection - 1);
            return 0;
        case VK_HOME:
            if (n)
                UserSelect(hwnd, *c, 0);
            return 0;
        case VK_END:
            if (n)
                UserSelect(hwnd, *c, n - 1);
            return 0;
        default:
            return 0;
        }
    }
    case WM_CHAR: {
        if (wParam < 0x20)
            return 0;
        int i = list.Find((WPARAM)(LONG_PTR)list.selection, std::u16string(1, (WCHAR)wParam), false);
        if (i >= 0)
            UserSelect(hwnd, *c, i);
        return 0;
    }
    case WM_SETFOCUS:
        NotifyParent(hwnd, CBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        CloseUp(hwnd, *c, false);
        NotifyParent(hwnd, CBN_KILLFOCUS);
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

}  // namespace

}  // namespace wince
