// The combo box control: a drop-down list (CBS_DROPDOWNLIST), a drop-down
// with an edit field (CBS_DROPDOWN) or a simple one.
//
// Its window is the height of its field; the height it was made or moved
// with is the height of the field and its dropped list together, as on the
// device (a template's combo box rectangle includes the list). The dropped
// list (CB_SHOWDROPDOWN, a tap on the field or its arrow, F4, Alt+Down with
// the extended UI) is a window of its own (class "ComboLBox"): a top-level
// WS_POPUP owned by the combo box's top-level window, shown above it without
// taking the activation, as wide as the field or CB_SETDROPPEDWIDTH, as
// tall as the rows the combo box's height leaves and its items need, below
// the field or, when the screen has no room there, above it. It draws the
// items as the list box does (controls/itemlist.h), items CB_GETITEMHEIGHT
// high from CB_GETTOPINDEX on; a tap on an item chooses it. The list holds
// the capture while it is dropped: a press outside it (on the field or on a
// window that takes no focus too), a tap on the list beside the items,
// Escape, or the combo box losing the focus closes it.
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
//
// Owner-drawn (CBS_OWNERDRAWFIXED): WM_MEASUREITEM to the parent when the
// combo box is made, for the field (item -1) and for the list's items
// (item 0); WM_DRAWITEM (ODT_COMBOBOX) for the field's item and for each row
// of the dropped list. Without CBS_HASSTRINGS the items are the values
// added. A combo box that is not owner-drawn takes its item and field
// heights from the font WM_SETFONT gives it.

#include <windows.h>

#include <algorithm>

#include "controls/controls.h"
#include "controls/itemlist.h"
#include "controls/paint.h"
#include "user/screen.h"

