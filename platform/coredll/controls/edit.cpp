// The edit control, and "capedit", the edit control that capitalises.
//
// The text is the window's text (WM_SETTEXT / WM_GETTEXT); the control keeps
// the selection (an anchor and the caret, which EM_GETSEL reports as the
// lower and higher position), the limit, the modified flag and the password
// character.
//
// Typing (WM_CHAR) replaces the selection; backspace and delete remove it
// or one character. The limit (EM_LIMITTEXT, 32767 by default; 0 sets the
// largest) applies to typing and EM_REPLACESEL, not to WM_SETTEXT, as on
// the device; typing beyond it sends EN_MAXTEXT and changes nothing.
// ES_NUMBER takes digits only, ES_UPPERCASE / ES_LOWERCASE convert,
// ES_READONLY takes no typing. Every change of the text sends EN_UPDATE and
// then EN_CHANGE to the parent (WM_SETTEXT too, except in a multi-line
// control). A tap takes the focus and puts the caret at the end.
//
// capedit capitalises a letter typed at the start of the text, and with
// CEM_UPCASEALLWORDS also one typed at the start of any word.
//
// Painting: the field in WM_CTLCOLOREDIT's colours (WM_CTLCOLORSTATIC's for
// a read-only or disabled one, which also gets a grey frame), framed with
// WS_BORDER; the text (the password character in place of each character
// with ES_PASSWORD), the selection in COLOR_HIGHLIGHT, and while the field
// has the focus a solid caret. One line scrolls sideways to keep the caret
// in view and follows ES_CENTER / ES_RIGHT when it fits; ES_MULTILINE wraps
// at words and scrolls down to the caret's line.

#include <windows.h>

#include <algorithm>

#include "controls/controls.h"
#include "controls/paint.h"

