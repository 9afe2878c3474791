/*
 * Registers a family of window classes that share one window procedure and draws each according to
 * its class name. HostProc handles the messages, and Paint looks up the window's Kind and picks
 * the painter. The content shown is mostly the window's own text, read again at each paint, so
 * changing that text is enough to change the display. The one state kept outside the windows is
 * the set of pressed buttons, guarded by a mutex. RegisterHostClasses has to run before a dialog
 * template that names these classes is made.
 */
#include "hostclasses.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>

namespace phoneapp {
namespace {

// How often the status icons look at the battery and the clock again.
constexpr UINT kStatusLookMs = 5000;
constexpr UINT_PTR kStatusTimer = 1;
constexpr UINT kPrintClient = 0x0318;  // WM_PRINTCLIENT

// What a window draws and how it reacts. Several class names may share one kind, and a new kind
// needs its own case in Paint.
enum class Kind {
    Button, Accumulator, Branding, InvalidPhone, StatusIcons, CallState, ElapsedTime, CallerId, Picture,
    CallerList, AlertContact, Text, SolidLine, SmartDial, Helper, Html,
};

struct ClassRow {
    const char16_t *name;
    Kind kind;
};

// Both RegisterHostClasses and KindOf walk this table, so a row added here is registered and
// recognised at once.
const ClassRow kClasses[] = {
    {u"MS_PHONE_BUTTON", Kind::Button},
    {u"MS_PHONE_ACCUMULATOR", Kind::Accumulator},
    {u"MS_PHONE_BRANDING", Kind::Branding},
    {u"MS_PHONE_INVALIDPHONE", Kind::InvalidPhone},
    {u"MS_PHONE_STATUSICONS", Kind::StatusIcons},
    {u"CUST_PHONE_STATUSICONS", Kind::StatusIcons},
    {u"MS_PHONE_CALLSTATE", Kind::CallState},
    {u"MS_PHONE_ELAPSEDTIME", Kind::ElapsedTime},
    {u"MS_PHONE_CALLERIDINFO", Kind::CallerId},
    {u"MS_PHONE_CONTACTPICTURE", Kind::Picture},
    {u"MS_PHONE_CALLERLIST", Kind::CallerList},
    {u"MS_PHONE_CALERTCONTACT", Kind::AlertContact},
    {u"MS_PHONE_TEXT", Kind::Text},
    {u"MS_PHONE_SOLIDLINE", Kind::SolidLine},
    {u"MS_PHONE_SMARTDIAL", Kind::SmartDial},
    {u"MS_PHONE_LAYOUTHELPER", Kind::Helper},
    {u"VELMOR_SMARTDIAL_PLACEHOLDER", Kind::Helper},
    {u"VELMOR_HTML_CONTAINER", Kind::Html},
};

// The look: dark text on white, buttons light grey with a darker frame,
// the accent of the Talk and End buttons.
const COLORREF kInk = RGB(0x10, 0x10, 0x10);
const COLORREF kPaper = RGB(0xFF, 0xFF, 0xFF);
const COLORREF kKey = RGB(0xE4, 0xE7, 0xEC);
const COLORREF kKeyDown = RGB(0x9C, 0xA8, 0xB8);
const COLORREF kFrame = RGB(0x70, 0x78, 0x84);
const COLORREF kTalk = RGB(0x2E, 0x8B, 0x3E);
const COLORREF kEnd = RGB(0xC0, 0x30, 0x30);
const COLORREF kSoft = RGB(0x50, 0x58, 0x64);
const COLORREF kWarn = RGB(0xB0, 0x20, 0x20);

// A text size at 96 dpi in the screen's pixels (twice as many at 192 dpi),
// as the shell's bars scale theirs.
int ScreenPx(int px) { return px * std::max(26, GetSystemMetrics(SM_CYMENU)) / 26; }

// The name comparison is exact, case included. A class that is not in the table is treated as
// plain text.
Kind KindOf(HWND hwnd)
{
    WCHAR cls[64];
    int n = GetClassNameW(hwnd, cls, 64);
    std::u16string name(cls, cls + std::max(n, 0));
    for (const ClassRow &r : kClasses)
        if (name == r.name)
            return r.kind;
    return Kind::Text;
}

std::u16string TextOf(HWND hwnd)
{
    WCHAR buf[512];
    int n = GetWindowTextW(hwnd, buf, 512);
    return std::u16string(buf, buf + std::max(n, 0));
}

// The negative height asks for the size of the characters themselves, without the internal
// leading. Heights below 6 are raised to 6, so a very low control still gets a real font. The
// caller owns the font and deletes it.
HFONT MakeFont(int height_px, bool bold)
{
    LOGFONTW lf = {};
    lf.lfHeight = -std::max(6, height_px);
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    lf.lfQuality = ANTIALIASED_QUALITY;
    const char16_t face[] = u"Tahoma";
    // The copied size includes the terminating zero.
    memcpy(lf.lfFaceName, face, sizeof face);
    return CreateFontIndirectW(&lf);
}

// The width of `text` in a font of `px` pixels.
int TextWidth(HDC dc, const std::u16string &text, int px, bool bold)
{
    HFONT font = MakeFont(px, bold);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size = {0, 0};
    GetTextExtentPoint32W(dc, (LPCWSTR)text.c_str(), (int)text.size(), &size);
    // The old font goes back in first, because GDI objects must not be deleted while a device
    // context holds them.
    SelectObject(dc, old);
    DeleteObject(font);
    return size.cx;
}

// Draws `text` in `rc` with a font of `px` pixels, made smaller until it
// fits the width (down to 6 pixels); `format` as DrawTextW's.
void Text(HDC dc, const std::u16string &text, RECT rc, int px, bool bold, COLORREF color, UINT format)
{
    if (text.empty())
        return;
    HFONT font = nullptr;
    for (;;) {
        font = MakeFont(px, bold);
        HGDIOBJ old = SelectObject(dc, font);
        SIZE size = {0, 0};
        GetTextExtentPoint32W(dc, (LPCWSTR)text.c_str(), (int)text.size(), &size);
        SelectObject(dc, old);
        // Word-broken text is accepted at its first size, since wrapping takes care of the width.
        // Otherwise each round takes a tenth off, rounded down: 20, 18, 16, 14, 12, 10 and so on
        // to 6, where the loop ends even if the text is still too wide.
        if (size.cx <= rc.right - rc.left || px <= 6 || (format & DT_WORDBREAK))
            break;
        DeleteObject(font);
        px = std::max(6, px * 9 / 10);
    }
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, color);
    DrawTextW(dc, (LPCWSTR)text.c_str(), (int)text.size(), &rc, format | DT_NOPREFIX);
    SelectObject(dc, old);
    DeleteObject(font);
}

void Fill(HDC dc, const RECT &rc, COLORREF c)
{
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &rc, b);
    DeleteObject(b);
}

