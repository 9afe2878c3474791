// The PNG pictures of handset layouts --png: each screen template of a
// module created as a real dialog of the platform (hidden, under a hidden
// window of its screen's size), drawn into a memory DC as its controls paint
// themselves, and a contact sheet of them all.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "coredll/dialogs/moduledialogs.h"

namespace handset {

// The screen a template is shown in and where the dialog sits on it: a
// template of a device screen's size fills it; a smaller one (the frames
// 480x696 and 800x376, the 1x1 named template) is placed in the work area,
// under the navigation bar, of the first device screen whose work area
// holds it (480x800, 800x480 and 240x320 for those). A template larger than
// every screen is shown at its own size.
struct TemplateScreen {
    int width = 0, height = 0;
    int x = 0, y = 0;  // the dialog's top-left on the screen
};
TemplateScreen ScreenFor(int cx, int cy);

// A picture as XRGB words, width * height of them, rows top-down.
struct Shot {
    std::string name;
    int width = 0, height = 0;
    int template_width = 0, template_height = 0;  // the template's own size, for the sheet's labels
    std::vector<uint32_t> pixels;
};

// Creates the dialog of one template of the module and draws it onto its
// screen (TemplateScreen): the area around the dialog dark grey, the dialog
// as it paints itself. The host's window classes the template names must
// be registered (the host's own, phoneapp::RegisterHostClasses, or
// RegisterPlaceholderClasses). False with *why when the
// dialog cannot be created or GDI refuses the picture.
bool DrawTemplate(HMODULE module, const wince::ModuleDialog &d, Shot *out, std::string *why);

// The contact sheet of the shots: each scaled (area-averaged) into a cell of
// a grid, with its name and its template's size under it. False with *why when GDI refuses
// the sheet.
bool ContactSheet(const std::vector<Shot> &shots, Shot *out, std::string *why);

// Registers the host phone application's classes, and placeholders for any
// other class that `all` names and that nobody registered, and
// draws each template of `drawn` into *out, in order. False with *why at
// the first that cannot be drawn.
bool DrawTemplates(HMODULE module, const std::vector<wince::ModuleDialog> &all,
                   const std::vector<const wince::ModuleDialog *> &drawn, std::vector<Shot> *out, std::string *why);

// DrawTemplates, then writes DIR/<template>.png and
// DIR/contact-sheet.png of them through WriteFileReplacing. False with
// *why naming the template or the file and the cause; a file written
// before a failure stays, none is left half written.
bool WriteTemplatePictures(HMODULE module, const std::vector<wince::ModuleDialog> &all,
                           const std::vector<const wince::ModuleDialog *> &drawn, const std::string &dir,
                           std::string *why);

}  // namespace handset
