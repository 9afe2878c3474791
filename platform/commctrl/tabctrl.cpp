// The tab control ("SysTabControl32"): a row of tabs, one selected.
//
// The tabs take a strip of the control's height (the text's line height
// plus padding, at most the control's height) along its top, or along its
// bottom with TCS_BOTTOM (read at every use, since a style set with
// SetWindowLongW sends no notification); the rest is the display area that
// TCM_ADJUSTRECT gives. Each tab is as wide as its text plus padding; when
// they do not all fit, they share the width equally.
//
// A tap on a tab other than the selected one sends TCN_SELCHANGING (a
// nonzero answer keeps the selection), then selects it and sends
// TCN_SELCHANGE; the left and right arrows do the same for the neighbours.
// TCM_SETCURSEL selects without notifications.
//
// The device's look: the strip in COLOR_BTNFACE with a line along the side
// facing the display area, every tab framed on its other three sides, the
// selected one in COLOR_WINDOW and open towards the display area, its text
// in COLOR_WINDOWTEXT (the others in COLOR_BTNTEXT), centred, with an
// ellipsis when it does not fit. Lengths at 96 dpi, scaled.

#include <algorithm>
#include <vector>

#include "commctrl_internal.h"

namespace commctrl {
namespace {

constexpr int kPad = 6;      // each side of a tab's text
constexpr int kMinTab = 24;  // a tab's least width
constexpr int kStripPad = 8;

struct TabItem {
    std::u16string text;
    LPARAM param = 0;
};

struct TabState {
    std::vector<TabItem> items;
    int cur = -1;
    HFONT font = nullptr;
};

ControlStates<TabState> &States() { return ModuleObject<ControlStates<TabState>>(); }

TabState *StateOf(HWND hwnd) { return States().Of(hwnd); }

bool Bottom(HWND hwnd) { return (GetWindowLongW(hwnd, GWL_STYLE) & TCS_BOTTOM) != 0; }

// Measures with the control's font on a screen DC.
class Measure {
public:
    Measure(HWND hwnd, const TabState &s) : hwnd_(hwnd)
    {
        dc_ = GetDC(hwnd);
        if (dc_)
            old_ = SelectObject(dc_, s.font ? (HGDIOBJ)s.font : GetStockObject(SYSTEM_FONT));
        dpi_ = ScreenDpi();
    }
    ~Measure()
    {
        if (!dc_)
            return;
        if (old_)
            SelectObject(dc_, old_);
        ReleaseDC(hwnd_, dc_);
    }
    int Width(const std::u16string &t) const
    {
        SIZE sz = {0, 0};
        if (dc_ && !t.empty())
            GetTextExtentPoint32W(dc_, (LPCWSTR)t.c_str(), (int)t.size(), &sz);
        return sz.cx;
    }
    int LineHeight() const
    {
        SIZE sz = {0, 0};
        if (dc_)
            GetTextExtentPoint32W(dc_, TEXT("Ag"), 2, &sz);
        return sz.cy > 0 ? sz.cy : Scale(13, dpi_);
    }
    int dpi() const { return dpi_; }

private:
    HWND hwnd_;
    HDC dc_ = nullptr;
    HGDIOBJ old_ = nullptr;
    int dpi_ = 96;
};

int StripHeight(HWND hwnd, const TabState &s, const Measure &m)
{
    RECT c;
    GetClientRect(hwnd, &c);
    return std::min<int>(c.bottom, m.LineHeight() + Scale(kStripPad, m.dpi()));
}

RECT StripRect(HWND hwnd, const TabState &s, const Measure &m)
{
    RECT c;
    GetClientRect(hwnd, &c);
    const int h = StripHeight(hwnd, s, m);
    if (Bottom(hwnd))
        return RECT{0, c.bottom - h, c.right, c.bottom};
    return RECT{0, 0, c.right, h};
}

std::vector<RECT> TabRects(HWND hwnd, const TabState &s)
{
    Measure m(hwnd, s);
    RECT strip = StripRect(hwnd, s, m);
    std::vector<int> widths;
    int total = 0;
    for (const TabItem &it : s.items) {
        int w = std::max(m.Width(it.text) + 2 * Scale(kPad, m.dpi()), Scale(kMinTab, m.dpi()));
        widths.push_back(w);
        total += w;
    }
    const int avail = strip.right - strip.left;
    if (total > avail && !s.items.empty()) {
        int each = avail / (int)s.items.size();
        for (int &w : widths)
            w = each;
    }
    std::vector<RECT> out;
    int x = strip.left;
    for (int w : widths) {
        out.push_back(RECT{x, strip.top, x + w, strip.bottom});
        x += w;
    }
    return out;
}

int HitTest(HWND hwnd, const TabState &s, POINT pt)
{
    std::vector<RECT> rects = TabRects(hwnd, s);
    for (size_t i = 0; i < rects.size(); ++i)
        if (PtInRect(&rects[i], pt))
            return (int)i;
    return -1;
}

void Repaint(HWND hwnd) { InvalidateRect(hwnd, nullptr, TRUE); }

// A user's choice: TCN_SELCHANGING may refuse it.
void Choose(HWND hwnd, TabState *s, int index)
{
    if (index < 0 || index >= (int)s->items.size() || index == s->cur)
        return;
    NMHDR n = {};
    if (NotifyParent(hwnd, TCN_SELCHANGING, &n))
        return;
    s = StateOf(hwnd);  // the parent may have taken the control away
    if (!s || index >= (int)s->items.size())
        return;
    s->cur = index;
    Repaint(hwnd);
    NMHDR c = {};
    NotifyParent(hwnd, TCN_SELCHANGE, &c);
}

void Paint(HWND hwnd, TabState *s, HDC given)
{
    PAINTSTRUCT ps = {};
    HDC dc = given ? given : BeginPaint(hwnd, &ps);
    if (!dc)
        return;
    const int saved = SaveDC(dc);
    SelectObject(dc, s->font ? (HGDIOBJ)s->font : GetStockObject(SYSTEM_FONT));
    int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    if (dpi <= 0)
        dpi = 96;
    const int line = std::max(1, Scale(1, dpi));
    RECT c;
    GetClientRect(hwnd, &c);
    FillColor(dc, c, GetSysColor(COLOR_BTNFACE));
    const bool bottom = Bottom(hwnd);
    std::vector<RECT> rects = TabRects(hwnd, *s);
    const COLORREF frame = GetSysColor(COLOR_WINDOWFRAME);
    // The line between the display area and the strip.
    RECT strip = rects.empty() ? c : RECT{c.left, rects[0].top, c.right, rects[0].bottom};
    RECT edge = bottom ? RECT{c.left, strip.top, c.right, strip.top + line}
                       : RECT{c.left, strip.bottom - line, c.right, strip.bottom};
    FillColor(dc, edge, frame);
    SetBkMode(dc, TRANSPARENT);
    for (size_t i = 0; i < rects.size(); ++i) {
        RECT r = rects[i];
        const bool sel = (int)i == s->cur;
        RECT body = r;
        if (bottom)
            body.bottom -= Scale(sel ? 0 : 2, dpi);
        else
            body.top += Scale(sel ? 0 : 2, dpi);
        if (sel)
            FillColor(dc, body, GetSysColor(COLOR_WINDOW));
        // Three sides: the side towards the display area stays open on the
        // selected tab.
        RECT left = {body.left, body.top, body.left + line, body.bottom};
        RECT right = {body.right - line, body.top, body.right, body.bottom};
        RECT outer = bottom ? RECT{body.left, body.bottom - line, body.right, body.bottom}
                          : RECT{body.left, body.top, body.right, body.top + line};
        FillColor(dc, left, frame);
        FillColor(dc, right, frame);
        FillColor(dc, outer, frame);
        if (sel) {
            RECT open = bottom ? RECT{body.left + line, body.top, body.right - line, body.top + line}
                               : RECT{body.left + line, body.bottom - line, body.right - line, body.bottom};
            FillColor(dc, open, GetSysColor(COLOR_WINDOW));
        }
        SetTextColor(dc, GetSysColor(sel ? COLOR_WINDOWTEXT : COLOR_BTNTEXT));
        RECT text = body;
        InflateRect(&text, -Scale(kPad / 2, dpi), 0);
        const std::u16string &t = s->items[i].text;
        DrawTextW(dc, (LPCWSTR)t.c_str(), (int)t.size(), &text,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    }
    RestoreDC(dc, saved);
    if (!given)
        EndPaint(hwnd, &ps);
}

}  // namespace

LRESULT CALLBACK TabWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (States().Lifecycle(hwnd, msg, wParam, lParam, &result))
        return result;
    TabState *s = StateOf(hwnd);
    if (!s)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
    case TCM_INSERTITEMW: {
        const TCITEMW *it = (const TCITEMW *)lParam;
        if (!it)
            return -1;
        TabItem item;
        if ((it->mask & TCIF_TEXT) && it->pszText)
            item.text = (const char16_t *)it->pszText;
        if (it->mask & TCIF_PARAM)
            item.param = it->lParam;
        int at = std::min<int>(std::max<int>((int)wParam, 0), (int)s->items.size());
        s->items.insert(s->items.begin() + at, item);
        if (s->cur < 0)
            s->cur = 0;
        else if (at <= s->cur && s->items.size() > 1)
            ++s->cur;
        Repaint(hwnd);
        return at;
    }
    case TCM_GETITEMW:
    case TCM_SETITEMW: {
        TCITEMW *it = (TCITEMW *)lParam;
        int i = (int)wParam;
        if (!it || i < 0 || i >= (int)s->items.size())
            return FALSE;
        if (msg == TCM_GETITEMW) {
            if (it->mask & TCIF_TEXT)
                CopyText(s->items[i].text, it->pszText, it->cchTextMax);
            if (it->mask & TCIF_PARAM)
                it->lParam = s->items[i].param;
        } else {
            if ((it->mask & TCIF_TEXT) && it->pszText)
                s->items[i].text = (const char16_t *)it->pszText;
            if (it->mask & TCIF_PARAM)
                s->items[i].param = it->lParam;
            Repaint(hwnd);
        }
        return TRUE;
    }
    case TCM_DELETEITEM: {
        int i = (int)wParam;
        if (i < 0 || i >= (int)s->items.size())
            return FALSE;
        s->items.erase(s->items.begin() + i);
        if (s->cur == i)
            s->cur = -1;
        else if (s->cur > i)
            --s->cur;
        Repaint(hwnd);
        return TRUE;
    }
    case TCM_DELETEALLITEMS:
        s->items.clear();
        s->cur = -1;
        Repaint(hwnd);
        return TRUE;
    case TCM_GETITEMCOUNT:
        return (LRESULT)s->items.size();
    case TCM_GETCURSEL:
    case TCM_GETCURFOCUS:
        return s->cur;
    case TCM_SETCURSEL:
    case TCM_SETCURFOCUS: {
        int i = (int)wParam;
        if (i < 0 || i >= (int)s->items.size())
            return -1;
        int old = s->cur;
        s->cur = i;
        if (old != i)
            Repaint(hwnd);
        return msg == TCM_SETCURSEL ? old : 0;
    }
    case TCM_GETITEMRECT: {
        RECT *r = (RECT *)lParam;
        std::vector<RECT> rects = TabRects(hwnd, *s);
        int i = (int)wParam;
        if (!r || i < 0 || i >= (int)rects.size())
            return FALSE;
        *r = rects[i];
        return TRUE;
    }
    case TCM_HITTEST: {
        TCHITTESTINFO *h = (TCHITTESTINFO *)lParam;
        if (!h)
            return -1;
        int i = HitTest(hwnd, *s, h->pt);
        h->flags = i < 0 ? TCHT_NOWHERE : TCHT_ONITEMLABEL;
        return i;
    }
    case TCM_ADJUSTRECT: {
        RECT *r = (RECT *)lParam;
        if (!r)
            return 0;
        Measure m(hwnd, *s);
        const int h = m.LineHeight() + Scale(kStripPad, m.dpi());
        const bool bottom = Bottom(hwnd);
        if (wParam) {  // display area to window
            if (bottom)
                r->bottom += h;
            else
                r->top -= h;
        } else {
            if (bottom)
                r->bottom -= h;
            else
                r->top += h;
            if (r->bottom < r->top)
                r->bottom = r->top;
        }
        return 0;
    }
    case WM_LBUTTONDOWN: {
        POINT pt = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
        Choose(hwnd, s, HitTest(hwnd, *s, pt));
        return 0;
    }
    case WM_KEYDOWN:
        if (wParam == VK_LEFT)
            Choose(hwnd, s, s->cur - 1);
        else if (wParam == VK_RIGHT)
            Choose(hwnd, s, s->cur + 1);
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS;
    case WM_SIZE:
        Repaint(hwnd);
        return 0;
    case WM_SETFONT:
        s->font = (HFONT)wParam;
        if (LOWORD(lParam))
            Repaint(hwnd);
        return 0;
    case WM_GETFONT:
        return (LRESULT)s->font;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT: {
        HDC given = wParam && GetObjectType((HGDIOBJ)wParam) ? (HDC)wParam : nullptr;
        Paint(hwnd, s, given);
        return 0;
    }
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

}  // namespace commctrl
