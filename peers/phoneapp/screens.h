// The phone's screens and the talkres templates they are built from.
//
// The host finds a template by id through talkres's module handle and makes
// its dialog at the work area's origin: the dial pad and the call screens as
// children of the phone's window, the incoming-call alert as a child too
// (its templates are child windows), the pop-up lists as windows of their
// own. ScreenTemplate is the one table of which template each screen uses
// at each device screen size (see screens.cpp); where talkres has no usable
// template for a size the table names the 240x320 or 320x240 one drawn at
// twice its size, and at 480x800 and 800x480 the alert and the pop-ups sit
// inside the empty frames 8138 and 8139, which are the work area's size.
//
// A screen whose controls would reach past the area it is shown in (the
// 240-pixel-high landscape templates under the navigation and menu bars,
// for one) is drawn smaller until it fits, so nothing is cut off.
#pragma once

#include <windows.h>

#include <string>

namespace phoneapp {

enum class PhoneScreen {
    DialPad,     // the twelve keys, the accumulator, Talk, the video-call button
    Call,        // a call: the caller lines, the elapsed time, End
    CallAlert,   // an incoming call: the caller, Answer and Ignore on the soft keys
    CallerList,  // pop-up: the calls in progress ("Private")
    ListView,    // pop-up: a list to choose from (the menu)
};

// "dialpad", "call", "alert", "callers", "list".
const char *PhoneScreenName(PhoneScreen s);
// Whether the screen is a pop-up list (a window of its own).
bool IsPopup(PhoneScreen s);

// Where a screen's template comes from at one device screen size.
struct TemplateChoice {
    int id = 0;           // the template's resource id in talkres
    int scale = 1;        // 2: every rectangle at twice its size
    int frame = 0;        // the frame template the screen sits in (0: none)
};

// The template of `screen` at a device screen of cx x cy; false for a size
// the device does not have.
bool ScreenTemplate(PhoneScreen screen, int cx, int cy, TemplateChoice *out);

// Makes the dialog of talkres's template `id` at (0, 0) of `parent`: as its
// child (`child`), else as a window of its own owned by it (a pop-up without
// a caption: the navigation bar shows its title). Null with *why when the
// template is missing or makes no dialog.
HWND CreateFromTemplate(HMODULE talkres, int id, HWND parent, bool child, DLGPROC proc, LPARAM param,
                        std::string *why);

// Scales the dialog's controls by `scale` (the parked ones, at x 999 and
// the layout helpers at x -1, keep their places), made smaller across or
// down, each on its own, where the controls would then reach past `area`
// (the size the dialog is shown at). The dialog itself is sized to `area`.
// Returns the smaller of the two scales used.
double FitControls(HWND dlg, double scale, SIZE area);

}  // namespace phoneapp
