/*
 * Carries out the item messages of list boxes and combo boxes and paints their rows.
 * HandleListMessage matches a message against one of the two tables and turns it into a call on an
 * ItemList, whose items, selection and top index are the shared state. PaintItems later reads that
 * same state, starting at the top index, and either draws a row itself or has the parent draw it
 * through DrawOwnerItem. MeasureItem asks the parent for a row height.
 */
#include "controls/itemlist.h"

#include <windows.h>

#include <algorithm>

#include "../device/text.h"
#include "controls/controls.h"
#include "controls/paint.h"

namespace wince {

// The values are positional: their order must be that of ListMessages' members, with the error
// result last.
const ListMessages kListBoxMessages = {LB_ADDSTRING,    LB_INSERTSTRING,   LB_DELETESTRING,   LB_GETCOUNT,
                                       LB_GETTEXT,      LB_GETTEXTLEN,     LB_SETITEMDATA,    LB_GETITEMDATA,
                                       LB_FINDSTRING,   LB_FINDSTRINGEXACT, LB_GETTOPINDEX,   LB_SETTOPINDEX,
                                       LB_ERR};
const ListMessages kComboBoxMessages = {CB_ADDSTRING,    CB_INSERTSTRING,    CB_DELETESTRING, CB_GETCOUNT,
                                        CB_GETLBTEXT,    CB_GETLBTEXTLEN,    CB_SETITEMDATA,  CB_GETITEMDATA,
                                        CB_FINDSTRING,   CB_FINDSTRINGEXACT, CB_GETTOPINDEX,  CB_SETTOPINDEX,
                                        CB_ERR};

// With `strings` false, lParam is the item's data value rather than text. Returns false, leaving
// *result untouched, for a message that is not in the table, so the caller can handle it.
bool HandleListMessage(ItemList &list, const ListMessages &m, bool sorted, bool strings, UINT msg, WPARAM wParam,
                       LPARAM lParam, LRESULT *result)
{
    LRESULT &r = *result;
    // The branches for items without strings come first because the general ones below test the
    // same messages and would read lParam as a text pointer. There is no text to sort by, so an
    // added item goes to the end whatever `sorted` says.
    if (!strings && (msg == m.add || msg == m.insert)) {
        r = msg == m.add ? list.Add(std::u16string(), false) : list.Insert(wParam, std::u16string());
        if (r >= 0)
            list.at((size_t)r).data = lParam;
        else
            r = m.error;
    } else if (!strings && msg == m.get_text) {
        if (!list.Valid(wParam) || !lParam) {
            r = m.error;
        } else {
            // Such an item answers with its data value in place of text, and the length reported
            // is the size of that value in bytes.
            memcpy((void *)lParam, &list.at(wParam).data, sizeof(LPARAM));
            r = sizeof(LPARAM);
        }
    } else if (!strings && msg == m.get_text_len) {
        r = list.Valid(wParam) ? (LRESULT)sizeof(LPARAM) : m.error;
    } else if (!strings && (msg == m.find || msg == m.find_exact)) {
        r = m.error;
        const int n = list.count();
        const LONG_PTR s = (LONG_PTR)wParam;
        // Starts after the given item and wraps, so that item is tried last: with 4 items and
        // wParam 2 the order is 3, 0, 1, 2. A negative or too large start begins at 0.
        const int first = (s < 0 || s >= n) ? 0 : (int)s + 1;
        for (int k = 0; k < n; ++k) {
            const int i = (first + k) % n;
            if (list.at((size_t)i).data == lParam) {
                r = i;
                break;
            }
        }
    } else if (msg == m.add) {
        r = list.Add(StringArg(lParam), sorted);
    } else if (msg == m.insert) {
        r = list.Insert(wParam, StringArg(lParam));
        if (r < 0)
            r = m.error;
    } else if (msg == m.remove) {
        r = list.Delete(wParam);
        if (r < 0)
            r = m.error;
    } else if (msg == m.count) {
        r = list.count();
    } else if (msg == m.get_text) {
        r = list.Valid(wParam) ? CopyItemText(list.at(wParam), lParam) : m.error;
    } else if (msg == m.get_text_len) {
        r = list.Valid(wParam) ? (LRESULT)list.at(wParam).text.size() : m.error;
    } else if (msg == m.set_data) {
        if (list.Valid(wParam))
            list.at(wParam).data = lParam;
        r = list.Valid(wParam) ? TRUE : m.error;
    } else if (msg == m.get_data) {
        r = list.Valid(wParam) ? list.at(wParam).data : m.error;
    } else if (msg == m.find || msg == m.find_exact) {
        int i = list.Find(wParam, StringArg(lParam), msg == m.find_exact);
        r = i >= 0 ? i : m.error;
    } else if (msg == m.get_top) {
        r = list.top;
    } else if (msg == m.set_top) {
        // An empty list shows its first (absent) item.
        if (list.count() == 0 ? wParam != 0 : !list.Valid(wParam)) {
            r = m.error;
        } else {
            list.top = (int)wParam;
            r = 0;
        }
    } else {
        return false;
    }
    return true;
}

// Returns the index the item landed at. The sorted case takes the place before the first item with
// a greater folded text, which relies on the list being in order already; an equal text goes after
// those present.
int ItemList::Add(const std::u16string &text, bool sorted)
{
    size_t at = items_.size();
    if (sorted) {
        const std::string key = device::Fold(text);
        at = 0;
        while (at < items_.size() && device::Fold(items_[at].text) <= key)
            ++at;
    }
    ListItem item;
    item.text = text;
    items_.insert(items_.begin() + (ptrdiff_t)at, item);
    Inserted((int)at);
    return (int)at;
}

// -1 appends, as does an index equal to the count; any other index outside the list returns -1 and
// changes nothing. Sort order is not considered.
int ItemList::Insert(WPARAM index, const std::u16string &text)
{
    LONG_PTR i = (LONG_PTR)index;
    if (i == -1)
        i = (LONG_PTR)items_.size();
    if (i < 0 || (size_t)i > items_.size())
        return -1;
    ListItem item;
    item.text = text;
    items_.insert(items_.begin() + i, item);
    Inserted((int)i);
    return (int)i;
}

// Keeps the selection on the same item when one is put at or before it: selection 2 becomes 3
// after an insertion at 2. No selection (-1) stays as it is, since index is never negative.
void ItemList::Inserted(int index)
{
    if (selection >= index)
        selection++;
}

// Returns the number of items left, or -1 for an invalid index. Deleting the selected item clears
// the selection; deleting one before it moves the index down, so 3 becomes 2.
int ItemList::Delete(WPARAM index)
{
    if (!Valid(index))
        return -1;
    int i = (int)index;
    items_.erase(items_.begin() + i);
    if (selection == i)
        selection = -1;
    else if (selection > i)
        selection--;
    // The top index must stay on an item: with top 4 and five items, a deletion leaves four and
    // top becomes 3. An emptied list goes back to 0.
    if (top >= count())
        top = count() > 0 ? count() - 1 : 0;
    return count();
}

void ItemList::Reset()
{
    items_.clear();
    selection = -1;
    top = 0;
}

// Compares folded texts, whole when `exact`, otherwise as a prefix, so an empty text matches the
// first item tried. The search begins after `start`, wraps round and ends with `start` itself.
int ItemList::Find(WPARAM start, const std::u16string &text, bool exact) const
{
    if (items_.empty())
        return -1;
    const std::string key = device::Fold(text);
    LONG_PTR s = (LONG_PTR)start;
    size_t first = (s < 0 || (size_t)s >= items_.size()) ? 0 : (size_t)s + 1;
    for (size_t n = 0; n < items_.size(); ++n) {
        size_t i = (first + n) % items_.size();
        std::string folded = device::Fold(items_[i].text);
        if (exact ? folded == key : folded.compare(0, key.size(), key) == 0)
            return (int)i;
    }
    return -1;
}

std::u16string StringArg(LPARAM lParam)
{
    LPCWSTR s = (LPCWSTR)lParam;
    return s ? std::u16string(s, wcslen(s)) : std::u16string();
}

// The buffer must have room for the text and its terminating null; the length returned leaves the
// null out.
LRESULT CopyItemText(const ListItem &item, LPARAM buffer)
{
    LPWSTR out = (LPWSTR)buffer;
    if (!out)
        return -1;
    memcpy(out, item.text.data(), item.text.size() * sizeof(WCHAR));
    out[item.text.size()] = 0;
    return (LRESULT)item.text.size();
}

namespace {

// With multiple selection each item carries its own flag, and the list's single selection index is
// not consulted.
bool Selected(const ItemList &list, const ItemView &v, int i)
{
    return v.multiple ? list.at((size_t)i).selected : i == list.selection;
}

}  // namespace

// An index that is not valid, such as -1 for an empty list, is sent with itemID -1 and data 0.
// SendMessageW returns only after the parent has handled it, so the structure can live on the
// stack.
void DrawOwnerItem(HDC dc, const ItemList &list, const ItemView &v, int index, const RECT &row, UINT action)
{
    HWND parent = GetParent(v.control);
    if (!parent)
        return;
    const bool valid = list.Valid((WPARAM)(LONG_PTR)index);
    DRAWITEMSTRUCT dis = {};
    dis.CtlType = v.ctl_type;
    dis.CtlID = (UINT)GetDlgCtrlID(v.control);
    dis.itemID = valid ? (UINT)index : (UINT)-1;
    dis.itemAction = action;
    dis.itemState = (valid && Selected(list, v, index) ? ODS_SELECTED : 0) |
                    (v.focused && index == v.focus_item ? ODS_FOCUS : 0) | (v.enabled ? 0 : ODS_DISABLED);
    dis.hwndItem = v.control;
    dis.hDC = dc;
    dis.rcItem = row;
    dis.itemData = valid ? (ULONG_PTR)list.at((size_t)index).data : 0;
    SendMessageW(parent, WM_DRAWITEM, (WPARAM)dis.CtlID, (LPARAM)&dis);
}

void PaintItems(HDC dc, const RECT &area, const ItemList &list, const ItemView &v)
{
    // A height of 0 would keep every row at the top of the area, and the loop would never reach
    // the bottom.
    const int h = std::max(1, v.item_height);
    const COLORREF ink = GetTextColor(dc);
    SetBkMode(dc, TRANSPARENT);
    // A row cut off by the bottom edge is still drawn: an area 50 high with rows of 20 gets three.
    for (int i = list.top; i < list.count() && area.top + (i - list.top) * h < area.bottom; ++i) {
        const RECT row = {area.left, area.top + (i - list.top) * h, area.right, area.top + (i - list.top + 1) * h};
        if (v.owner_drawn) {
            DrawOwnerItem(dc, list, v, i, row, ODA_DRAWENTIRE);
            continue;
        }
        if (Selected(list, v, i)) {
            FillSolid(dc, row, GetSysColor(COLOR_HIGHLIGHT));
            SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        } else {
            // An earlier selected row may have left the highlight text colour in the DC.
            SetTextColor(dc, ink);
        }
        RECT text = {row.left + v.inset, row.top, row.right - v.inset, row.bottom};
        DrawLabel(dc, list.at((size_t)i).text, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
        if (v.multiple && v.focused && i == v.focus_item)
            DrawFocusRect(dc, &row);
    }
    SetTextColor(dc, ink);
    // With no rows to draw, a focused owner-drawn list still sends one message, for a row at the
    // top, so the parent can show the focus.
    if (v.owner_drawn && list.count() == 0 && v.focused)
        DrawOwnerItem(dc, list, v, -1, RECT{area.left, area.top, area.right, area.top + h}, ODA_FOCUS);
}

// The parent finds `height` already filled in and may change it. An answer outside 1 to 255 is
// dropped for `height`, so 0 or 300 has no effect.
int MeasureItem(HWND control, UINT ctl_type, int item, int height)
{
    HWND parent = GetParent(control);
    if (!parent)
        return height;
    MEASUREITEMSTRUCT mis = {};
    mis.CtlType = ctl_type;
    mis.CtlID = (UINT)GetDlgCtrlID(control);
    mis.itemID = (UINT)item;
    mis.itemWidth = (UINT)ClientSizeOf(control).cx;
    mis.itemHeight = (UINT)height;
    SendMessageW(parent, WM_MEASUREITEM, (WPARAM)mis.CtlID, (LPARAM)&mis);
    return mis.itemHeight > 0 && mis.itemHeight <= 255 ? (int)mis.itemHeight : height;
}

}  // namespace wince
