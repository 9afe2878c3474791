// The phone's screens and the talkres templates they are built from.
//
// The host finds a template by id through talkres's module handle and makes
// it a child of the phone's window at the window's origin (the work area's).
// ScreenTemplate is the one table of which template each screen uses at
// each device screen size; where talkres has no usable template for a size
// the table names the 240x320 or 320x240 one, drawn at twice its size.
#pragma once

#include <windows.h>

#include <string>

namespace phoneapp {

enum class PhoneScreen {
    DialPad,    // the twelve keys, the accumulator, Talk, the video-call key
    Call,       // a call in progress: the caller lines, End
    CallAlert,  // an incoming call: Answer, Reject
};

const char *PhoneScreenName(PhoneScreen s);

// Where a screen's template comes from at one device screen size.
struct TemplateChoice {
    int id = 0;            // the template's resource id in talkres
    bool doubled = false;  // every rectangle drawn at twice its size
    int frame = 0;         // a frame template the screen sits in (0: none)
};

// The template of `screen` at a device screen of cx x cy; false for a size
// the device does not have.
bool ScreenTemplate(PhoneScreen screen, int cx, int cy, TemplateChoice *out);

// Makes the screen's dialog from talkres's template as a child of `parent`
// at (0, 0), doubled when the choice says so. Null with *why when the
// template is missing or does not make a dialog.
HWND CreateScreen(HMODULE talkres, const TemplateChoice &choice, HWND parent, DLGPROC proc, LPARAM param,
                  std::string *why);

}  // namespace phoneapp
