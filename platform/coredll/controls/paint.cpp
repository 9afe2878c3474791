// The painting the standard controls share (controls/paint.h).

#include "controls/paint.h"

#include <algorithm>

namespace wince {

// A true return ends the caller's dispatch with *result as the answer. WM_ENABLE is the exception
// among the handled messages: it only marks the control for repainting, leaves *result untouched
// and returns false, so the message carries on to the control's own handler.
bool HandlePaintMessage(HWND hwnd, PaintedState &s, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT *result)
{
    switch (msg) {
    case WM_SETFONT:
        // Only the handle is kept; nothing here copies or deletes the font, so it has to outlive
        // its use by the control.
        s.font = (HFONT)wParam;
        if (LOWORD(lParam))
            RedrawNow(hwnd);
        *result = 0;
        return true;
    case WM_GETFONT:
        *result = (LRESULT)s.font;
        return true;
    case WM_ERASEBKGND:
        *result = 1;  // WM_PAINT fills the whole control
        return true;
    case WM_ENABLE:
        RedrawNow(hwnd);
        return false;  // the control may have more to do
    default:
        return false;
    }
}

ControlPaint::ControlPaint(HWND hwnd, const PaintedState &s, WPARAM wParam) : hwnd_(hwnd)
{
    // A wParam that is not a live GDI object falls through to BeginPaint. began_ records which way
    // was taken, so that the destructor calls EndPaint only for a DC that BeginPaint gave.
    if (wParam && GetObjectType((HGDIOBJ)wParam) != 0) {
        dc_ = (HDC)wParam;
    } else {
        dc_ = BeginPaint(hwnd, &ps_);
        began_ = dc_ != nullptr;
    }
    GetClientRect(hwnd, &client_);
    if (!dc_)
        return;
    // Saved before the font is selected, so RestoreDC also puts back the font and colours of a DC
    // the caller passed in.
    saved_ = SaveDC(dc_);
    if (s.font)
        SelectObject(dc_, s.font);
    else
        SelectObject(dc_, GetStockObject(SYSTEM_FONT));
    dpi_ = GetDeviceCaps(dc_, LOGPIXELSY);
    if (dpi_ <= 0)
        dpi_ = 96;
}

ControlPaint::~ControlPaint()
{
    if (!dc_)
        return;
    // The state is restored first, because EndPaint gives up the DC.
    if (saved_)
        RestoreDC(dc_, saved_);
    if (began_)
        EndPaint(hwnd_, &ps_);
}

namespace {

bool WindowKind(UINT ctlcolor) { return ctlcolor == WM_CTLCOLOREDIT || ctlcolor == WM_CTLCOLORLISTBOX; }

bool IsBrush(HBRUSH h) { return h && GetObjectType((HGDIOBJ)h) == OBJ_BRUSH; }

}  // namespace

HBRUSH ControlColors(HWND hwnd, HDC hdc, UINT ctlcolor)
{
    const bool window = WindowKind(ctlcolor);
    // The defaults are set before the parent is asked, so any colours it sets on the DC replace
    // them.
    SetTextColor(hdc, GetSysColor(window ? COLOR_WINDOWTEXT : COLOR_STATICTEXT));
    SetBkColor(hdc, GetSysColor(window ? COLOR_WINDOW : COLOR_STATIC));
    SetBkMode(hdc, OPAQUE);
    HWND parent = GetParent(hwnd);
    if (parent) {
        HBRUSH b = (HBRUSH)SendMessageW(parent, ctlcolor, (WPARAM)hdc, (LPARAM)hwnd);
        if (IsBrush(b))
            return b;
    }
    return GetSysColorBrush(window ? COLOR_WINDOW : COLOR_STATIC);
}

// Call this after ControlColors, which sets the text colour and would otherwise overwrite the
// gray.
void GrayWhenDisabled(HWND hwnd, HDC hdc)
{
    if (!IsWindowEnabled(hwnd))
        SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
}

void FillSolid(HDC hdc, const RECT &r, COLORREF c)
{
    HBRUSH b = CreateSolidBrush(c);
    if (!b)
        return;
    FillRect(hdc, &r, b);
    DeleteObject(b);
}

void Frame(HDC hdc, const RECT &r, COLORREF c, int thick)
{
    if (r.right - r.left <= 0 || r.bottom - r.top <= 0 || thick <= 0)
        return;
    HBRUSH b = CreateSolidBrush(c);
    if (!b)
        return;
    // Capped at half the shorter side, rounded up, so a thick frame fills a small rectangle and
    // stays inside it: 5 by 20 with thick 4 gives 3.
    const int t = std::min(thick, std::min((int)(r.right - r.left + 1) / 2, (int)(r.bottom - r.top + 1) / 2));
    const RECT sides[] = {
        {r.left, r.top, r.right, r.top + t},
        {r.left, r.bottom - t, r.right, r.bottom},
        {r.left, r.top + t, r.left + t, r.bottom - t},
        {r.right - t, r.top + t, r.right, r.bottom - t},
    };
    for (const RECT &s : sides)
        FillRect(hdc, &s, b);
    DeleteObject(b);
}

void DrawArrow(HDC hdc, const RECT &r, Arrow dir, COLORREF c)
{
    const int w = r.right - r.left, h = r.bottom - r.top;
    const int half = std::max(1, std::min(w, h) / 4);  // the triangle's half base
    const int cx = r.left + w / 2, cy = r.top + h / 2;
    // One row (or column) a step, each one pixel shorter on both sides.
    HBRUSH b = CreateSolidBrush(c);
    if (!b)
        return;
    // In a 16 by 16 rectangle half is 4: the first line is 9 pixels long, the fifth and last is
    // the 1-pixel tip. Up and Left step backwards from the base, so their tip points the other
    // way.
    for (int i = 0; i <= half; ++i) {
        RECT line;
        const int from = -half + i, to = half - i + 1;
        switch (dir) {
        case Arrow::Down: line = RECT{cx + from, cy - half / 2 + i, cx + to, cy - half / 2 + i + 1}; break;
        case Arrow::Up: line = RECT{cx + from, cy + half / 2 - i, cx + to, cy + half / 2 - i + 1}; break;
        case Arrow::Right: line = RECT{cx - half / 2 + i, cy + from, cx - half / 2 + i + 1, cy + to}; break;
        case Arrow::Left: line = RECT{cx + half / 2 - i, cy + from, cx + half / 2 - i + 1, cy + to}; break;
        }
        FillRect(hdc, &line, b);
    }
    DeleteObject(b);
}

int DrawLabel(HDC hdc, const std::u16string &text, RECT *r, UINT format)
{
    // Empty text returns before DrawTextW, so *r stays as it was even when the format asks for
    // measuring.
    if (text.empty())
        return 0;
    return DrawTextW(hdc, text.data(), (int)text.size(), r, format);
}

int TextWidthOn(HDC hdc, const char16_t *s, size_t n)
{
    if (n == 0)
        return 0;
    SIZE size = {0, 0};
    GetTextExtentPoint32W(hdc, s, (int)n, &size);
    return size.cx;
}

int LineHeightOn(HDC hdc)
{
    TEXTMETRICW tm = {};
    // The fallback keeps the height positive; list code divides by an item height taken from it.
    if (!GetTextMetricsW(hdc, &tm) || tm.tmHeight <= 0)
        return 13;
    return tm.tmHeight;
}

int FontLineHeight(HFONT font)
{
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc)
        return 13;
    HGDIOBJ old = SelectObject(dc, font ? (HGDIOBJ)font : GetStockObject(SYSTEM_FONT));
    const int h = LineHeightOn(dc);
    // The old font goes back before the DC is deleted, so the caller's font is no longer selected
    // anywhere here.
    SelectObject(dc, old);
    DeleteDC(dc);
    return h;
}

