// Automation of the shell's parts: the soft keys of a window's menu bar,
// the navigation bar's OK and the soft keyboard. Each delivers what a
// user's press or tap would through the owning thread's queue and waits
// until the threads concerned are idle again.

#include <windows.h>

#include <set>
#include <string>

#include "automation/automation.h"
#include "shell/shell.h"

namespace wince {
namespace {

bool Fail(const std::string &why) { return FailAutomation(why); }

// Waits for a thread that is not the caller's.
bool Settle(DWORD tid, DWORD timeout_ms)
{
    return !tid || tid == GetCurrentThreadId() || WaitForThreadIdle(tid, timeout_ms);
}

HWND BarFor(HWND owner)
{
    if (!owner)
        owner = GetForegroundWindow();
    return MenuBarOf(owner);
}

// A tap at a screen point on a window of the shell, then both that
// window's thread and the foreground window's thread settle.
bool TapShellWindow(HWND h, const RECT &screen, DWORD timeout_ms)
{
    POINT c = {(screen.left + screen.right) / 2, (screen.top + screen.bottom) / 2};
    ScreenToClient(h, &c);
    PostMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.x, c.y));
    PostMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(c.x, c.y));
    HWND fg = GetForegroundWindow();
    return Settle(GetWindowThreadProcessId(h, nullptr), timeout_ms) &&
           Settle(fg ? GetWindowThreadProcessId(fg, nullptr) : 0, timeout_ms);
}

}  // namespace

bool PressSoftKey(int key, HWND owner, DWORD timeout_ms)
{
    if (key != 0 && key != 1)
        return Fail("a soft key is 0 (left) or 1 (right)");
    HWND bar = BarFor(owner);
    if (!bar)
        return Fail("the window has no menu bar");
    const UINT vk = key == 0 ? VK_TSOFT1 : VK_TSOFT2;
    PostMessageW(bar, WM_KEYDOWN, vk, 1);
    PostMessageW(bar, WM_KEYUP, vk, (LPARAM)0xC0000001u);
    if (!Settle(GetWindowThreadProcessId(bar, nullptr), timeout_ms))
        return Fail("the menu bar's thread did not become idle in time");
    return true;
}

bool TapSoftKey(int key, HWND owner, DWORD timeout_ms)
{
    if (key != 0 && key != 1)
        return Fail("a soft key is 0 (left) or 1 (right)");
    HWND bar = BarFor(owner);
    RECT r;
    if (!bar || !GetWindowRect(bar, &r))
        return Fail("the window has no menu bar");
    const int mid = (r.left + r.right) / 2;
    if (key == 0)
        r.right = mid;
    else
        r.left = mid;
    if (!TapShellWindow(bar, r, timeout_ms))
        return Fail("the menu bar's thread did not become idle in time");
    return true;
}

bool ReadSoftKeys(HWND owner, std::u16string *left, std::u16string *right)
{
    HWND bar = BarFor(owner);
    if (!bar || !MenuBarKeyTexts(bar, left, right))
        return Fail("the window has no menu bar");
    return true;
}

bool PressNavigationBarOk(DWORD timeout_ms)
{
    HWND nav = NavigationBarWindow();
    if (!nav)
        return Fail("there is no navigation bar: this process does not own the screen");
    if (!NavigationBarOkTarget())
        return Fail("the navigation bar shows no OK (the foreground window does not ask for one)");
    RECT ok;
    if (!NavigationBarOkRect(&ok) || !TapShellWindow(nav, ok, timeout_ms))
        return Fail("the navigation bar's OK could not be tapped in time");
    return true;
}

bool SetSoftKeyboardUp(bool up, DWORD timeout_ms)
{
    if (!SetSoftKeyboard(up))
        return Fail("the device setting could not be stored");
    std::set<DWORD> threads;
    for (HWND h : TopLevelWindows())
        threads.insert(GetWindowThreadProcessId(h, nullptr));
    for (DWORD t : threads)
        if (!Settle(t, timeout_ms))
            return Fail("a window's thread did not become idle in time");
    return true;
}

bool TapSoftKeyboardKey(char16_t key, DWORD timeout_ms)
{
    HWND sip = SoftKeyboardWindow();
    if (!sip)
        return Fail("there is no soft keyboard: this process does not own the screen");
    if (!SoftKeyboardUp())
        return Fail("the soft keyboard is down");
    RECT r;
    if (!SoftKeyboardKeyRect(key, &r))
        return Fail("the soft keyboard has no such key");
    if (!TapShellWindow(sip, r, timeout_ms))
        return Fail("the soft keyboard's tap was not handled in time");
    return true;
}

SoftKeyboardState ReadSoftKeyboard()
{
    SoftKeyboardState s;
    s.up = SoftKeyboardUp();
    s.rect = SoftKeyboardRect();
    return s;
}

}  // namespace wince
