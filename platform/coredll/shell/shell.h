// The shell's parts on the screen, as on the device: the navigation bar
// across the top (the foreground window's title at the left, the device
// clock at the right), the desktop beneath every application window, and the
// soft-key menu bar area across the bottom of a window that has one. They
// exist in the process that owns the screen (shell/screenowner.cpp), on a
// thread of their own. Class names: "ShellNavBar", "ShellDesktop",
// "ShellMenuBar".
#pragma once

#include <windows.h>

#include <string>

#include "platform.h"

namespace wince {

// Creates the shell's windows on the calling thread (which then runs their
// message loop); false when they exist already.
bool CreateShellWindows();
// Destroys them (on their thread).
void DestroyShellWindows();
// Whether a top-level window is one of the shell's own.
bool IsShellWindow(HWND hwnd);
// The foreground window's title, as the navigation bar shows it.
WINCE_PLATFORM_API std::u16string NavigationBarTitle();
// The device clock as the navigation bar shows it ("9:05").
WINCE_PLATFORM_API std::u16string NavigationBarClock();

// Tells the navigation bar that a top-level window changed (shown, hidden,
// moved in the z-order, destroyed, its text set): it repaints when the
// foreground window or its title is no longer what it shows. A post to
// the bar's thread, nothing when there is no bar.
void NoteTopLevelChange(HWND hwnd);

// The pixels the shell keeps at the bottom of the screen, out of the work
// area: the menu bar's band while a menu bar exists, and the soft keyboard
// while it is up (directly above the band).
int ShellReservedBottom();
// Sends WM_SETTINGCHANGE with `what` (SPI_SETWORKAREA, SPI_SETSIPINFO) to
// every top-level window, as the shell does when the work area changes.
// Nothing is moved: each window refits itself if it wants to.
WINCE_PLATFORM_API void BroadcastWorkAreaChange(WPARAM what);

// The navigation bar's OK: shown while the foreground window has
// WS_EX_CAPTIONOKBTN (SHInitDialog's SHIDIF_DONEBUTTON sets it), or a visible
// child of it has (a property sheet's page); a tap on it posts WM_COMMAND
// IDOK to that window. The window it would go to, or null.
WINCE_PLATFORM_API HWND NavigationBarOkTarget();
// The OK's rectangle on the screen; false when there is no navigation bar.
WINCE_PLATFORM_API bool NavigationBarOkRect(RECT *out);
// The navigation bar window (null when this process does not own the screen).
WINCE_PLATFORM_API HWND NavigationBarWindow();
// Tells the navigation bar to look again at what it shows (a window's
// WS_EX_CAPTIONOKBTN changed).
WINCE_PLATFORM_API void NavigationBarLookAgain();

// Tahoma of that pixel height, as the shell's bars draw their text.
HFONT ShellFont(int height_px, bool bold);
// The window keys and characters go to: the focus window of the foreground
// window's thread, else its active window, else the foreground window (its
// thread in *tid); null when no application window has the screen.
HWND KeyTargetWindow(DWORD *tid);

// The soft keys' texts as the menu-bar work set them, for automation and
// the handset; the menu bar area of a window (null when it has none).
WINCE_PLATFORM_API void SetMenuBarKeyTexts(HWND bar, const std::u16string &left, const std::u16string &right);
WINCE_PLATFORM_API bool MenuBarKeyTexts(HWND bar, std::u16string *left, std::u16string *right);
WINCE_PLATFORM_API HWND MenuBarOf(HWND owner);

// The soft keyboard (shell/sip.cpp). The device setting sip.up is the one
// truth; the keyboard is 80 pixels high at 96 dpi (160 at 192), the
// screen's width, directly above the menu bar's band (or the screen's
// bottom). Its window exists in the process that owns the screen, on the
// shell's thread; a tap on a key sends the key to the focus window of the
// foreground window's thread (WM_CHAR for characters; WM_KEYDOWN / WM_KEYUP
// of VK_BACK and VK_RETURN, which TranslateMessage makes characters of).
WINCE_PLATFORM_API bool SoftKeyboardUp();
// Raises or lowers it: stores the setting, shows or hides its window, and
// when the state changed broadcasts WM_SETTINGCHANGE SPI_SETSIPINFO (the
// work area shrinks or grows back). False when the setting cannot be stored.
WINCE_PLATFORM_API bool SetSoftKeyboard(bool up);
// Where the keyboard is (or would be, while it is down), in screen pixels.
WINCE_PLATFORM_API RECT SoftKeyboardRect();
// The keyboard's window; null when this process does not own the screen.
WINCE_PLATFORM_API HWND SoftKeyboardWindow();
// The screen rectangle of the key that types `key` (a letter, u' ', u'\b'
// for backspace, u'\r' for enter); false when the keyboard has no such key.
WINCE_PLATFORM_API bool SoftKeyboardKeyRect(char16_t key, RECT *out);
// Creates the keyboard's (hidden) window on the shell's thread; called by
// CreateShellWindows. Its window procedure.
void CreateSoftKeyboardWindow();
void PlaceSoftKeyboard();
void DestroySoftKeyboardWindow();
extern const char16_t kSoftKeyboardClass[];  // "ShellSip"

}  // namespace wince
