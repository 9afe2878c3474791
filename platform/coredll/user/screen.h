// The device screen as the window system sees it: its size, orientation
// and dots per inch (device setting screen.size), and the shell's layout on
// it (the navigation bar across the top, the work area below it).
#pragma once

#include <windows.h>

namespace wince {

struct ScreenMode {
    int cx = 240;
    int cy = 320;
    int dpi = 96;
};

// The screens the device has: 240x320, 320x240 and 240x240 at 96 dpi;
// 480x640, 640x480, 480x800 and 800x480 at 192 dpi. False for another size.
bool ScreenModeOf(int cx, int cy, ScreenMode *out);
// The current screen: the setting screen.size ("240x320"), or 240x320 when
// it is not set or names no screen the device has.
ScreenMode CurrentScreen();
// A length given for 96 dpi, at the current screen's dpi.
int ScaleForScreen(int px96);
// The navigation bar's height: 26 pixels at 96 dpi.
int NavigationBarHeight();

}  // namespace wince
