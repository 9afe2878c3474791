// The soft keyboard (shell/shell.h): its state (the device setting sip.up),
// its place on the screen, the broadcast of its changes, and its window on
// the shell's thread, drawn as rows of keys whose taps type into the focus
// window of the foreground window's thread.

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "../device/store.h"
#include "automation/automation.h"
#include "shell/shell.h"
#include "user/screen.h"
#include "user/window.h"

namespace wince {

HWND FocusOfThread(uint32_t tid);
HWND ActiveOfThread(uint32_t tid);

const char16_t kSoftKeyboardClass[] = u"ShellSip";

namespace {

// A private message to the keyboard's window: take the place and the
// visibility the setting asks for.
constexpr UINT kPlace = WM_USER + 0x4E1;
// ShellReservedBottom scales its own 80 for the raised keyboard, so the two numbers must change
// together or SoftKeyboardRect misses the band.
constexpr int kHeight96 = 80;

// Written on the shell's thread but read from others, hence atomic; null means that this process
// has no keyboard window.
std::atomic<HWND> g_sip{nullptr};

struct Key {
    RECT r;            // client coordinates
    char16_t ch;       // what it types
    const char16_t *label;
};

const char16_t *const kRows[] = {u"qwertyuiop", u"asdfghjkl", u"zxcvbnm"};

// The keys of a keyboard of that size: three rows of letters (backspace at
// the end of the third), then space and enter.
std::vector<Key> Layout(int cx, int cy)
{
    std::vector<Key> keys;
    const int rows = 4;
    // The widest row has ten keys, so width is counted in tenths and the remainder is split at the
    // sides: 245 pixels give kw 24 and x0 2.
    const int kw = cx / 10;
    const int x0 = (cx - kw * 10) / 2;
    // Multiplying before dividing spreads the remainder over the rows, so they meet without gaps
    // and end at cy: a height of 90 gives tops 0, 22, 45 and 67.
    auto row_top = [&](int i) { return cy * i / rows; };
    static const char16_t letters[] = u"abcdefghijklmnopqrstuvwxyz";
    for (int i = 0; i < 3; i++) {
        const char16_t *row = kRows[i];
        const int n = (int)std::char_traits<char16_t>::length(row);
        // The nine keys of the second row start half a key in, which centres them; a tap beside
        // them types nothing.
        int x = x0 + (i == 0 ? 0 : i == 1 ? kw / 2 : 0);
        for (int k = 0; k < n; k++, x += kw) {
            const char16_t *label = letters + (row[k] - u'a');
            keys.push_back(Key{{x, row_top(i), x + kw, row_top(i + 1)}, row[k], label});
        }
        // After seven letters x stands at x0 + kw * 7, so backspace is three keys wide and ends
        // flush with the first row.
        if (i == 2)
            keys.push_back(Key{{x, row_top(i), x0 + kw * 10, row_top(i + 1)}, u'\b', u"\u2190"});
    }
    keys.push_back(Key{{x0, row_top(3), x0 + kw * 7, cy}, u' ', u"space"});
    keys.push_back(Key{{x0 + kw * 7, row_top(3), x0 + kw * 10, cy}, u'\r', u"enter"});
    return keys;
}

void Type(char16_t ch)
{
    DWORD tid = 0;
    HWND t = KeyTargetWindow(&tid);
    if (!t)
        return;
    // These two go as key messages, leaving the target's message loop to make the characters;
    // posting WM_CHAR as well would type them twice.
    if (ch == u'\b' || ch == u'\r') {
        const UINT vk = ch == u'\b' ? VK_BACK : VK_RETURN;
        PostMessageW(t, WM_KEYDOWN, vk, 1);
        // Repeat count 1, with bits 30 and 31 set: the key was down and is now being released.
        PostMessageW(t, WM_KEYUP, vk, (LPARAM)0xC0000001u);
    } else {
        PostMessageW(t, WM_CHAR, (WPARAM)ch, 1);
    }
}

void Paint(HWND h)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    if (!dc)
        return;
    RECT rc;
    GetClientRect(h, &rc);
    FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNSHADOW));
    HFONT font = ShellFont(ScaleForScreen(11), false);
    HGDIOBJ old_font = SelectObject(dc, font);
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNTEXT));
    HGDIOBJ old_pen = SelectObject(dc, pen);
    HGDIOBJ old_brush = SelectObject(dc, GetSysColorBrush(COLOR_BTNFACE));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    for (const Key &k : Layout(rc.right, rc.bottom)) {
        RECT r = k.r;
        Rectangle(dc, r.left, r.top, r.right, r.bottom);
        DrawTextW(dc, (LPCWSTR)k.label, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    // The old objects go back first, because a pen or font still selected into a DC must not be
    // deleted. The system colour brushes are not ours to delete.
    SelectObject(dc, old_brush);
    SelectObject(dc, old_pen);
    SelectObject(dc, old_font);
    DeleteObject(pen);
    DeleteObject(font);
    EndPaint(h, &ps);
}

// Never activates the keyboard, so focus stays with the window being typed into. While down it is
// still moved, only hidden.
void Place(HWND h)
{
    const RECT r = SoftKeyboardRect();
    if (SoftKeyboardUp())
        SetWindowPos(h, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOACTIVATE | SWP_SHOWWINDOW);
    else
        SetWindowPos(h, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOACTIVATE | SWP_NOZORDER | SWP_HIDEWINDOW);
}

LRESULT CALLBACK SipProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case kPlace: Place(h); return 0;
    case WM_SETTINGCHANGE:
        if (wp == SETTINGCHANGE_RESET)
            Place(h);
        return 0;
    case WM_PAINT: Paint(h); return 0;
    case WM_LBUTTONUP: {
        RECT rc;
        GetClientRect(h, &rc);
        POINT pt = {(short)LOWORD(lp), (short)HIWORD(lp)};
        // PtInRect leaves out the right and bottom edges, so a point on a shared border belongs to
        // one key and a tap types at most once.
        for (const Key &k : Layout(rc.right, rc.bottom))
            if (PtInRect(&k.r, pt))
                Type(k.ch);
        return 0;
    }
    case WM_NCDESTROY: g_sip = nullptr; break;
    default: break;
    }
    return DefWindowProcW(h, msg, wp, lp);
}

}  // namespace

