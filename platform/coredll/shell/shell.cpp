// The shell's windows (shell/shell.h): the navigation bar, the desktop and
// the menu bar area; the foreground window and the window at a point.
//
// The navigation bar is 26 pixels high at 96 dpi (52 at 192), in the
// caption colours of the scheme (COLOR_ACTIVECAPTION, COLOR_CAPTIONTEXT),
// with the foreground window's title at the left and the device's local
// time at the right. It repaints when the foreground window or its title
// changes (NoteTopLevelChange posts it a look) and at each minute of the
// device clock; a frozen clock (clock.frozen) sets no timer, so two
// pictures of one state are equal. While the foreground window has
// WS_EX_CAPTIONOKBTN, or a visible child of it has (a property sheet's page
// that asked for it), the bar shows an "ok" button at its right end; a tap
// on it posts WM_COMMAND IDOK to that window.
//
// A menu bar area reserves its band at the bottom of the work area while
// it exists; its coming and going is broadcast (WM_SETTINGCHANGE with
// SPI_SETWORKAREA) and moves the soft keyboard onto the band's top.

#include "shell/shell.h"

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>

#include "../device/store.h"
#include "kernel/threadstop.h"
#include "platform.h"
#include "user/paint.h"
#include "user/screen.h"
#include "user/window.h"