namespace wince {
namespace {

struct ComboState : PaintedState {
    ItemList list;
    bool dropped = false;
    int field_height = 0;
    int dropped_height = 0;  // field and list
    int item_height = 0;
    bool extended_ui = false;
    int dropped_width = 0;   // CB_SETDROPPEDWIDTH; 0: the field's width
    HWND popup = nullptr;    // the dropped list's window
    size_t limit = 0;
    DWORD edit_sel = 0;
};

DWORD KindOf(DWORD style) { return style & 3; }
bool OwnerDrawn(DWORD style) { return (style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0; }
bool HasStrings(DWORD style) { return !OwnerDrawn(style) || (style & CBS_HASSTRINGS); }

// The rows the dropped list shows: what the combo box's height leaves below
// the field, no more than its items (at least one).
int ListRows(const ComboState &c)
{
    int rows = (c.dropped_height - c.field_height) / (c.item_height > 0 ? c.item_height : 1);
    if (rows > c.list.count())
        rows = c.list.count();
    return rows > 0 ? rows : 1;
}

ItemView ViewOf(HWND combo, const ComboState &c)
{
    ItemView v;
    v.control = combo;
    v.ctl_type = ODT_COMBOBOX;
    v.owner_drawn = OwnerDrawn(StyleOf(combo));
    v.enabled = IsWindowEnabled(combo) != FALSE;
    v.item_height = std::max(1, c.item_height);
    v.focused = GetFocus() == combo;
    v.focus_item = c.list.selection;
    return v;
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

// The dropped list's window: where it goes on the screen.
RECT PopupRect(HWND hwnd, const ComboState &c)
{
    RECT field;
    GetWindowRect(hwnd, &field);
    const int screen_cy = GetSystemMetrics(SM_CYSCREEN), screen_cx = GetSystemMetrics(SM_CXSCREEN);
    const int border = std::max(1, CurrentScreen().dpi / 96);  // WS_BORDER's line
    const int h = std::max(1, c.item_height);
    int want = ListRows(c) * h + 2 * border;
    const int below = screen_cy - field.bottom, above = field.top;
    const bool up = want > below && above > below;
    const int room = up ? above : below;
    if (want > room)
        want = std::max(h + 2 * border, room - (room - 2 * border) % h);
    const int cx = std::min(std::max<int>(c.dropped_width, field.right - field.left), screen_cx);
    int x = std::max(0, std::min<int>(field.left, screen_cx - cx));
    const int y = up ? field.top - want : field.bottom;
    return RECT{x, y, x + cx, y + want};
}

void Drop(HWND hwnd, ComboState &c)
{
    if (c.dropped || KindOf(StyleOf(hwnd)) == CBS_SIMPLE)
        return;
    NotifyParent(hwnd, CBN_DROPDOWN);
    if (!IsWindow(hwnd))
        return;
    c.dropped = true;
    ShowItem(c, c.list.selection);
    const RECT r = PopupRect(hwnd, c);
    HWND owner = hwnd;
    while (owner && (GetWindowLongW(owner, GWL_STYLE) & WS_CHILD))
        owner = GetParent(owner);
    c.popup = CreateWindowExW(WS_EX_TOPMOST, WC_COMBOLIST, u"", WS_POPUP | WS_BORDER, r.left, r.top,
                              r.right - r.left, r.bottom - r.top, owner, nullptr, nullptr, (LPVOID)hwnd);
    if (c.popup) {
        SetWindowPos(c.popup, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        ShowWindow(c.popup, SW_SHOWNA);
        // The list takes every press while it is dropped, so a press
        // anywhere else closes it; destroying it gives the capture up.
        SetCapture(c.popup);
    }
}

void CloseUp(HWND hwnd, ComboState &c, bool chosen)
{
    if (!c.dropped)
        return;
    c.dropped = false;
    HWND popup = c.popup;
    c.popup = nullptr;
    if (popup)
        DestroyWindow(popup);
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
    if (GetFocus() == hwnd && enabled && KindOf(StyleOf(hwnd)) == CBS_DROPDOWNLIST && !OwnerDrawn(StyleOf(hwnd))) {
        FillSolid(dc, box, GetSysColor(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    }
    RECT r = {box.left + p.px(2), box.top, box.right - p.px(2), box.bottom};
    if (OwnerDrawn(StyleOf(hwnd)))
        DrawOwnerItem(dc, c.list, ViewOf(hwnd, c), c.list.selection, box, ODA_DRAWENTIRE);
    else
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
    if (msg == WM_SETFONT && !OwnerDrawn(StyleOf(hwnd))) {
        // The rows and the field follow the font; the window keeps the
        // field's height.
        c->item_height = FontLineHeight((HFONT)wParam);
        c->field_height = c->item_height + 6;
        if (KindOf(StyleOf(hwnd)) != CBS_SIMPLE)
            SetWindowPos(hwnd, nullptr, 0, 0, ClientSizeOf(hwnd).cx, c->field_height,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (HandlePainting(hwnd, *c, msg, wParam, lParam, PaintCombo, &result))
        return result;
    const int selection = c->list.selection, top = c->list.top, count = c->list.count();
    const bool dropped = c->dropped;
    result = ComboMessage(hwnd, c.get(), msg, wParam, lParam);
    if (selection != c->list.selection || dropped != c->dropped || msg == WM_SETFOCUS || msg == WM_KILLFOCUS ||
        msg == WM_SETTEXT)
        RedrawNow(hwnd);
    if (c->popup && (selection != c->list.selection || top != c->list.top || count != c->list.count()))
        RedrawNow(c->popup);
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
    if (HandleListMessage(list, kComboBoxMessages, (style & CBS_SORT) != 0, HasStrings(style), msg, wParam, lParam,
                          &answer))
        return answer;
    switch (msg) {
    case WM_CREATE: {
        const CREATESTRUCTW *cs = (const CREATESTRUCTW *)lParam;
        if (OwnerDrawn(style)) {
            c->field_height = MeasureItem(hwnd, ODT_COMBOBOX, -1, c->field_height - 6) + 6;
            c->item_height = MeasureItem(hwnd, ODT_COMBOBOX, 0, c->item_height);
        }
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
    case CB_SETDROPPEDWIDTH:
        if ((LONG_PTR)wParam < 0 || wParam > 0x7FFF)
            return CB_ERR;
        c->dropped_width = (int)wParam;
        return std::max<int>(c->dropped_width, ClientSizeOf(hwnd).cx);
    case CB_GETDROPPEDWIDTH:
        return std::max<int>(c->dropped_width, ClientSizeOf(hwnd).cx);
    case WM_DESTROY:
        if (c->popup) {
            HWND popup = c->popup;
            c->popup = nullptr;
            c->dropped = false;
            DestroyWindow(popup);
        }
        return 0;
    case CB_GETDROPPEDSTATE:
        return c->dropped ? TRUE : FALSE;
    case CB_GETDROPPEDCONTROLRECT: {
        RECT *r = (RECT *)lParam;
        if (!r)
            return CB_ERR;
        if (c->popup) {
            // The field and the list where it is.
            RECT field;
            GetWindowRect(hwnd, &field);
            GetWindowRect(c->popup, r);
            UnionRect(r, r, &field);
            return TRUE;
        }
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

namespace {

// The dropped list's window: it draws and takes taps for its combo box.
struct ComboListState : PaintedState {
    HWND combo = nullptr;
    bool pressed = false;  // the pen went down on the list
};

void PaintComboList(HWND hwnd, const ComboListState &s, WPARAM wParam)
{
    ControlPaint p(hwnd, s, wParam);
    HDC dc = p.dc();
    auto c = StateOf<ComboState>(s.combo);
    if (!dc || !c)
        return;
    if (c->font)
        SelectObject(dc, c->font);
    const RECT all = p.client();
    FillRect(dc, &all, ControlColors(s.combo, dc, WM_CTLCOLORLISTBOX));
    ItemView v = ViewOf(s.combo, *c);
    v.inset = p.px(4);
    PaintItems(dc, all, c->list, v);
}

}  // namespace

LRESULT CALLBACK ComboListProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto s = EnsureState<ComboListState>(hwnd);
    if (!s)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    LRESULT result = 0;
    if (HandlePainting(hwnd, *s, msg, wParam, lParam, PaintComboList, &result))
        return result;
    switch (msg) {
    case WM_CREATE: {
        const CREATESTRUCTW *cs = (const CREATESTRUCTW *)lParam;
        s->combo = cs ? (HWND)cs->lpCreateParams : nullptr;
        return 0;
    }
    case WM_LBUTTONDOWN: {
        // With the capture, a press outside the list (on a window that
        // takes no focus too) closes it, choosing nothing.
        const int x = (SHORT)LOWORD(lParam), y = (SHORT)HIWORD(lParam);
        const SIZE size = ClientSizeOf(hwnd);
        if (x >= 0 && x < size.cx && y >= 0 && y < size.cy) {
            s->pressed = true;
            return 0;
        }
        auto c = StateOf<ComboState>(s->combo);
        if (c && c->dropped)
            CloseUp(s->combo, *c, false);
        return 0;
    }
    case WM_LBUTTONUP: {
        // A tap on a row chooses it; beside the rows it closes the list. The
        // release of the press on the field that dropped the list comes here
        // too, through the capture, and leaves it open.
        if (!s->pressed)
            return 0;
        s->pressed = false;
        HWND combo = s->combo;
        auto c = StateOf<ComboState>(combo);
        if (!c || !c->dropped)
            return 0;
        const int x = (SHORT)LOWORD(lParam), y = (SHORT)HIWORD(lParam);
        const SIZE size = ClientSizeOf(hwnd);
        const int i = y >= 0 ? c->list.top + y / std::max(1, c->item_height) : -1;
        const bool chosen = x >= 0 && x < size.cx && y >= 0 && y < size.cy && i < c->list.count();
        const int before = c->list.selection;
        if (chosen)
            UserSelect(combo, *c, i);
        if (IsWindow(combo))
            CloseUp(combo, *c, chosen);
        if (IsWindow(combo) && before != c->list.selection)
            RedrawNow(combo);
        return 0;
    }
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

}  // namespace wince