namespace wince {
namespace {

constexpr size_t kDefaultLimit = 32767;
constexpr size_t kLargestLimit = 0x7FFFFFFE;

struct EditState : PaintedState {
    size_t anchor = 0, caret = 0;
    size_t limit = kDefaultLimit;
    bool modified = false;
    WCHAR password_char = 0;
    bool capedit = false;
    bool upcase_all_words = false;
    int scroll_x = 0;      // one line: the pixels scrolled off at the left
    size_t first_line = 0;  // several lines: the first one shown
};

struct Selection {
    size_t start, end;
};

Selection SelectionOf(const EditState &e, size_t len)
{
    size_t a = std::min(e.anchor, len), c = std::min(e.caret, len);
    return Selection{std::min(a, c), std::max(a, c)};
}

void Changed(HWND hwnd)
{
    NotifyParent(hwnd, EN_UPDATE);
    NotifyParent(hwnd, EN_CHANGE);
}

// Replaces the selection with `insert`, within the limit when `limited`;
// false (EN_MAXTEXT sent) when nothing of it fits.
bool ReplaceSelection(HWND hwnd, EditState &e, std::u16string insert, bool limited)
{
    std::u16string text = TextOf(hwnd);
    Selection s = SelectionOf(e, text.size());
    const size_t kept = text.size() - (s.end - s.start);
    if (limited && kept + insert.size() > e.limit) {
        size_t room = e.limit > kept ? e.limit - kept : 0;
        NotifyParent(hwnd, EN_MAXTEXT);
        if (room == 0)
            return false;
        insert.resize(room);
    }
    text.replace(s.start, s.end - s.start, insert);
    e.anchor = e.caret = s.start + insert.size();
    e.modified = true;
    StoreText(hwnd, text);
    Changed(hwnd);
    return true;
}

// Deletes the selection, or the character before (`back`) or at the caret.
void Delete(HWND hwnd, EditState &e, bool back)
{
    std::u16string text = TextOf(hwnd);
    Selection s = SelectionOf(e, text.size());
    if (s.start == s.end) {
        if (back) {
            if (s.start == 0)
                return;
            s.start--;
        } else {
            if (s.end >= text.size())
                return;
            s.end++;
        }
    }
    text.erase(s.start, s.end - s.start);
    e.anchor = e.caret = s.start;
    e.modified = true;
    StoreText(hwnd, text);
    Changed(hwnd);
}

void Type(HWND hwnd, EditState &e, WCHAR c)
{
    const DWORD style = StyleOf(hwnd);
    if (style & ES_READONLY)
        return;
    switch (c) {
    case 0x08:
        Delete(hwnd, e, true);
        return;
    case u'\r':
        if ((style & ES_MULTILINE) && (style & ES_WANTRETURN))
            ReplaceSelection(hwnd, e, u"\r\n", true);
        return;
    case u'\t':
        if (style & ES_MULTILINE)
            ReplaceSelection(hwnd, e, u"\t", true);
        return;
    default:
        break;
    }
    if (c < 0x20 || c == 0x7F)
        return;
    if ((style & ES_NUMBER) && (c < u'0' || c > u'9'))
        return;
    if (style & ES_UPPERCASE)
        c = towupper(c);
    else if (style & ES_LOWERCASE)
        c = towlower(c);
    ReplaceSelection(hwnd, e, std::u16string(1, c), true);
}

// The lines of a multi-line text, as offsets of their starts.
std::vector<size_t> LineStarts(const std::u16string &text)
{
    std::vector<size_t> starts{0};
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == u'\n')
            starts.push_back(i + 1);
    return starts;
}

size_t LineLength(const std::u16string &text, size_t start)
{
    size_t end = text.find(u'\n', start);
    if (end == std::u16string::npos)
        end = text.size();
    if (end > start && text[end - 1] == u'\r')
        end--;
    return end - start;
}

// A position given to EM_SETSEL: -1 (as any negative value) is the end.
size_t Position(WPARAM v, size_t len)
{
    long long p = (long long)(LONG_PTR)v;
    if (p < 0 || (size_t)p > len)
        return len;
    return (size_t)p;
}

// A line as drawn: where it starts in the text and how long it is.
struct ShownLine {
    size_t start, len;
};

// The lines of a multi-line text wrapped to `width` at spaces (a word wider
// than the line is cut where it fills it).
std::vector<ShownLine> WrapLines(HDC dc, const std::u16string &text, int width)
{
    std::vector<ShownLine> out;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(u'\n', start);
        size_t para_end = end == std::u16string::npos ? text.size() : end;
        size_t stop = para_end > start && text[para_end - 1] == u'\r' ? para_end - 1 : para_end;
        size_t at = start;
        do {
            size_t fit = at;
            size_t last_space = std::u16string::npos;
            while (fit < stop && TextWidthOn(dc, text.data() + at, fit - at + 1) <= width) {
                if (text[fit] == u' ')
                    last_space = fit;
                ++fit;
            }
            if (fit < stop && last_space != std::u16string::npos)
                fit = last_space + 1;
            if (fit == at && at < stop)
                fit = at + 1;
            out.push_back(ShownLine{at, fit - at});
            at = fit;
        } while (at < stop);
        if (end == std::u16string::npos)
            break;
        start = end + 1;
    }
    return out;
}

