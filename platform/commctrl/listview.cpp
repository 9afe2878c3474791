// The list view ("SysListView32") in report view: columns, rows of item
// and subitem texts, one selected row at most.
//
// Rows are one text line plus padding high, below a header of the column
// titles (none with LVS_NOCOLUMNHEADER); the first visible row is the top
// index, which LVM_ENSUREVISIBLE and the up and down keys move. A tap on a
// row selects and focuses it (the row that had them loses them), each
// change announced with LVN_ITEMCHANGED, then NM_CLICK (NM_DBLCLK for a
// double tap) with the row (-1 below the rows). LVM_SETITEMSTATE announces
// its changes the same way; selecting a row takes the selection from any
// other, since the view keeps one selection at most.
//
// Painted in COLOR_WINDOW with COLOR_WINDOWTEXT, the selected row in
// COLOR_HIGHLIGHT with COLOR_HIGHLIGHTTEXT, the header in COLOR_BTNFACE
// with a line under it; texts are clipped to their columns with an
// ellipsis.

#include <algorithm>
#include <vector>

#include "commctrl_internal.h"

namespace commctrl {
namespace {

// Lengths at 96 dpi, put through Scale before use. kRowPad is the whole padding of a row, not the
// padding on each side.
constexpr int kRowPad = 4;
// Taken off both the left and the right of a cell.
constexpr int kTextInset = 2;
// Unlike the two above, this is stored as a column width and used in pixels without scaling.
constexpr int kDefaultColumn = 60;

// Column k shows texts[k] of each row. The width is in pixels and stays at 0 or more, since both
// messages that set it clamp it.
struct Column {
    std::u16string text;
    int width = kDefaultColumn;
    int fmt = LVCFMT_LEFT;
};

// A row may hold fewer texts than there are columns; TextOf gives an empty string for the rest.
struct Row {
    std::vector<std::u16string> texts;  // [0] the item, then the subitems
    // LVIS_ bits. Changes go through SetState, which keeps the selected and the focused bit each
    // in one row at most; a direct write would break that.
    UINT state = 0;
    LPARAM param = 0;
};

struct ListState {
    std::vector<Column> columns;
    std::vector<Row> rows;
    // Index of the first visible row, 0 when the list is empty. Deleting rows pulls it back into
    // range.
    int top = 0;
    // Only stored and selected, not deleted here; null means the system font.
    HFONT font = nullptr;
};

ControlStates<ListState> &States() { return ModuleObject<ControlStates<ListState>>(); }

// A pointer from here goes stale when the parent destroys the window while handling a
// notification. Fetch it again, and check for null, after whatever may notify.
ListState *StateOf(HWND hwnd) { return States().Of(hwnd); }

// In pixels. A header of 0 means there is none.
struct Metrics {
    int row = 0;
    int header = 0;
    int dpi = 96;
};

// Measured afresh on each call, so a new font or a changed header style counts at once without a
// cache to refresh.
Metrics MetricsOf(HWND hwnd, const ListState &s)
{
    Metrics m;
    m.dpi = ScreenDpi();
    // The fallback line height, for when there is no DC or the measuring fails.
    int line = Scale(13, m.dpi);
    if (HDC dc = GetDC(hwnd)) {
        HGDIOBJ old = SelectObject(dc, s.font ? (HGDIOBJ)s.font : GetStockObject(SYSTEM_FONT));
        SIZE sz = {0, 0};
        if (GetTextExtentPoint32W(dc, TEXT("Ag"), 2, &sz) && sz.cy > 0)
            line = sz.cy;
        // The font must be out of the DC before the DC is given back.
        if (old)
            SelectObject(dc, old);
        ReleaseDC(hwnd, dc);
    }
    m.row = line + Scale(kRowPad, m.dpi);
    m.header = (GetWindowLongW(hwnd, GWL_STYLE) & LVS_NOCOLUMNHEADER) ? 0 : m.row;
    return m;
}

// Counts whole rows only: with a header and rows of 20 pixels, a client height of 110 gives (110 -
// 20) / 20 = 4. The result is at least 1, so EnsureVisible never scrolls past the row it wants to
// show.
int RowsPerPage(HWND hwnd, const ListState &s)
{
    Metrics m = MetricsOf(hwnd, s);
    RECT c;
    GetClientRect(hwnd, &c);
    int n = (c.bottom - m.header) / std::max(1, m.row);
    return std::max(n, 1);
}

// The index is not checked, and the result may lie outside the view. With a header and rows of 20
// pixels and top 3, row 5 spans 60 to 80, while row 2 comes out at 0 to 20, where the header is.
RECT RowRect(HWND hwnd, const ListState &s, int i)
{
    Metrics m = MetricsOf(hwnd, s);
    RECT c;
    GetClientRect(hwnd, &c);
    int y = m.header + (i - s.top) * m.row;
    return RECT{0, y, c.right, y + m.row};
}

// The inverse of RowRect: with the same numbers, y = 65 gives 3 + 45 / 20 = row 5. Only y matters,
// so a point right of the last column still hits its row. The header and the space below the last
// row give -1.
int RowAt(HWND hwnd, const ListState &s, POINT pt)
{
    Metrics m = MetricsOf(hwnd, s);
    if (pt.y < m.header || m.row <= 0)
        return -1;
    int i = s.top + (pt.y - m.header) / m.row;
    return i >= 0 && i < (int)s.rows.size() ? i : -1;
}

void Repaint(HWND hwnd) { InvalidateRect(hwnd, nullptr, TRUE); }

// The parent may change the rows or destroy the window before this returns, so callers must not
// rely on a state pointer they held before. The param is passed by value for the same reason.
void Announce(HWND hwnd, int item, UINT old_state, UINT new_state, LPARAM param)
{
    NMLISTVIEW n = {};
    n.iItem = item;
    n.uOldState = old_state;
    n.uNewState = new_state;
    n.uChanged = LVIF_STATE;
    n.lParam = param;
    NotifyParent(hwnd, LVN_ITEMCHANGED, &n.hdr);
}

// Sets row i's state bits in `mask` to `state`, announcing what changed;
// selecting or focusing a row takes those bits from the others first.
void SetState(HWND hwnd, int i, UINT state, UINT mask)
{
    ListState *s = StateOf(hwnd);
    if (!s || i < 0 || i >= (int)s->rows.size())
        return;
    // Only bits being set are taken from other rows; clearing a bit here leaves the others alone.
    // With state LVIS_SELECTED and both bits in the mask, the old selection goes, but another row
    // keeps its focus.
    const UINT taken = state & mask & (LVIS_SELECTED | LVIS_FOCUSED);
    if (taken) {
        for (int j = 0; j < (int)s->rows.size(); ++j) {
            if (j == i || !(s->rows[j].state & taken))
                continue;
            UINT old = s->rows[j].state;
            // Stored before it is announced, so a parent that asks for the state in reply gets the
            // new one.
            s->rows[j].state &= ~taken;
            Announce(hwnd, j, old, s->rows[j].state, s->rows[j].param);
            // The parent may have deleted rows or the window itself, so both the state and the
            // index are checked again before the loop goes on.
            s = StateOf(hwnd);
            if (!s || i >= (int)s->rows.size())
                return;
        }
    }
    UINT old = s->rows[i].state;
    // Bits outside the mask survive: selected and focused, with mask LVIS_SELECTED and state 0,
    // leaves focused.
    UINT now = (old & ~mask) | (state & mask);
    if (now == old)
        return;
    s->rows[i].state = now;
    Repaint(hwnd);
    // Must stay last, as the state may be gone once the parent has been told.
    Announce(hwnd, i, old, now, s->rows[i].param);
}

// Scrolls no further than needed. With 4 rows per page and top 0, row 6 gives top 6 - 4 + 1 = 3,
// so it becomes the last whole row; a row above the top becomes the first.
void EnsureVisible(HWND hwnd, ListState *s, int i)
{
    if (i < 0 || i >= (int)s->rows.size())
        return;
    const int per = RowsPerPage(hwnd, *s);
    if (i < s->top)
        s->top = i;
    else if (i >= s->top + per)
        s->top = i - per + 1;
    Repaint(hwnd);
}

void Clicked(HWND hwnd, UINT code, POINT pt, int item)
{
    NMITEMACTIVATE n = {};
    n.iItem = item;
    n.ptAction = pt;
    NotifyParent(hwnd, code, &n.hdr);
}

// Returns a copy, and an empty string for a subitem that was never set or is out of range.
std::u16string TextOf(const Row &r, int sub)
{
    return sub >= 0 && sub < (int)r.texts.size() ? r.texts[sub] : std::u16string();
}

void SetText(Row &r, int sub, LPCWSTR text)
{
    if (sub < 0)
        return;
    // Fills any gap with empty texts: setting subitem 3 of a row that has only its item text
    // leaves four, with 1 and 2 empty.
    if ((int)r.texts.size() <= sub)
        r.texts.resize(sub + 1);
    r.texts[sub] = text ? std::u16string((const char16_t *)text) : std::u16string();
}

// The rectangle is a copy, so the inset does not shift the caller's columns. A format that is
// neither right nor center is drawn left, and DT_NOPREFIX keeps an ampersand in a text visible.
void DrawCell(HDC dc, const std::u16string &t, RECT r, int fmt, int dpi)
{
    InflateRect(&r, -Scale(kTextInset, dpi), 0);
    UINT align = fmt == LVCFMT_RIGHT ? DT_RIGHT : fmt == LVCFMT_CENTER ? DT_CENTER : DT_LEFT;
    DrawTextW(dc, (LPCWSTR)t.c_str(), (int)t.size(), &r,
              align | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
}

void Paint(HWND hwnd, ListState *s, HDC given)
{
    PAINTSTRUCT ps = {};
    // BeginPaint and EndPaint go together and are used only when no DC was handed in; a given DC
    // belongs to the caller.
    HDC dc = given ? given : BeginPaint(hwnd, &ps);
    if (!dc)
        return;
    // Everything set below (font, colors, clipping) is undone by RestoreDC, so a given DC goes
    // back as it came.
    const int saved = SaveDC(dc);
    SelectObject(dc, s->font ? (HGDIOBJ)s->font : GetStockObject(SYSTEM_FONT));
    Metrics m = MetricsOf(hwnd, *s);
    RECT c;
    GetClientRect(hwnd, &c);
    FillColor(dc, c, GetSysColor(COLOR_WINDOW));
    SetBkMode(dc, TRANSPARENT);
    // Columns: a view without any shows its items across the whole width.
    std::vector<Column> cols = s->columns;
    // Added to the local copy, so the view itself still has no columns.
    if (cols.empty())
        cols.push_back(Column{u"", c.right, LVCFMT_LEFT});
    if (m.header) {
        RECT h = {0, 0, c.right, m.header};
        FillColor(dc, h, GetSysColor(COLOR_BTNFACE));
        // The line lies inside the header's height and is at least one pixel thick.
        RECT line = {0, m.header - std::max(1, Scale(1, m.dpi)), c.right, m.header};
        FillColor(dc, line, GetSysColor(COLOR_BTNSHADOW));
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        int x = 0;
        for (const Column &col : cols) {
            DrawCell(dc, col.text, RECT{x, 0, x + col.width, m.header}, col.fmt, m.dpi);
            x += col.width;
        }
    }
    // Comes after the header is drawn, since it would clip the header away as well.
    IntersectClipRect(dc, 0, m.header, c.right, c.bottom);
    for (int i = s->top; i < (int)s->rows.size(); ++i) {
        RECT r = RowRect(hwnd, *s, i);
        // A row that starts inside the view is drawn even if its bottom is cut off. At a height of
        // 110 with a header and rows of 20, five rows are drawn although RowsPerPage gives 4.
        if (r.top >= c.bottom)
            break;
        const bool sel = (s->rows[i].state & LVIS_SELECTED) != 0;
        if (sel)
            FillColor(dc, r, GetSysColor(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(sel ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        int x = 0;
        for (size_t k = 0; k < cols.size(); ++k) {
            DrawCell(dc, TextOf(s->rows[i], (int)k), RECT{x, r.top, x + cols[k].width, r.bottom}, cols[k].fmt,
                     m.dpi);
            x += cols[k].width;
        }
    }
    // Before EndPaint, after which the DC may no longer be used.
    RestoreDC(dc, saved);
    if (!given)
        EndPaint(hwnd, &ps);
}

// The search begins after `start`, so -1 covers the first row too. A row must have all the wanted
// bits; with neither bit asked for, any row matches and the next index comes back.
int NextItem(const ListState &s, int start, UINT flags)
{
    const UINT want = flags & (LVNI_SELECTED | LVNI_FOCUSED);
    for (int i = start + 1; i < (int)s.rows.size(); ++i)
        if ((s.rows[i].state & want) == want)
            return i;
    return -1;
}

}  // namespace

// Cases that call SetState must treat `s` as stale afterwards: they either return without using it
// or fetch it again.
LRESULT CALLBACK ListViewWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    // Runs first, since it manages the state that the rest depends on.
    if (States().Lifecycle(hwnd, msg, wParam, lParam, &result))
        return result;
    ListState *s = StateOf(hwnd);
    if (!s)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
    case LVM_INSERTCOLUMNW: {
        const LVCOLUMNW *c = (const LVCOLUMNW *)lParam;
        if (!c)
            return -1;
        Column col;
        if ((c->mask & LVCF_TEXT) && c->pszText)
            col.text = (const char16_t *)c->pszText;
        if (c->mask & LVCF_WIDTH)
            col.width = std::max(0, c->cx);
        // Keeps only the alignment bits, because DrawCell compares the whole value.
        if (c->mask & LVCF_FMT)
            col.fmt = c->fmt & 3;
        // Out of range positions are clamped: with two columns, 9 appends at 2 and a negative one
        // inserts at 0.
        int at = std::min<int>(std::max<int>((int)wParam, 0), (int)s->columns.size());
        s->columns.insert(s->columns.begin() + at, col);
        Repaint(hwnd);
        return at;
    }
    case LVM_GETCOLUMNW: {
        LVCOLUMNW *c = (LVCOLUMNW *)lParam;
        int i = (int)wParam;
        if (!c || i < 0 || i >= (int)s->columns.size())
            return FALSE;
        if (c->mask & LVCF_TEXT)
            CopyText(s->columns[i].text, c->pszText, c->cchTextMax);
        if (c->mask & LVCF_WIDTH)
            c->cx = s->columns[i].width;
        if (c->mask & LVCF_FMT)
            c->fmt = s->columns[i].fmt;
        return TRUE;
    }
    case LVM_DELETECOLUMN: {
        int i = (int)wParam;
        if (i < 0 || i >= (int)s->columns.size())
            return FALSE;
        s->columns.erase(s->columns.begin() + i);
        Repaint(hwnd);
        return TRUE;
    }
    case LVM_GETCOLUMNWIDTH: {
        int i = (int)wParam;
        return i >= 0 && i < (int)s->columns.size() ? s->columns[i].width : 0;
    }
    case LVM_SETCOLUMNWIDTH: {
        int i = (int)wParam;
        if (i < 0 || i >= (int)s->columns.size())
            return FALSE;
        s->columns[i].width = std::max(0, (int)(short)LOWORD(lParam));
        Repaint(hwnd);
        return TRUE;
    }
    case LVM_INSERTITEMW: {
        const LVITEMW *it = (const LVITEMW *)lParam;
        // Only whole items are inserted; subitem texts are set on the row later.
        if (!it || it->iSubItem != 0 || it->iItem < 0)
            return -1;
        Row r;
        r.texts.resize(1);
        if ((it->mask & LVIF_TEXT) && it->pszText)
            r.texts[0] = (const char16_t *)it->pszText;
        if (it->mask & LVIF_PARAM)
            r.param = it->lParam;
        // The row goes in with no state and gets it through SetState below, so that a selected
        // newcomer takes the selection from the old row and is announced.
        UINT state = (it->mask & LVIF_STATE) ? (it->state & it->stateMask) : 0;
        int at = std::min<int>(it->iItem, (int)s->rows.size());
        s->rows.insert(s->rows.begin() + at, r);
        Repaint(hwnd);
        if (state)
            SetState(hwnd, at, state, it->stateMask);
        return at;
    }
    case LVM_GETITEMW: {
        LVITEMW *it = (LVITEMW *)lParam;
        if (!it || it->iItem < 0 || it->iItem >= (int)s->rows.size())
            return FALSE;
        const Row &r = s->rows[it->iItem];
        if (it->mask & LVIF_TEXT)
            CopyText(TextOf(r, it->iSubItem), it->pszText, it->cchTextMax);
        if (it->mask & LVIF_STATE)
            it->state = r.state & it->stateMask;
        if (it->mask & LVIF_PARAM)
            it->lParam = r.param;
        return TRUE;
    }
    case LVM_SETITEMW: {
        const LVITEMW *it = (const LVITEMW *)lParam;
        if (!it || it->iItem < 0 || it->iItem >= (int)s->rows.size())
            return FALSE;
        if (it->mask & LVIF_TEXT)
            SetText(s->rows[it->iItem], it->iSubItem, it->pszText);
        // The param belongs to the item, so a call for a subitem leaves it alone.
        if ((it->mask & LVIF_PARAM) && it->iSubItem == 0)
            s->rows[it->iItem].param = it->lParam;
        Repaint(hwnd);
        // Done last, because the notification may invalidate `s`.
        if (it->mask & LVIF_STATE)
            SetState(hwnd, it->iItem, it->state, it->stateMask);
        return TRUE;
    }
    case LVM_SETITEMTEXTW: {
        const LVITEMW *it = (const LVITEMW *)lParam;
        int i = (int)wParam;
        if (!it || i < 0 || i >= (int)s->rows.size() || it->iSubItem < 0)
            return FALSE;
        SetText(s->rows[i], it->iSubItem, it->pszText);
        Repaint(hwnd);
        return TRUE;
    }
    case LVM_GETITEMTEXTW: {
        LVITEMW *it = (LVITEMW *)lParam;
        int i = (int)wParam;
        if (!it)
            return 0;
        if (i < 0 || i >= (int)s->rows.size()) {
            // The caller's buffer gets an empty text even for a bad row.
            CopyText(std::u16string(), it->pszText, it->cchTextMax);
            return 0;
        }
        return CopyText(TextOf(s->rows[i], it->iSubItem), it->pszText, it->cchTextMax);
    }
    case LVM_GETITEMCOUNT:
        return (LRESULT)s->rows.size();
    case LVM_DELETEITEM: {
        int i = (int)wParam;
        if (i < 0 || i >= (int)s->rows.size())
            return FALSE;
        s->rows.erase(s->rows.begin() + i);
        // Keeps the top on an existing row: with top 5 and six rows, deleting one gives top 4.
        // Deleting the last remaining row gives -1, raised to 0.
        s->top = std::max(0, std::min(s->top, (int)s->rows.size() - 1));
        Repaint(hwnd);
        return TRUE;
    }
    case LVM_DELETEALLITEMS:
        s->rows.clear();
        s->top = 0;
        Repaint(hwnd);
        return TRUE;
    case LVM_GETNEXTITEM:
        return NextItem(*s, (int)wParam, (UINT)lParam);
    case LVM_GETSELECTEDCOUNT:
        // SetState allows one selected row at most, so finding one is the whole count.
        return NextItem(*s, -1, LVNI_SELECTED) >= 0 ? 1 : 0;
    case LVM_SETITEMSTATE: {
        const LVITEMW *it = (const LVITEMW *)lParam;
        if (!it)
            return FALSE;
        int i = (int)wParam;
        if (i == -1) {
            // Every row; selecting all is refused, the view keeps one at most.
            UINT state = it->state & ~(UINT)(LVIS_SELECTED | LVIS_FOCUSED);
            UINT mask = it->stateMask;
            // Only a request to set these bits is dropped; the others in the same call still
            // apply. Clearing passes: state 0 with mask LVIS_SELECTED deselects every row.
            if (it->state & it->stateMask & (LVIS_SELECTED | LVIS_FOCUSED))
                mask &= ~(UINT)(LVIS_SELECTED | LVIS_FOCUSED);
            for (int j = 0; j < (int)s->rows.size(); ++j) {
                SetState(hwnd, j, state, mask);
                // Each change may notify the parent, so the state is fetched again before the next
                // row count is read.
                s = StateOf(hwnd);
                if (!s)
                    return FALSE;
            }
            return TRUE;
        }
        if (i < 0 || i >= (int)s->rows.size())
            return FALSE;
        SetState(hwnd, i, it->state, it->stateMask);
        return TRUE;
    }
    case LVM_GETITEMSTATE: {
        int i = (int)wParam;
        return i >= 0 && i < (int)s->rows.size() ? (s->rows[i].state & (UINT)lParam) : 0;
    }
    case LVM_ENSUREVISIBLE: {
        int i = (int)wParam;
        if (i < 0 || i >= (int)s->rows.size())
            return FALSE;
        EnsureVisible(hwnd, s, i);
        return TRUE;
    }
    case LVM_GETITEMRECT: {
        RECT *r = (RECT *)lParam;
        int i = (int)wParam;
        if (!r || i < 0 || i >= (int)s->rows.size())
            return FALSE;
        *r = RowRect(hwnd, *s, i);
        return TRUE;
    }
    case LVM_GETTOPINDEX:
        return s->top;
    case LVM_GETCOUNTPERPAGE:
        return RowsPerPage(hwnd, *s);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        // Signed, since coordinates can be negative.
        POINT pt = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
        int i = RowAt(hwnd, *s, pt);
        if (GetFocus() != hwnd)
            SetFocus(hwnd);
        // A tap below the rows keeps the selection. SetState fetches the state and checks the row
        // again itself, so what SetFocus set off does no harm here.
        if (i >= 0)
            SetState(hwnd, i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        // The parent may have destroyed the window on the state change.
        if (IsWindow(hwnd))
            Clicked(hwnd, msg == WM_LBUTTONDOWN ? NM_CLICK : NM_DBLCLK, pt, i);
        return 0;
    }
    case WM_KEYDOWN: {
        if (wParam != VK_UP && wParam != VK_DOWN)
            return 0;
        int cur = NextItem(*s, -1, LVNI_FOCUSED);
        // Without a focused row either key goes to row 0. Otherwise it moves by one and stops at
        // the ends without wrapping.
        int next = cur < 0 ? 0 : cur + (wParam == VK_DOWN ? 1 : -1);
        if (next < 0 || next >= (int)s->rows.size())
            return 0;
        SetState(hwnd, next, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        if ((s = StateOf(hwnd)))
            EnsureVisible(hwnd, s, next);
        return 0;
    }
    case WM_GETDLGCODE:
        // Keeps a dialog from using the arrow keys to move between its controls.
        return DLGC_WANTARROWS;
    case WM_SETFONT:
        s->font = (HFONT)wParam;
        if (LOWORD(lParam))
            Repaint(hwnd);
        return 0;
    case WM_GETFONT:
        return (LRESULT)s->font;
    case WM_SIZE:
        Repaint(hwnd);
        return 0;
    case WM_ERASEBKGND:
        // Claims the erasing as done: Paint fills the background itself, which avoids flicker.
        return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT: {
        // A wParam that is no GDI object falls back to BeginPaint.
        HDC given = wParam && GetObjectType((HGDIOBJ)wParam) ? (HDC)wParam : nullptr;
        Paint(hwnd, s, given);
        return 0;
    }
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

}  // namespace commctrl
