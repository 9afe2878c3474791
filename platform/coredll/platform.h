// Workstation-only services of the platform, for the handset program, the
// program entry and tests. Device code never includes this header.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#ifndef WINCE_PLATFORM_API
#define WINCE_PLATFORM_API __attribute__((visibility("default")))
#endif

namespace wince {

// The program entry registers the running program: its host path and the raw
// command line as the device passes it.
WINCE_PLATFORM_API HMODULE RegisterProgram(const char *host_path, const std::u16string &command_line);

// The folder of the built modules, the image's ROM.
WINCE_PLATFORM_API std::string RomDir();
// The host file a device path names in the current image ("" when none):
// \Windows\x resolves to the image's root/Windows/x or, failing that, the ROM.
WINCE_PLATFORM_API std::string HostPathOf(const std::u16string &device_path);

// Device programs as processes of their own: `device_path` (\Windows\camdial.exe)
// found in the image's \Windows (its root/Windows, then the ROM) and started
// against this process's image, with exactly `command_line` as its raw command
// line, or none without one (process.start in the log). False with *why when
// the program is not in the image or cannot be started. WaitForDeviceProgram
// waits until that process ends and logs process.exit; false when `pid` is
// not a child of this process that is still to be waited for.
struct ProgramEnd {
    int exit_code = -1;  // when it ended normally
    int signal = 0;      // when a signal ended it
};
WINCE_PLATFORM_API bool StartDeviceProgram(const std::u16string &device_path, const std::string *command_line,
                                           int *pid, std::string *why);
WINCE_PLATFORM_API bool WaitForDeviceProgram(const std::u16string &device_path, int pid, ProgramEnd *end);

// Open handles by kind ("key", "module", ...).
WINCE_PLATFORM_API std::map<std::string, int> OpenHandles();

// The threads of this process as the system counts them (/proc/self/task),
// for tests and the reliability runs.
WINCE_PLATFORM_API int ProcessThreadCount();

// Writes every queued event of this process to the image.
WINCE_PLATFORM_API void FlushEventLog();

// The screen's owner. OwnScreen claims the image's framebuffer for this
// process (the handset, or a test playing the host): false with *why when
// another live process owns it ("the screen is owned by process 1234
// (handset)") or it cannot be made. From then on the process has the
// shell's windows (the navigation bar, the desktop; their own thread), its
// screen is published to the framebuffer (the damaged rectangles, when its
// UI threads are idle and at least every 16 ms while they are busy; the
// whole frame after a rotation), and it takes the image's UI requests and
// keybd_event keys, delivered through the UI threads' queues as a user's
// input would be:
//   key          WM_KEYDOWN / WM_KEYUP to the focus window of the
//                foreground window's thread (or its active window)
//   tap          WM_LBUTTONDOWN and WM_LBUTTONUP, in client coordinates, to
//                the deepest visible window at the point (a disabled one
//                takes nothing: the tap is dropped, ui.request.dropped)
//   pen          one step of a drag: PenDown, PenMove or PenUp at the point
//                (automation.h), moves and the release to the window that
//                holds the capture
//   text         WM_CHAR for each UTF-16 unit, to the focus window
//   sip          raises (1) or lowers (0) the soft keyboard: the device
//                setting sip.up, its window, the work area, the broadcast
//   (a key VK_TSOFT1 / VK_TSOFT2 goes to the foreground window's menu bar)
//   rotate       SetScreenSize (0 x 0: the other orientation)
//   foreground   the top-level window whose text, or else class name, is
//                the request's text (compared case-insensitively) comes to
//                the front (SetForegroundWindow)
//   call         the incoming-call hook, or ui.call.unhandled in the log
//   stop         the stop hook (the phone that owns the screen ends), or
//                ui.stop.unhandled in the log
// True at once when this process owns the screen already.
WINCE_PLATFORM_API bool OwnScreen(std::string *why);
// Lets the screen go (its last frame stays readable); the shell's windows
// go too. Nothing when the process does not own it.
WINCE_PLATFORM_API void ReleaseScreen();
// Whether this process owns the screen.
WINCE_PLATFORM_API bool OwnsScreen();
// Publishes what is damaged now, without waiting for idle (a test that
// reads the framebuffer right after painting).
WINCE_PLATFORM_API void PublishScreenNow();

// Where an incoming call (the call UI request) goes: the host phone
// application registers one; null unregisters.
using IncomingCallHook = void (*)(const std::string &number);
WINCE_PLATFORM_API void SetIncomingCallHook(IncomingCallHook hook);
// Where a stop request goes (the phone that owns the screen registers one);
// null unregisters. The hook runs on the request taker's thread and must
// only tell its owner.
using StopRequestHook = void (*)();
WINCE_PLATFORM_API void SetStopRequestHook(StopRequestHook hook);

// The soft-key menu bar area across the bottom of the screen for a window
// that has a menu bar: a shell window owned by `owner` (and destroyed with
// it), an empty bar of the navigation bar's height in COLOR_MENU. The
// menu-bar work paints its soft keys through the painter.
using MenuBarPainter = void (*)(HWND bar, HWND owner, HDC hdc, const RECT &rc);
WINCE_PLATFORM_API HWND CreateMenuBarArea(HWND owner);
WINCE_PLATFORM_API void SetMenuBarPainter(MenuBarPainter painter);

// Whether the caret stays steady (the device setting ui.caret.steady=1):
// the edit control then draws its caret without blinking, so two pictures
// of one state are equal.
WINCE_PLATFORM_API bool CaretSteady();

}  // namespace wince