void RedrawNow(HWND hwnd)
{
    // The control repaints through WM_PAINT, when its thread next finds
    // nothing else to do, like any window whose look changed.
    InvalidateRect(hwnd, nullptr, FALSE);
}

ScrollParts ScrollPartsOf(const RECT &r, bool vertical, int min, int max, UINT page, int pos)
{
    ScrollParts p;
    const int len = vertical ? r.bottom - r.top : r.right - r.left;
    const int thick = vertical ? r.right - r.left : r.bottom - r.top;
    // On a short bar the arrows shrink to share its length: 16 thick and 20 long gives two of 10
    // and no track.
    const int arrow = std::max(0, std::min(thick, len / 2));
    auto span = [&](int a, int b) {
        return vertical ? RECT{r.left, r.top + a, r.right, r.top + b} : RECT{r.left + a, r.top, r.left + b, r.bottom};
    };
    p.up = span(0, arrow);
    p.down = span(len - arrow, len);
    p.track = span(arrow, len - arrow);
    const int track = len - 2 * arrow;
    // Widened before subtracting, since max - min + 1 can overflow an int.
    const long long range = (long long)max - min + 1;
    // No thumb when everything fits on one page or there is no track; p.thumb is then left unset,
    // so check has_thumb before reading it.
    if (track <= 0 || range <= 1 || (page > 0 && (long long)page >= range))
        return p;
    // As the control's taps find it: at least half the bar's thickness long.
    const int size = std::min(track, page ? (int)std::max<long long>(thick / 2, track * (long long)page / range)
                                          : thick / 2);
    // The number of positions the thumb can move through. With 0 to 99, page 10, a bar 16 thick
    // and 232 long, the track is 200, the thumb 20 and top 90; pos 45 puts it at 106 to 126, and
    // pos 90 ends it at 216, against the down arrow. pos is not clamped, so it should lie between
    // min and min + top.
    const long long top = range - (page > 0 ? page : 1);
    const int at = top > 0 ? (int)((long long)(track - size) * (pos - min) / top) : 0;
    p.thumb = span(arrow + at, arrow + at + size);
    p.has_thumb = true;
    return p;
}

void DrawScrollBar(HDC hdc, const RECT &r, bool vertical, int min, int max, UINT page, int pos, bool enabled,
                   int px1)
{
    const ScrollParts p = ScrollPartsOf(r, vertical, min, max, page, pos);
    const COLORREF frame = GetSysColor(enabled ? COLOR_WINDOWFRAME : COLOR_BTNSHADOW);
    // The arrows turn gray when the bar is disabled and also when there is nothing to scroll.
    const COLORREF mark = GetSysColor(enabled && p.has_thumb ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
    FillSolid(hdc, p.track, GetSysColor(COLOR_SCROLLBAR));
    for (const RECT *end : {&p.up, &p.down}) {
        FillSolid(hdc, *end, GetSysColor(COLOR_BTNFACE));
        Frame(hdc, *end, frame, px1);
    }
    DrawArrow(hdc, p.up, vertical ? Arrow::Up : Arrow::Left, mark);
    DrawArrow(hdc, p.down, vertical ? Arrow::Down : Arrow::Right, mark);
    // A disabled bar shows an empty track even if the values would give it a thumb.
    if (p.has_thumb && enabled) {
        FillSolid(hdc, p.thumb, GetSysColor(COLOR_BTNFACE));
        Frame(hdc, p.thumb, frame, px1);
    }
}

}  // namespace wince