// Draws the border as four filled strips one pixel thick inside the rectangle, as right and bottom
// are exclusive edges.
void Frame(HDC dc, const RECT &rc, COLORREF c)
{
    const RECT sides[] = {{rc.left, rc.top, rc.right, rc.top + 1},
                          {rc.left, rc.bottom - 1, rc.right, rc.bottom},
                          {rc.left, rc.top, rc.left + 1, rc.bottom},
                          {rc.right - 1, rc.top, rc.right, rc.bottom}};
    for (const RECT &r : sides)
        Fill(dc, r, c);
}

// The phone buttons held down now (a tap's press, until its release).
std::mutex g_down_mu;
// Entries leave at the button's release or at its WM_DESTROY.
std::set<HWND> g_down;

bool IsDown(HWND hwnd)
{
    std::lock_guard<std::mutex> lock(g_down_mu);
    return g_down.count(hwnd) != 0;
}

// Reading the former state and changing it happen under one lock, so of two releases just one can
// see the button as down.
void SetDown(HWND hwnd, bool down, bool *was)
{
    std::lock_guard<std::mutex> lock(g_down_mu);
    if (was)
        *was = g_down.count(hwnd) != 0;
    if (down)
        g_down.insert(hwnd);
    else
        g_down.erase(hwnd);
}