namespace wince {
namespace {

const char16_t kNavBarClass[] = u"ShellNavBar";
const char16_t kDesktopClass[] = u"ShellDesktop";
const char16_t kMenuBarClass[] = u"ShellMenuBar";

// A private message: look again at the foreground window and its title.
constexpr UINT kLookAgain = WM_USER + 0x4E0;
constexpr UINT_PTR kClockTimer = 1;

std::atomic<HWND> g_navbar{nullptr};
std::atomic<HWND> g_desktop{nullptr};
std::atomic<MenuBarPainter> g_menu_painter{nullptr};
std::atomic<int> g_menu_bars{0};  // live menu bar areas

std::mutex g_keys_mu;
std::map<HWND, std::pair<std::u16string, std::u16string>> g_keys;  // soft key texts by bar

struct NavBarState : ClassState {
    std::u16string title, clock;  // what it shows
    bool ok = false;
};

// The OK button's place in the navigation bar's client area.
RECT OkRectIn(const RECT &bar)
{
    const int w = ScaleForScreen(30);
    return RECT{bar.right - w, bar.top, bar.right, bar.bottom};
}

bool ClockFrozen()
{
    device::Store *s = device::Store::Get();
    return s && !s->Setting("clock.frozen", "").empty();
}

// Places a shell window for the current screen.
void PlaceShellWindow(HWND h)
{
    const ScreenMode m = CurrentScreen();
    const int bar = ScaleForScreen(26);
    if (h == g_navbar.load())
        SetWindowPos(h, nullptr, 0, 0, m.cx, bar, SWP_NOZORDER | SWP_NOACTIVATE);
    else if (h == g_desktop.load())
        SetWindowPos(h, HWND_BOTTOM, 0, 0, m.cx, m.cy, SWP_NOACTIVATE);
    else
        SetWindowPos(h, nullptr, 0, m.cy - bar, m.cx, bar, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The clock's next minute, in milliseconds from now.
UINT UntilNextMinute()
{
    SYSTEMTIME t;
    GetLocalTime(&t);
    return (UINT)((60 - t.wSecond) * 1000 - t.wMilliseconds);
}

}  // namespace

HFONT ShellFont(int height_px, bool bold)
{
    LOGFONTW lf = {};
    lf.lfHeight = -height_px;
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    lf.lfQuality = ANTIALIASED_QUALITY;
    const char16_t face[] = u"Tahoma";
    memcpy(lf.lfFaceName, face, sizeof face);
    return CreateFontIndirectW(&lf);
}

namespace {

void PaintNavBar(HWND h)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    if (!dc)
        return;
    auto st = EnsureState<NavBarState>(h);
    RECT rc;
    GetClientRect(h, &rc);
    FillRect(dc, &rc, GetSysColorBrush(COLOR_ACTIVECAPTION));
    const int pad = ScaleForScreen(4);
    HFONT font = ShellFont(ScaleForScreen(12), true);
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_CAPTIONTEXT));
    st->title = NavigationBarTitle();
    st->clock = NavigationBarClock();
    st->ok = NavigationBarOkTarget() != nullptr;
    RECT text = {rc.left + pad, rc.top, rc.right - pad, rc.bottom};
    if (st->ok) {
        // A framed "ok" at the right end, the clock to its left.
        RECT ok = OkRectIn(rc);
        InflateRect(&ok, -ScaleForScreen(2), -ScaleForScreen(3));
        HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_CAPTIONTEXT));
        HGDIOBJ old_pen = SelectObject(dc, pen);
        HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
        Rectangle(dc, ok.left, ok.top, ok.right, ok.bottom);
        SelectObject(dc, old_brush);
        SelectObject(dc, old_pen);
        DeleteObject(pen);
        DrawTextW(dc, (LPCWSTR)u"ok", 2, &ok, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        text.right = OkRectIn(rc).left - pad;
    }
    DrawTextW(dc, (LPCWSTR)st->clock.c_str(), (int)st->clock.size(), &text,
              DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    RECT clock_box = text;
    DrawTextW(dc, (LPCWSTR)st->clock.c_str(), (int)st->clock.size(), &clock_box,
              DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    text.right -= (clock_box.right - clock_box.left) + pad;
    DrawTextW(dc, (LPCWSTR)st->title.c_str(), (int)st->title.size(), &text,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    SelectObject(dc, old);
    DeleteObject(font);
    EndPaint(h, &ps);
}

LRESULT CALLBACK ShellProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    const bool navbar = h == g_navbar.load();
    switch (msg) {
    case WM_SETTINGCHANGE:
        // A rotation: the shell's windows take the new screen.
        if (wp == SETTINGCHANGE_RESET)
            PlaceShellWindow(h);
        return 0;
    case kLookAgain: {
        auto st = EnsureState<NavBarState>(h);
        if (navbar && st && (st->title != NavigationBarTitle() || st->ok != (NavigationBarOkTarget() != nullptr)))
            InvalidateRect(h, nullptr, FALSE);
        return 0;
    }
    case WM_LBUTTONUP:
        if (navbar) {
            RECT rc;
            GetClientRect(h, &rc);
            RECT ok = OkRectIn(rc);
            POINT pt = {(short)LOWORD(lp), (short)HIWORD(lp)};
            HWND target = NavigationBarOkTarget();
            if (target && PtInRect(&ok, pt))
                PostMessageW(target, WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
            return 0;
        }
        break;
    case WM_TIMER:
        if (navbar && wp == kClockTimer) {
            InvalidateRect(h, nullptr, FALSE);
            SetTimer(h, kClockTimer, UntilNextMinute(), nullptr);
        }
        return 0;
    case WM_PAINT:
        if (navbar) {
            PaintNavBar(h);
            return 0;
        }
        if (h != g_desktop.load()) {
            // A menu bar area: the menu-bar work paints its soft keys.
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(h, &ps);
            RECT rc;
            GetClientRect(h, &rc);
            FillRect(dc, &rc, GetSysColorBrush(COLOR_MENU));
            if (MenuBarPainter painter = g_menu_painter.load())
                painter(h, GetWindow(h, GW_OWNER), dc, rc);
            EndPaint(h, &ps);
            return 0;
        }
        break;
    case WM_NCDESTROY:
        if (navbar) {
            g_navbar = nullptr;
        } else if (h == g_desktop.load()) {
            g_desktop = nullptr;
        } else {
            // A menu bar goes: its band goes back to the work area.
            {
                std::lock_guard<std::mutex> lock(g_keys_mu);
                g_keys.erase(h);
            }
            g_menu_bars--;
            PlaceSoftKeyboard();
            BroadcastWorkAreaChange(SPI_SETWORKAREA);
        }
        break;
    default: break;
    }
    return DefWindowProcW(h, msg, wp, lp);
}

void RegisterShellClasses()
{
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = ShellProc;
        wc.lpszClassName = (LPCWSTR)kNavBarClass;
        RegisterClassW(&wc);
        wc.lpszClassName = (LPCWSTR)kMenuBarClass;
        RegisterClassW(&wc);
        wc.lpszClassName = (LPCWSTR)kDesktopClass;
        wc.hbrBackground = (HBRUSH)(COLOR_BACKGROUND + 1);
        RegisterClassW(&wc);
    });
}

bool IsShellClass(const Window &w)
{
    const std::u16string &n = w.cls->name;
    return n == kNavBarClass || n == kDesktopClass || n == kMenuBarClass || n == kSoftKeyboardClass;
}

}  // namespace

