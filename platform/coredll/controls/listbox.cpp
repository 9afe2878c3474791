// The list box control: a list of strings (sorted with LBS_SORT), single or
// multiple selection, item data, the first item shown and the item height.
//
// LB_SETCURSEL selects without notifying; -1 or an index past the end
// clears the selection and answers LB_ERR. The user's changes of the
// selection (a tap on an item, the arrow, Home and End keys, typing an
// item's first letter) send LBN_SELCHANGE, and a double tap LBN_DBLCLK, to
// the parent when the list box has LBS_NOTIFY; LBN_SETFOCUS and
// LBN_KILLFOCUS always.
//
// Painting: the items from the first shown one, LB_GETITEMRECT's rows, in
// WM_CTLCOLORLISTBOX's colours, the selected ones in COLOR_HIGHLIGHT; the
// focus rectangle on the caret item of a multiple-selection list that has
// the focus; a frame with WS_BORDER and, with WS_VSCROLL, a scroll bar at
// the right while there are more items than rows.
//
// Owner-drawn (LBS_OWNERDRAWFIXED): the parent is asked for the item height
// with WM_MEASUREITEM when the list box is made, and draws each row with
// WM_DRAWITEM: ODA_DRAWENTIRE when the list is painted, ODA_SELECT for the
// rows whose selection the user or LB_SETCURSEL changed, ODA_FOCUS when the
// focus comes or goes (item -1 in an empty list). Without LBS_HASSTRINGS the
// items are the values added (their item data). A list box that is not
// owner-drawn takes its item height from the font WM_SETFONT gives it.

#include <windows.h>

#include <algorithm>
#include <vector>

#include "controls/controls.h"
#include "controls/itemlist.h"
#include "controls/paint.h"