// GetForegroundWindow passes over the shell's own windows, so a tap on the keyboard still finds
// the application beneath. *tid is left unwritten when null is returned.
HWND KeyTargetWindow(DWORD *tid)
{
    HWND fg = GetForegroundWindow();
    if (!fg)
        return nullptr;
    *tid = GetWindowThreadProcessId(fg, nullptr);
    HWND t = FocusOfThread(*tid);
    if (!t)
        t = ActiveOfThread(*tid);
    return t ? t : fg;
}

bool SoftKeyboardUp()
{
    device::Store *s = device::Store::Get();
    return s && s->Setting("sip.up", "0") == "1";
}

RECT SoftKeyboardRect()
{
    const ScreenMode m = CurrentScreen();
    // The band of a menu bar lies beneath it.
    const int reserved = ShellReservedBottom();
    const int h = ScaleForScreen(kHeight96);
    // ShellReservedBottom already counts the raised keyboard, so its height is taken off again.
    // With a screen height of 320, a band of 26 and h 80, reserved is 106 when up and 26 when
    // down; both give bottom 294.
    const int bottom = m.cy - (SoftKeyboardUp() ? reserved - h : reserved);
    return RECT{0, bottom - h, m.cx, bottom};
}

bool SetSoftKeyboard(bool up)
{
    device::Store *s = device::Store::Get();
    if (!s)
        return false;
    // Read before the store, since afterwards the old state is gone and the change could not be
    // told.
    const bool was = SoftKeyboardUp();
    if (was != up && !s->SetSetting("sip.up", up ? "1" : "0"))
        return false;
    // Done even when the state is unchanged, and ahead of the broadcast, so windows that refit
    // find the keyboard already in place.
    PlaceSoftKeyboard();
    if (was != up)
        BroadcastWorkAreaChange(SPI_SETSIPINFO);
    return true;
}

HWND SoftKeyboardWindow() { return g_sip.load(); }

// Uses the same Layout as painting and tapping, and needs no window. Letters match in lower case
// only. In a keyboard at 0, 214 sized 240 by 80, 'a' is 12, 20, 36, 40 and becomes 12, 234, 36,
// 254.
bool SoftKeyboardKeyRect(char16_t key, RECT *out)
{
    const RECT r = SoftKeyboardRect();
    for (const Key &k : Layout(r.right - r.left, r.bottom - r.top)) {
        if (k.ch == key) {
            *out = k.r;
            OffsetRect(out, r.left, r.top);
            return true;
        }
    }
    return false;
}

void CreateSoftKeyboardWindow()
{
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = SipProc;
        wc.lpszClassName = (LPCWSTR)kSoftKeyboardClass;
        RegisterClassW(&wc);
    });
    HWND h = CreateWindowExW(0, (LPCWSTR)kSoftKeyboardClass, u"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                             nullptr);
    g_sip = h;
    // A setting stored as up from before shows the keyboard at once.
    if (h)
        Place(h);
}

// Must run on the thread that created the window, as DestroyWindow fails elsewhere; WM_NCDESTROY
// then clears g_sip.
void DestroySoftKeyboardWindow()
{
    if (HWND h = g_sip.load())
        DestroyWindow(h);
}

void PlaceSoftKeyboard()
{
    HWND h = g_sip.load();
    if (!h)
        return;
    DWORD_PTR r;
    // Other threads wait for the move to finish, but only up to the timeout, so a stuck shell
    // thread cannot hang them.
    if (GetWindowThreadProcessId(h, nullptr) == GetCurrentThreadId())
        Place(h);
    else
        SendMessageTimeoutW(h, kPlace, 0, 0, SMTO_NORMAL, kAutomationTimeoutMs, &r);
}

void BroadcastWorkAreaChange(WPARAM what)
{
    for (HWND h : TopLevelWindows()) {
        // The shell's windows are placed by direct calls instead.
        if (IsShellWindow(h))
            continue;
        DWORD_PTR r;
        // The timeout applies to each window in turn, so several hung windows add up their delays;
        // the result is ignored and the rest are still told.
        SendMessageTimeoutW(h, WM_SETTINGCHANGE, what, 0, SMTO_NORMAL, kAutomationTimeoutMs, &r);
    }
}

}  // namespace wince