bool CreateShellWindows()
{
    if (g_navbar.load())
        return false;
    RegisterShellClasses();
    HWND desk = CreateWindowExW(0, (LPCWSTR)kDesktopClass, u"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                                nullptr);
    g_desktop = desk;
    PlaceShellWindow(desk);
    ShowWindow(desk, SW_SHOWNA);
    HWND bar = CreateWindowExW(0, (LPCWSTR)kNavBarClass, u"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                               nullptr);
    g_navbar = bar;
    PlaceShellWindow(bar);
    ShowWindow(bar, SW_SHOWNA);
    if (!ClockFrozen())
        SetTimer(bar, kClockTimer, UntilNextMinute(), nullptr);
    CreateSoftKeyboardWindow();
    return true;
}

void DestroyShellWindows()
{
    DestroySoftKeyboardWindow();
    if (HWND bar = g_navbar.load())
        DestroyWindow(bar);
    if (HWND desk = g_desktop.load())
        DestroyWindow(desk);
}

bool IsShellWindow(HWND hwnd)
{
    auto w = WindowOf(hwnd);
    return w && IsShellClass(*w);
}

std::u16string NavigationBarTitle()
{
    HWND fg = GetForegroundWindow();
    return fg ? TextOf(fg) : std::u16string();
}

std::u16string NavigationBarClock()
{
    SYSTEMTIME t;
    GetLocalTime(&t);
    char buf[16];
    snprintf(buf, sizeof buf, "%u:%02u", (unsigned)t.wHour, (unsigned)t.wMinute);
    return std::u16string(buf, buf + strlen(buf));
}

void NoteTopLevelChange(HWND hwnd)
{
    HWND bar = g_navbar.load();
    if (bar && hwnd != bar)
        PostMessageW(bar, kLookAgain, 0, 0);
}

void SetMenuBarPainter(MenuBarPainter painter) { g_menu_painter = painter; }

HWND CreateMenuBarArea(HWND owner)
{
    if (!CheckWindow(owner))
        return nullptr;
    RegisterShellClasses();
    HWND h = CreateWindowExW(0, (LPCWSTR)kMenuBarClass, u"", WS_POPUP, 0, 0, 0, 0, owner, nullptr, nullptr, nullptr);
    if (!h)
        return nullptr;
    PlaceShellWindow(h);
    ShowWindow(h, SW_SHOWNA);
    g_menu_bars++;
    PlaceSoftKeyboard();
    BroadcastWorkAreaChange(SPI_SETWORKAREA);
    return h;
}

int ShellReservedBottom()
{
    int bottom = g_menu_bars.load() > 0 ? NavigationBarHeight() : 0;
    if (SoftKeyboardUp())
        bottom += ScaleForScreen(80);
    return bottom;
}

HWND NavigationBarOkTarget()
{
    HWND fg = GetForegroundWindow();
    if (!fg)
        return nullptr;
    if (GetWindowLongW(fg, GWL_EXSTYLE) & WS_EX_CAPTIONOKBTN)
        return fg;
    for (HWND c = GetWindow(fg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (IsWindowVisible(c) && (GetWindowLongW(c, GWL_EXSTYLE) & WS_EX_CAPTIONOKBTN))
            return c;
    return nullptr;
}

bool NavigationBarOkRect(RECT *out)
{
    HWND bar = g_navbar.load();
    RECT rc;
    if (!bar || !GetWindowRect(bar, &rc))
        return false;
    *out = OkRectIn(rc);
    return true;
}

HWND NavigationBarWindow() { return g_navbar.load(); }

void SetMenuBarKeyTexts(HWND bar, const std::u16string &left, const std::u16string &right)
{
    std::lock_guard<std::mutex> lock(g_keys_mu);
    g_keys[bar] = {left, right};
}

bool MenuBarKeyTexts(HWND bar, std::u16string *left, std::u16string *right)
{
    std::lock_guard<std::mutex> lock(g_keys_mu);
    auto it = g_keys.find(bar);
    if (it == g_keys.end())
        return false;
    *left = it->second.first;
    *right = it->second.second;
    return true;
}

HWND MenuBarOf(HWND owner)
{
    if (!owner)
        return nullptr;
    std::lock_guard<std::mutex> lock(UserLock());
    for (HWND h : TopLevelLocked()) {
        auto w = WindowOf(h);
        if (w && w->cls->name == kMenuBarClass && !w->destroying && w->owner == owner)
            return h;
    }
    return nullptr;
}

void NavigationBarLookAgain()
{
    if (HWND bar = g_navbar.load())
        PostMessageW(bar, kLookAgain, 0, 0);
}

}  // namespace wince

using wince::UserLock;

extern "C" {

HWND GetForegroundWindow(void)
{
    // Another application has the screen: none of our windows is in front.
    if (wince::ScreenTakenByOtherApplication())
        return nullptr;
    std::lock_guard<std::mutex> lock(UserLock());
    for (HWND h : wince::TopLevelLocked()) {
        auto w = wince::WindowOf(h);
        if (w && (w->style & WS_VISIBLE) && !w->destroying && !wince::IsShellClass(*w))
            return h;
    }
    return nullptr;
}

// Raises the window to the top; it is activated when it is the caller's
// own (activation is a thread's own state).
BOOL SetForegroundWindow(HWND hWnd)
{
    auto w = wince::CheckWindow(hWnd);
    if (!w)
        return FALSE;
    if (w->parent) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Back from another application: its threads' activation returns.
    if (wince::ScreenTakenByOtherApplication())
        return wince::ApplicationComesBack(hWnd, wince::kForegroundTimeoutMs, nullptr) ? TRUE : FALSE;
    SetWindowPos(hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (w->tid == wince::CurrentThreadId())
        SetActiveWindow(hWnd);
    wince::NoteTopLevelChange(hWnd);
    return TRUE;
}

HWND WindowFromPoint(POINT pt)
{
    std::lock_guard<std::mutex> lock(UserLock());
    std::shared_ptr<wince::Window> found;
    const std::vector<HWND> *level = &wince::TopLevelLocked();
    for (;;) {
        std::shared_ptr<wince::Window> hit;
        for (HWND h : *level) {
            auto w = wince::WindowOf(h);
            if (!w || !(w->style & WS_VISIBLE) || w->destroying)
                continue;
            RECT r = wince::ScreenRectLocked(*w);
            if (PtInRect(&r, pt)) {
                hit = w;
                break;
            }
        }
        if (!hit)
            break;
        found = hit;
        // Children lie in the client area: a point on the window's own
        // scroll bar is the window's.
        RECT client = wince::ClientAreaLocked(*hit);
        int ox, oy;
        wince::ScreenOriginLocked(*hit, &ox, &oy);
        OffsetRect(&client, ox, oy);
        if (!PtInRect(&client, pt))
            break;
        level = &found->children;
    }
    return found ? found->hwnd : nullptr;
}

}  // extern "C"