// The letters under a key's digit, as phone keys carry them.
const char16_t *KeyLetters(char16_t digit)
{
    switch (digit) {
    case u'2': return u"abc";
    case u'3': return u"def";
    case u'4': return u"ghi";
    case u'5': return u"jkl";
    case u'6': return u"mno";
    case u'7': return u"pqrs";
    case u'8': return u"tuv";
    case u'9': return u"wxyz";
    case u'0': return u"+";
    default: return u"";
    }
}

// The window's own text wins over the label derived from the control id, so a template can rename
// a button.
void PaintButton(HWND hwnd, HDC dc, const RECT &rc, bool down)
{
    const int id = GetDlgCtrlID(hwnd);
    std::u16string text = TextOf(hwnd);
    if (text.empty())
        text = PhoneButtonLabel(id);
    COLORREF face = down ? kKeyDown : kKey, ink = kInk;
    if (id == kIdTalk || id == kIdEnd) {
        face = down ? kKeyDown : (id == kIdTalk ? kTalk : kEnd);
        ink = kPaper;
    }
    if (!IsWindowEnabled(hwnd))
        ink = RGB(0x98, 0x98, 0x98);
    Fill(dc, rc, kPaper);
    RECT body = rc;
    InflateRect(&body, -1, -1);
    Fill(dc, body, face);
    Frame(dc, body, kFrame);
    const int h = rc.bottom - rc.top;
    const char16_t digit = KeyDigit(id);
    const char16_t *letters = digit ? KeyLetters(digit) : u"";
    // The keys 1, * and # carry no letters and take the centred path below, as do keys lower than
    // 24 pixels, where the letters would be too small.
    if (digit && *letters && h >= 24) {
        // The digit and its letters side by side, the pair centred on the
        // key, so that four letters (pqrs, wxyz) keep their size too.
        const int digit_px = h * 6 / 10, letters_px = h * 3 / 10, gap = h / 10;
        const int dw = TextWidth(dc, text, digit_px, true), lw = TextWidth(dc, letters, letters_px, false);
        RECT d = body, l = body;
        // With a body from 1 to 79, a digit 14 wide, a gap of 4 and letters 24 wide, the pair
        // takes 42 and starts at (80 - 42) / 2 = 19; the letters then start at 37. The lower bound
        // keeps a pair that is too wide inside the frame.
        d.left = std::max<LONG>(body.left + 2, (body.left + body.right - (dw + gap + lw)) / 2);
        d.right = std::min<LONG>(body.right, d.left + dw);
        l.left = d.right + gap;
        l.right = body.right - 1;
        Text(dc, text, d, digit_px, true, ink, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        Text(dc, letters, l, letters_px, false, kSoft, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        return;
    }
    // A lone digit gets six tenths of the key's height, a word such as Speaker four tenths, and
    // Text shrinks it further if it is still too wide.
    Text(dc, text, body, digit ? h * 6 / 10 : h * 4 / 10, digit != 0 || id == kIdTalk || id == kIdEnd, ink,
         DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

// The last characters of a long number stay visible: the text is drawn
// right-aligned and clipped at the left.
void PaintAccumulator(HWND hwnd, HDC dc, const RECT &rc)
{
    Fill(dc, rc, kPaper);
    Frame(dc, rc, kFrame);
    const std::u16string text = TextOf(hwnd);
    RECT in = rc;
    InflateRect(&in, -4, -1);
    const int h = rc.bottom - rc.top;
    HFONT font = MakeFont(h * 7 / 10, true);
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, kInk);
    SIZE size = {0, 0};
    GetTextExtentPoint32W(dc, (LPCWSTR)text.c_str(), (int)text.size(), &size);
    IntersectClipRect(dc, in.left, in.top, in.right, in.bottom);
    // The start may lie left of the control: with the inner right edge at 96 and a text 150 wide
    // it is -54, and the clip rectangle hides what sticks out.
    ExtTextOutW(dc, in.right - size.cx, in.top + (in.bottom - in.top - size.cy) / 2, 0, nullptr,
                (LPCWSTR)text.c_str(), (UINT)text.size(), nullptr);
    SelectClipRgn(dc, nullptr);
    SelectObject(dc, old);
    DeleteObject(font);
}

void PaintStatusIcons(HDC dc, const RECT &rc)
{
    Fill(dc, rc, kPaper);
    const int h = rc.bottom - rc.top;
    HBRUSH ink = CreateSolidBrush(kInk);
    // Signal: four rising bars at the left.
    const int bar = std::max(2, h / 5);
    // For a height of 20 the bars are 4 wide and 5, 10, 15 and 20 high, all standing on the bottom
    // edge.
    for (int i = 0; i < 4; i++) {
        const int bh = h * (i + 1) / 4;
        RECT b = {rc.left + i * (bar + 1), rc.bottom - bh, rc.left + i * (bar + 1) + bar, rc.bottom};
        FillRect(dc, &b, ink);
    }
    int x = rc.left + 4 * (bar + 1) + h / 3;
    // Battery: a frame with a nub, filled by the percentage.
    SYSTEM_POWER_STATUS_EX ps = {};
    // TRUE asks for a fresh reading instead of a cached one. An unknown charge is reported as 255,
    // which the upper bound sorts out, so it shows as the crossed frame.
    const bool known = GetSystemPowerStatusEx(&ps, TRUE) && ps.BatteryLifePercent <= 100;
    const int bw = h * 3 / 2, bh = h * 3 / 4;
    RECT body = {x, rc.top + (h - bh) / 2, x + bw, rc.top + (h - bh) / 2 + bh};
    Frame(dc, body, kInk);
    RECT nub = {body.right, body.top + bh / 3, body.right + std::max(2, h / 8), body.bottom - bh / 3};
    FillRect(dc, &nub, ink);
    if (known) {
        RECT level = body;
        InflateRect(&level, -2, -2);
        // At a height of 20 the frame is 30 wide and its inside 26, so a charge of 50 fills 13
        // pixels.
        level.right = level.left + (level.right - level.left) * ps.BatteryLifePercent / 100;
        Fill(dc, level, ps.BatteryLifePercent < 15 ? kWarn : kInk);
    } else {
        // No battery: a cross through the empty frame.
        HPEN pen = CreatePen(PS_SOLID, 1, kInk);
        HGDIOBJ old = SelectObject(dc, pen);
        MoveToEx(dc, body.left + 2, body.top + 2, nullptr);
        LineTo(dc, body.right - 2, body.bottom - 2);
        MoveToEx(dc, body.left + 2, body.bottom - 3, nullptr);
        LineTo(dc, body.right - 2, body.top + 1);
        SelectObject(dc, old);
        DeleteObject(pen);
    }
    DeleteObject(ink);
    x = nub.right + h / 4;
    // The device clock, as the navigation bar shows it.
    SYSTEMTIME st;
    GetLocalTime(&st);
    char buf[16];
    snprintf(buf, sizeof buf, "%u:%02u", (unsigned)st.wHour, (unsigned)st.wMinute);
    std::u16string clock(buf, buf + strlen(buf));
    RECT t = {x, rc.top, rc.right, rc.bottom};
    Text(dc, clock, t, h * 8 / 10, true, kInk, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
}

void PaintLines(HDC dc, const RECT &rc, const std::u16string &text, int line_px, bool framed)
{
    Fill(dc, rc, kPaper);
    if (framed)
        Frame(dc, rc, kFrame);
    int y = rc.top + (framed ? 2 : 0);
    size_t start = 0;
    while (start <= text.size() && y < rc.bottom) {
        size_t end = text.find(u'\n', start);
        if (end == std::u16string::npos)
            end = text.size();
        RECT line = {rc.left + 4, y, rc.right - 4, y + line_px * 13 / 10};
        Text(dc, text.substr(start, end - start), line, line_px, false, kInk, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        y = line.bottom;
        // Skips the line feed. After the last line `end` is the text's length, so `start` passes
        // it and the loop ends.
        start = end + 1;
    }
}

void PaintPicture(HDC dc, const RECT &rc)
{
    Fill(dc, rc, RGB(0xD8, 0xDC, 0xE2));
    Frame(dc, rc, kFrame);
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    HBRUSH b = CreateSolidBrush(RGB(0xA0, 0xA8, 0xB4));
    // Without a pen the ellipses get no outline. It is a stock object, so it is not deleted.
    HPEN none = (HPEN)GetStockObject(NULL_PEN);
    HGDIOBJ ob = SelectObject(dc, b), op = SelectObject(dc, none);
    // A head and shoulders.
    const int r = std::min(w, h) / 4;
    const int cx = rc.left + w / 2, cy = rc.top + h * 2 / 5;
    Ellipse(dc, cx - r, cy - r, cx + r, cy + r);
    // This ellipse reaches a third of the height below the control; just its upper arc shows, as
    // the shoulders.
    Ellipse(dc, rc.left + w / 6, cy + r + h / 20, rc.right - w / 6, rc.bottom + h / 3);
    SelectObject(dc, ob);
    SelectObject(dc, op);
    DeleteObject(b);
}

// One line of text on white, aligned as `align` (DT_LEFT, DT_RIGHT) says.
void Line(HDC dc, const RECT &rc, const std::u16string &text, int px, bool bold, COLORREF color, UINT align)
{
    Fill(dc, rc, kPaper);
    Text(dc, text, rc, px, bold, color, align | DT_VCENTER | DT_SINGLELINE);
}

void Paint(HWND hwnd, HDC dc, bool down)
{
    RECT rc;
    GetClientRect(hwnd, &rc);
    // A control without area is left alone, so the painters can derive their sizes from a height
    // above zero.
    if (rc.right <= 0 || rc.bottom <= 0)
        return;
    const int h = rc.bottom - rc.top;
    const std::u16string text = TextOf(hwnd);
    switch (KindOf(hwnd)) {
    case Kind::Button: PaintButton(hwnd, dc, rc, down); return;
    case Kind::Accumulator: PaintAccumulator(hwnd, dc, rc); return;
    case Kind::StatusIcons: PaintStatusIcons(dc, rc); return;
    case Kind::Picture: PaintPicture(dc, rc); return;
    case Kind::SolidLine: Fill(dc, rc, kFrame); return;
    // Draws nothing, so whatever lies beneath such a window stays visible.
    case Kind::Helper: return;
    // A third of the height, between 8 and the scaled 13: at 96 dpi a height of 30 gives 10, and
    // 60 gives 13.
    case Kind::CallerList: PaintLines(dc, rc, text, std::max(8, std::min(h / 3, ScreenPx(13))), true); return;
    case Kind::SmartDial: PaintLines(dc, rc, text, ScreenPx(12), true); return;
    case Kind::Branding: Line(dc, rc, text, h * 6 / 10, true, kInk, DT_LEFT); return;
    case Kind::InvalidPhone: Line(dc, rc, text, h * 6 / 10, true, kWarn, DT_LEFT); return;
    case Kind::ElapsedTime: Line(dc, rc, text, h * 7 / 10, false, kInk, DT_RIGHT); return;
    case Kind::CallerId: Line(dc, rc, text, std::min(h * 6 / 10, 16 * h / 28), true, kInk, DT_LEFT); return;
    case Kind::AlertContact:
        Fill(dc, rc, kPaper);
        Text(dc, text, rc, std::max(8, h / 4), true, kInk, DT_LEFT | DT_TOP | DT_WORDBREAK);
        return;
    case Kind::CallState:
    case Kind::Text:
    case Kind::Html: Line(dc, rc, text, h * 7 / 10, false, kInk, DT_LEFT); return;
    }
}

// Handles the messages of all the classes in the table; whatever is not answered here falls
// through to DefWindowProcW.
LRESULT CALLBACK HostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE:
        // Just the status icons change without a message telling them, so they alone get a timer.
        if (KindOf(hwnd) == Kind::StatusIcons)
            SetTimer(hwnd, kStatusTimer, kStatusLookMs, nullptr);
        break;
    case WM_TIMER:
        if (wParam == kStatusTimer) {
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        }
        break;
    case WM_DESTROY:
        KillTimer(hwnd, kStatusTimer);
        // Window handles are reused: an entry left behind could make a later button appear
        // pressed.
        SetDown(hwnd, false, nullptr);
        break;
    case WM_SETTEXT: {
        // The default procedure stores the new text first, so the repaint that follows reads it.
        LRESULT r = DefWindowProcW(hwnd, msg, wParam, lParam);
        InvalidateRect(hwnd, nullptr, FALSE);
        return r;
    }
    // A disabled button is drawn in grey, so a change of state needs a repaint.
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_LBUTTONDOWN:
        if (KindOf(hwnd) == Kind::Button) {
            SetDown(hwnd, true, nullptr);
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        }
        break;
    case WM_LBUTTONUP:
        if (KindOf(hwnd) == Kind::Button) {
            bool was_down = false;
            // The press is cleared before the parent is told, because its WM_COMMAND handler may
            // open a modal dialog or destroy this button. A release without a press before it, or
            // on a disabled button, sends no command.
            SetDown(hwnd, false, &was_down);
            InvalidateRect(hwnd, nullptr, FALSE);
            if (was_down && IsWindowEnabled(hwnd))
                SendMessageW(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), BN_CLICKED),
                             (LPARAM)hwnd);
            return 0;
        }
        break;
    // Claims the background as erased: the painters fill their own, and erasing first would
    // flicker.
    case WM_ERASEBKGND: return 1;
    case kPrintClient:
        // A picture of the control (handset layouts --png, the web view).
        Paint(hwnd, (HDC)wParam, IsDown(hwnd));
        return 0;
    case WM_PAINT: {
        // A caller may pass its own device context in wParam; the drawing then goes there without
        // BeginPaint.
        if (wParam) {
            Paint(hwnd, (HDC)wParam, IsDown(hwnd));
            return 0;
        }
        PAINTSTRUCT ps;
        // BeginPaint also validates the update region; without it WM_PAINT would keep coming back.
        HDC dc = BeginPaint(hwnd, &ps);
        Paint(hwnd, dc, IsDown(hwnd));
        EndPaint(hwnd, &ps);
        return 0;
    }
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

// Maps the ids in grid order: 23041 gives 1, 23050 gives 0, 23051 gives * and 23052 gives #. Other
// ids give 0, the null character and not the digit, which callers test as false.
char16_t KeyDigit(int id)
{
    // The grid's rows 23041 23042 23043 / ... / 23051 23050 23052.
    static const char16_t digits[] = u"1234567890*#";
    if (id >= 23041 && id <= 23052)
        return digits[id - 23041];
    return 0;
}

// An id that is neither a grid key nor listed here gives an empty string, and the button then
// shows no text.
std::u16string PhoneButtonLabel(int id)
{
    if (char16_t d = KeyDigit(id))
        return std::u16string(1, d);
    switch (id) {
    case kIdDelete: return u"Delete";
    case kIdVideo: return u"Video";
    case kIdTalk: return u"Talk";
    case kIdEnd: return u"End";
    case kIdHold: return u"Hold";
    case kIdMute: return u"Mute";
    case kIdSpeaker: return u"Speaker";
    case kIdCallMenu: return u"Menu";
    case kIdCallers: return u"Callers";
    default: return u"";
    }
}

// Built at the first call and kept until the process ends, so the reference stays valid.
const std::vector<std::u16string> &HostClassNames()
{
    static const std::vector<std::u16string> names = [] {
        std::vector<std::u16string> v;
        for (const ClassRow &r : kClasses)
            v.push_back(r.name);
        return v;
    }();
    return names;
}

// Classes that exist already are skipped, so it can be called repeatedly. One failure does not
// stop the loop; the remaining classes are still tried.
bool RegisterHostClasses()
{
    bool all = true;
    for (const ClassRow &r : kClasses) {
        WNDCLASSW wc = {};
        if (GetClassInfoW(nullptr, (LPCWSTR)r.name, &wc))
            continue;
        wc.lpfnWndProc = HostProc;
        wc.lpszClassName = (LPCWSTR)r.name;
        // A failed registration still counts as success if the class exists by now, as when
        // another thread registered it in between.
        if (!RegisterClassW(&wc) && !GetClassInfoW(nullptr, (LPCWSTR)r.name, &wc))
            all = false;
    }
    return all;
}

}  // namespace phoneapp