void PaintEdit(HWND hwnd, EditState &e, WPARAM wParam)
{
    ControlPaint p(hwnd, e, wParam);
    HDC dc = p.dc();
    if (!dc)
        return;
    const DWORD style = StyleOf(hwnd);
    const bool enabled = IsWindowEnabled(hwnd) != FALSE;
    const bool quiet = (style & ES_READONLY) || !enabled;
    const RECT c = p.client();
    HBRUSH back = ControlColors(hwnd, dc, quiet ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
    FillRect(dc, &c, back);
    int inset = p.px(2);
    if (style & WS_BORDER) {
        Frame(dc, c, GetSysColor(quiet ? COLOR_BTNSHADOW : COLOR_WINDOWFRAME), p.px(1));
        inset += p.px(1);
    }
    GrayWhenDisabled(hwnd, dc);
    const COLORREF ink = GetTextColor(dc);
    SetBkMode(dc, TRANSPARENT);
    const RECT area = {c.left + inset, c.top + inset, c.right - inset, c.bottom - inset};
    IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
    std::u16string text = TextOf(hwnd);
    if (e.password_char && !(style & ES_MULTILINE))
        text.assign(text.size(), e.password_char);
    const Selection sel = SelectionOf(e, text.size());
    const size_t caret = std::min(e.caret, text.size());
    const int line_h = LineHeightOn(dc);
    const int width = std::max(1, (int)(area.right - area.left));
    const bool multi = (style & ES_MULTILINE) != 0;
    std::vector<ShownLine> lines = multi ? WrapLines(dc, text, width) : std::vector<ShownLine>{{0, text.size()}};

    // The caret's line and the scroll that keeps it in view.
    size_t caret_line = 0;
    for (size_t i = 0; i < lines.size(); ++i)
        if (caret >= lines[i].start)
            caret_line = i;
    const size_t rows = std::max(1, (int)(area.bottom - area.top) / std::max(1, line_h));
    if (caret_line < e.first_line)
        e.first_line = caret_line;
    else if (caret_line >= e.first_line + rows)
        e.first_line = caret_line - rows + 1;
    if (!multi)
        e.first_line = 0;
    int x0 = area.left;
    if (!multi) {
        const int full = TextWidthOn(dc, text.data(), text.size());
        const int caret_x = TextWidthOn(dc, text.data(), caret);
        if (full <= width) {
            e.scroll_x = 0;
            if (style & ES_CENTER)
                x0 += (width - full) / 2;
            else if (style & ES_RIGHT)
                x0 += width - full;
        } else {
            if (caret_x - e.scroll_x < 0)
                e.scroll_x = caret_x;
            else if (caret_x - e.scroll_x > width - 1)
                e.scroll_x = caret_x - width + 1;
        }
        x0 -= e.scroll_x;
    }
    const int y0 = multi ? area.top : area.top + std::max(0, ((int)(area.bottom - area.top) - line_h) / 2);

    for (size_t i = e.first_line; i < lines.size() && i < e.first_line + rows + 1; ++i) {
        const ShownLine &l = lines[i];
        const int y = y0 + (int)(i - e.first_line) * line_h;
        // Three runs: before, inside and after the selection.
        const size_t cuts[] = {l.start, std::clamp(sel.start, l.start, l.start + l.len),
                               std::clamp(sel.end, l.start, l.start + l.len), l.start + l.len};
        for (int k = 0; k < 3; ++k) {
            if (cuts[k + 1] <= cuts[k])
                continue;
            const int x = x0 + TextWidthOn(dc, text.data() + l.start, cuts[k] - l.start);
            const int w = TextWidthOn(dc, text.data() + cuts[k], cuts[k + 1] - cuts[k]);
            RECT r = {x, y, x + w, y + line_h};
            if (k == 1) {
                FillSolid(dc, r, GetSysColor(COLOR_HIGHLIGHT));
                SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
            } else {
                SetTextColor(dc, ink);
            }
            DrawLabel(dc, text.substr(cuts[k], cuts[k + 1] - cuts[k]), &r, DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
        }
    }
    if (GetFocus() == hwnd && enabled && caret_line >= e.first_line && caret_line < e.first_line + rows) {
        const ShownLine &l = lines[caret_line];
        const int x = x0 + TextWidthOn(dc, text.data() + l.start, caret - l.start);
        const int y = y0 + (int)(caret_line - e.first_line) * line_h;
        FillSolid(dc, RECT{x, y, x + std::max(1, p.px(1)), y + line_h}, ink);
    }
}

LRESULT EditMessage(HWND hwnd, EditState *e, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace

LRESULT CALLBACK EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto e = EnsureState<EditState>(hwnd);
    if (!e)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    LRESULT result = 0;
    if (HandlePainting(hwnd, *e, msg, wParam, lParam, PaintEdit, &result))
        return result;
    const size_t anchor = e->anchor, caret = e->caret;
    const DWORD style = StyleOf(hwnd);
    result = EditMessage(hwnd, e.get(), msg, wParam, lParam);
    const bool looks_changed = anchor != e->anchor || caret != e->caret || style != StyleOf(hwnd);
    if (looks_changed || msg == WM_SETTEXT || msg == WM_CHAR || msg == WM_SETFOCUS || msg == WM_KILLFOCUS ||
        msg == EM_SETPASSWORDCHAR)
        RedrawNow(hwnd);
    return result;
}

namespace {

LRESULT EditMessage(HWND hwnd, EditState *e, UINT msg, WPARAM wParam, LPARAM lParam)
{
    const DWORD style = StyleOf(hwnd);
    switch (msg) {
    case WM_CREATE:
        if (style & ES_PASSWORD)
            e->password_char = u'*';
        return 0;
    case WM_GETDLGCODE: {
        UINT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        if ((style & ES_MULTILINE) && (style & ES_WANTRETURN))
            code |= DLGC_WANTALLKEYS;
        return code;
    }
    case WM_SETTEXT: {
        LRESULT r = DefWindowProcW(hwnd, msg, wParam, lParam);
        e->anchor = e->caret = 0;
        e->modified = false;
        if (!(style & ES_MULTILINE))
            Changed(hwnd);
        return r;
    }
    case WM_CHAR:
        Type(hwnd, *e, (WCHAR)wParam);
        return 0;
    case WM_KEYDOWN: {
        const size_t len = TextOf(hwnd).size();
        Selection s = SelectionOf(*e, len);
        switch (wParam) {
        case VK_LEFT:
            e->anchor = e->caret = s.start == s.end ? (s.start ? s.start - 1 : 0) : s.start;
            return 0;
        case VK_RIGHT:
            e->anchor = e->caret = s.start == s.end ? std::min(s.end + 1, len) : s.end;
            return 0;
        case VK_HOME:
            e->anchor = e->caret = 0;
            return 0;
        case VK_END:
            e->anchor = e->caret = len;
            return 0;
        case VK_DELETE:
            if (!(style & ES_READONLY))
                Delete(hwnd, *e, false);
            return 0;
        default:
            return 0;
        }
    }
    case WM_LBUTTONDOWN:
        if (style & WS_DISABLED)
            return 0;
        SetFocus(hwnd);
        e->anchor = e->caret = TextOf(hwnd).size();
        return 0;
    case WM_SETFOCUS:
        NotifyParent(hwnd, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        NotifyParent(hwnd, EN_KILLFOCUS);
        return 0;
    case WM_CLEAR:
    case WM_CUT:
        if (!(style & ES_READONLY)) {
            Selection s = SelectionOf(*e, TextOf(hwnd).size());
            if (s.start != s.end)
                Delete(hwnd, *e, false);
        }
        return 0;
    case EM_GETSEL: {
        Selection s = SelectionOf(*e, TextOf(hwnd).size());
        if (wParam)
            *(DWORD *)wParam = (DWORD)s.start;
        if (lParam)
            *(DWORD *)lParam = (DWORD)s.end;
        if (s.start > 0xFFFF || s.end > 0xFFFF)
            return -1;
        return MAKELRESULT(s.start, s.end);
    }
    case EM_SETSEL: {
        const size_t len = TextOf(hwnd).size();
        if ((LONG_PTR)wParam == -1) {
            // Deselects, keeping the caret.
            e->anchor = e->caret = std::min(e->caret, len);
            return 0;
        }
        e->anchor = Position(wParam, len);
        e->caret = Position((WPARAM)lParam, len);
        return 0;
    }
    case EM_REPLACESEL: {
        LPCWSTR text = (LPCWSTR)lParam;
        ReplaceSelection(hwnd, *e, text ? std::u16string(text, wcslen(text)) : std::u16string(), true);
        return 0;
    }
    case EM_LIMITTEXT:
        e->limit = wParam ? (size_t)wParam : kLargestLimit;
        return 0;
    case EM_GETLIMITTEXT:
        return (LRESULT)e->limit;
    case EM_GETMODIFY:
        return e->modified ? TRUE : FALSE;
    case EM_SETMODIFY:
        e->modified = wParam != 0;
        return 0;
    case EM_SETREADONLY:
        SetWindowLongW(hwnd, GWL_STYLE, (LONG)(wParam ? (style | ES_READONLY) : (style & ~ES_READONLY)));
        return TRUE;
    case EM_SETPASSWORDCHAR:
        e->password_char = (WCHAR)wParam;
        return 0;
    case EM_GETPASSWORDCHAR:
        return e->password_char;
    case EM_GETLINECOUNT:
        return (style & ES_MULTILINE) ? (LRESULT)LineStarts(TextOf(hwnd)).size() : 1;
    case EM_LINEINDEX: {
        if (!(style & ES_MULTILINE))
            return 0;
        const std::u16string text = TextOf(hwnd);
        std::vector<size_t> starts = LineStarts(text);
        long long line = (long long)(LONG_PTR)wParam;
        if (line < 0) {
            size_t caret = std::min(e->caret, text.size());
            line = std::upper_bound(starts.begin(), starts.end(), caret) - starts.begin() - 1;
        }
        return (size_t)line < starts.size() ? (LRESULT)starts[(size_t)line] : -1;
    }
    case EM_LINELENGTH: {
        const std::u16string text = TextOf(hwnd);
        if (!(style & ES_MULTILINE))
            return (LRESULT)text.size();
        size_t at = std::min((size_t)(LONG_PTR)wParam, text.size());
        std::vector<size_t> starts = LineStarts(text);
        size_t line = std::upper_bound(starts.begin(), starts.end(), at) - starts.begin() - 1;
        return (LRESULT)LineLength(text, starts[line]);
    }
    case EM_LINEFROMCHAR: {
        if (!(style & ES_MULTILINE))
            return 0;
        const std::u16string text = TextOf(hwnd);
        size_t at = (LONG_PTR)wParam < 0 ? e->caret : (size_t)wParam;
        std::vector<size_t> starts = LineStarts(text);
        return std::upper_bound(starts.begin(), starts.end(), std::min(at, text.size())) - starts.begin() - 1;
    }
    case EM_GETLINE: {
        // wParam: the line; lParam: a buffer whose first WORD is its size.
        LPWSTR buf = (LPWSTR)lParam;
        if (!buf)
            return 0;
        const WORD room = *(const WORD *)buf;
        const std::u16string text = TextOf(hwnd);
        std::vector<size_t> starts = LineStarts(text);
        size_t line = (style & ES_MULTILINE) ? (size_t)wParam : 0;
        if (line >= starts.size())
            return 0;
        size_t n = std::min<size_t>(LineLength(text, starts[line]), room);
        memcpy(buf, text.data() + starts[line], n * sizeof(WCHAR));
        return (LRESULT)n;
    }
    case EM_CANUNDO:
    case EM_UNDO:
    case EM_GETFIRSTVISIBLELINE:
        return 0;
    case EM_EMPTYUNDOBUFFER:
    case EM_SCROLLCARET:
        return 0;
    case CEM_UPCASEALLWORDS:
        if (!e->capedit)
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        e->upcase_all_words = wParam != 0;
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

}  // namespace

LRESULT CALLBACK CapEditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto e = EnsureState<EditState>(hwnd);
    if (!e)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    e->capedit = true;
    if (msg == WM_CHAR && iswctype((WCHAR)wParam, _LOWER)) {
        const std::u16string text = TextOf(hwnd);
        Selection s = SelectionOf(*e, text.size());
        bool word_start = s.start == 0 || (e->upcase_all_words && iswspace(text[s.start - 1]));
        if (word_start)
            wParam = towupper((WCHAR)wParam);
    }
    return EditProc(hwnd, msg, wParam, lParam);
}

}  // namespace wince
