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

}  // namespace wince