namespace wince {
namespace {

struct ListBoxState : PaintedState {
    ItemList list;
    int item_height = 0;
    int caret = 0;  // multiple selection: the item with the focus rectangle
};

bool Multiple(DWORD style) { return (style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }
bool OwnerDrawn(DWORD style) { return (style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0; }
bool HasStrings(DWORD style) { return !OwnerDrawn(style) || (style & LBS_HASSTRINGS); }

int VisibleItems(HWND hwnd, const ListBoxState &l)
{
    int h = l.item_height > 0 ? l.item_height : 1;
    int n = ClientSizeOf(hwnd).cy / h;
    return n > 0 ? n : 1;
}

void EnsureVisible(HWND hwnd, ListBoxState &l, int index)
{
    if (index < 0)
        return;
    int shown = VisibleItems(hwnd, l);
    if (index < l.list.top)
        l.list.top = index;
    else if (index >= l.list.top + shown)
        l.list.top = index - shown + 1;
}

// A selection the user made; notifies when it changed.
void UserSelect(HWND hwnd, ListBoxState &l, int index)
{
    const DWORD style = StyleOf(hwnd);
    if (index < 0 || index >= l.list.count() || (style & LBS_NOSEL))
        return;
    if (Multiple(style)) {
        l.caret = index;
        l.list.at((size_t)index).selected = !l.list.at((size_t)index).selected;
    } else {
        if (l.list.selection == index)
            return;
        l.list.selection = index;
    }
    EnsureVisible(hwnd, l, index);
    if (style & LBS_NOTIFY)
        NotifyParent(hwnd, LBN_SELCHANGE);
}

int Current(const ListBoxState &l, DWORD style) { return Multiple(style) ? l.caret : l.list.selection; }

ItemView ViewOf(HWND hwnd, const ListBoxState &l)
{
    const DWORD style = StyleOf(hwnd);
    ItemView v;
    v.control = hwnd;
    v.ctl_type = ODT_LISTBOX;
    v.owner_drawn = OwnerDrawn(style);
    v.multiple = Multiple(style);
    v.enabled = IsWindowEnabled(hwnd) != FALSE;
    v.item_height = std::max(1, l.item_height);
    v.focused = GetFocus() == hwnd;
    v.focus_item = Current(l, style);
    return v;
}

int ListRight(HWND hwnd, const ListBoxState &l)
{
    const bool bar = (StyleOf(hwnd) & WS_VSCROLL) && l.list.count() > VisibleItems(hwnd, l);
    const int cx = ClientSizeOf(hwnd).cx;
    return bar ? cx - GetSystemMetrics(SM_CXVSCROLL) : cx;
}

void PaintList(HWND hwnd, const ListBoxState &l, WPARAM wParam)
{
    ControlPaint p(hwnd, l, wParam);
    HDC dc = p.dc();
    if (!dc)
        return;
    const DWORD style = StyleOf(hwnd);
    const RECT c = p.client();
    FillRect(dc, &c, ControlColors(hwnd, dc, WM_CTLCOLORLISTBOX));
    GrayWhenDisabled(hwnd, dc);
    const int right = ListRight(hwnd, l);
    ItemView v = ViewOf(hwnd, l);
    v.inset = p.px(2);
    PaintItems(dc, RECT{c.left, c.top, right, c.bottom}, l.list, v);
    if (right < c.right)
        DrawScrollBar(dc, RECT{right, c.top, c.right, c.bottom}, true, 0, l.list.count() - 1,
                      (UINT)VisibleItems(hwnd, l), l.list.top, IsWindowEnabled(hwnd) != FALSE, p.px(1));
    if (style & WS_BORDER)
        Frame(dc, c, GetSysColor(IsWindowEnabled(hwnd) ? COLOR_WINDOWFRAME : COLOR_BTNSHADOW), p.px(1));
}

// What an owner-drawn list shows before a message, to draw only the rows
// that changed after it (ODA_SELECT, ODA_FOCUS) as the device does.
struct Shown {
    int count, top, selection, focus_item;
    bool focused;
    std::vector<bool> selected;
};

Shown ShownOf(HWND hwnd, const ListBoxState &l)
{
    Shown s{l.list.count(), l.list.top, l.list.selection, Current(l, StyleOf(hwnd)), GetFocus() == hwnd, {}};
    if (Multiple(StyleOf(hwnd)))
        for (int i = 0; i < l.list.count(); ++i)
            s.selected.push_back(l.list.at((size_t)i).selected);
    return s;
}

// Draws the rows an owner-drawn list's message changed; false when the
// whole list has to be painted again (its items or its scroll moved).
bool DrawChangedRows(HWND hwnd, const ListBoxState &l, const Shown &before)
{
    const Shown now = ShownOf(hwnd, l);
    if (now.count != before.count || now.top != before.top)
        return false;
    if (!IsWindowVisible(hwnd))
        return true;
    std::vector<std::pair<int, UINT>> rows;  // item, action
    if (Multiple(StyleOf(hwnd))) {
        for (int i = 0; i < now.count; ++i)
            if (now.selected[(size_t)i] != before.selected[(size_t)i])
                rows.push_back({i, ODA_SELECT});
    } else if (now.selection != before.selection) {
        for (int i : {before.selection, now.selection})
            if (i >= 0)
                rows.push_back({i, ODA_SELECT});
    }
    if (now.focused != before.focused || (now.focused && now.focus_item != before.focus_item))
        for (int i : {before.focused ? before.focus_item : -2, now.focused ? now.focus_item : -2})
            if (i >= -1 && (i >= 0 || now.count == 0))
                rows.push_back({i, ODA_FOCUS});
    if (rows.empty())
        return true;
    HDC dc = GetDC(hwnd);
    if (!dc)
        return true;
    const int saved = SaveDC(dc);
    if (l.font)
        SelectObject(dc, l.font);
    const ItemView v = ViewOf(hwnd, l);
    const int right = ListRight(hwnd, l);
    for (const auto &row : rows) {
        const int at = row.first < 0 ? 0 : row.first - l.list.top;
        const RECT r = {0, at * v.item_height, right, (at + 1) * v.item_height};
        DrawOwnerItem(dc, l.list, v, row.first, r, row.second);
    }
    RestoreDC(dc, saved);
    ReleaseDC(hwnd, dc);
    return true;
}

// The messages after which the list looks different.
bool ChangesTheList(UINT msg)
{
    switch (msg) {
    case LB_ADDSTRING: case LB_INSERTSTRING: case LB_DELETESTRING: case LB_RESETCONTENT:
    case LB_SETCURSEL: case LB_SETSEL: case LB_SETTOPINDEX: case LB_SELECTSTRING:
    case LB_SETCARETINDEX: case LB_SETITEMHEIGHT: case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK:
    case WM_KEYDOWN: case WM_CHAR: case WM_SETFOCUS: case WM_KILLFOCUS:
        return true;
    default:
        return false;
    }
}

LRESULT ListBoxMessage(HWND hwnd, ListBoxState *l, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace

LRESULT CALLBACK ListBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto l = EnsureState<ListBoxState>(hwnd);
    if (!l)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    LRESULT result = 0;
    if (msg == WM_SETFONT && !OwnerDrawn(StyleOf(hwnd)))
        l->item_height = FontLineHeight((HFONT)wParam);
    if (OwnerDrawn(StyleOf(hwnd)) && ChangesTheList(msg)) {
        Shown before = ShownOf(hwnd, *l);
        if (msg == WM_SETFOCUS || msg == WM_KILLFOCUS)
            before.focused = msg == WM_KILLFOCUS;  // the focus has moved already
        result = ListBoxMessage(hwnd, l.get(), msg, wParam, lParam);
        if (IsWindow(hwnd) && !DrawChangedRows(hwnd, *l, before))
            RedrawNow(hwnd);
        return result;
    }
    if (HandlePainting(hwnd, *l, msg, wParam, lParam, PaintList, &result))
        return result;
    result = ListBoxMessage(hwnd, l.get(), msg, wParam, lParam);
    if (ChangesTheList(msg))
        RedrawNow(hwnd);
    return result;
}

namespace {

LRESULT ListBoxMessage(HWND hwnd, ListBoxState *l, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!l->item_height)
        l->item_height = ListItemHeight();
    const DWORD style = StyleOf(hwnd);
    ItemList &list = l->list;
    LRESULT answer;
    if (HandleListMessage(list, kListBoxMessages, (style & LBS_SORT) != 0, HasStrings(style), msg, wParam, lParam,
                          &answer))
        return answer;
    switch (msg) {
    case WM_CREATE:
        if (OwnerDrawn(style))
            l->item_height = MeasureItem(hwnd, ODT_LISTBOX, 0, l->item_height);
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case LB_RESETCONTENT:
        list.Reset();
        l->caret = 0;
        return 0;
    case LB_SETCURSEL:
        if (Multiple(style))
            return LB_ERR;
        if (!list.Valid(wParam)) {
            list.selection = -1;
            return LB_ERR;
        }
        list.selection = (int)wParam;
        EnsureVisible(hwnd, *l, list.selection);
        return list.selection;
    case LB_GETCURSEL:
        return Current(*l, style) >= 0 && Current(*l, style) < list.count() ? Current(*l, style) : LB_ERR;
    case LB_SETSEL: {
        if (!Multiple(style))
            return LB_ERR;
        if ((LONG_PTR)lParam == -1) {
            for (int i = 0; i < list.count(); ++i)
                list.at((size_t)i).selected = wParam != 0;
            return 0;
        }
        if (!list.Valid((WPARAM)lParam))
            return LB_ERR;
        list.at((size_t)lParam).selected = wParam != 0;
        return 0;
    }
    case LB_GETSEL:
        if (!list.Valid(wParam))
            return LB_ERR;
        return Multiple(style) ? list.at(wParam).selected : (int)wParam == list.selection;
    case LB_GETSELCOUNT: {
        if (!Multiple(style))
            return LB_ERR;
        int n = 0;
        for (int i = 0; i < list.count(); ++i)
            n += list.at((size_t)i).selected ? 1 : 0;
        return n;
    }
    case LB_GETSELITEMS: {
        if (!Multiple(style) || !lParam)
            return LB_ERR;
        int *out = (int *)lParam, n = 0;
        for (int i = 0; i < list.count() && n < (int)wParam; ++i)
            if (list.at((size_t)i).selected)
                out[n++] = i;
        return n;
    }
    case LB_SETCARETINDEX:
        if (!list.Valid(wParam))
            return LB_ERR;
        l->caret = (int)wParam;
        return 0;
    case LB_GETCARETINDEX:
        return Multiple(style) ? l->caret : list.selection;
    case LB_SELECTSTRING: {
        int i = list.Find(wParam, StringArg(lParam), false);
        if (i < 0 || Multiple(style))
            return LB_ERR;
        list.selection = i;
        EnsureVisible(hwnd, *l, i);
        return i;
    }
    case LB_GETITEMHEIGHT:
        return l->item_height;
    case LB_SETITEMHEIGHT:
        if (LOWORD(lParam) == 0 || LOWORD(lParam) > 255)
            return LB_ERR;
        l->item_height = LOWORD(lParam);
        return 0;
    case LB_GETITEMRECT: {
        RECT *r = (RECT *)lParam;
        if (!r || !list.Valid(wParam))
            return LB_ERR;
        const int y = ((int)wParam - list.top) * l->item_height;
        *r = RECT{0, y, ClientSizeOf(hwnd).cx, y + l->item_height};
        return 1;
    }
    case LB_ITEMFROMPOINT: {
        const int y = (SHORT)HIWORD(lParam), x = (SHORT)LOWORD(lParam);
        const SIZE s = ClientSizeOf(hwnd);
        int i = list.top + (y >= 0 ? y / l->item_height : -1);
        bool outside = x < 0 || x >= s.cx || y < 0 || y >= s.cy || i >= list.count();
        i = std::max(0, std::min(i, list.count() - 1));
        return MAKELRESULT(i, outside ? 1 : 0);
    }
    case LB_INITSTORAGE:
        return list.count() + (int)wParam;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        if (style & WS_DISABLED)
            return 0;
        SetFocus(hwnd);
        const int y = (SHORT)HIWORD(lParam);
        if (y < 0)
            return 0;
        int i = list.top + y / l->item_height;
        if (i < list.count()) {
            UserSelect(hwnd, *l, i);
            if (msg == WM_LBUTTONDBLCLK && (style & LBS_NOTIFY))
                NotifyParent(hwnd, LBN_DBLCLK);
        }
        return 0;
    }
    case WM_KEYDOWN: {
        const int n = list.count();
        if (n == 0)
            return 0;
        int at = Current(*l, style);
        int to = at;
        switch (wParam) {
        case VK_UP: to = at <= 0 ? 0 : at - 1; break;
        case VK_DOWN: to = at < 0 ? 0 : std::min(at + 1, n - 1); break;
        case VK_HOME: to = 0; break;
        case VK_END: to = n - 1; break;
        case VK_PRIOR: to = std::max(0, (at < 0 ? 0 : at) - VisibleItems(hwnd, *l)); break;
        case VK_NEXT: to = std::min(n - 1, (at < 0 ? 0 : at) + VisibleItems(hwnd, *l)); break;
        default: return 0;
        }
        if (Multiple(style)) {
            l->caret = to;
            EnsureVisible(hwnd, *l, to);
        } else if (to != at) {
            UserSelect(hwnd, *l, to);
        }
        return 0;
    }
    case WM_CHAR: {
        if (wParam < 0x20)
            return 0;
        int i = list.Find((WPARAM)(LONG_PTR)Current(*l, style), std::u16string(1, (WCHAR)wParam), false);
        if (i >= 0 && !Multiple(style))
            UserSelect(hwnd, *l, i);
        return 0;
    }
    case WM_SETFOCUS:
        NotifyParent(hwnd, LBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        NotifyParent(hwnd, LBN_KILLFOCUS);
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

}  // namespace

}  // namespace wince
