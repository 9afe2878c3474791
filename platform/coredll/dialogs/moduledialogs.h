// Every dialog template of a module's own resource section, parsed: for the
// tools that show layouts and for the tests that check them.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "dialogs/dlgtemplate.h"

namespace wince {

struct ModuleDialog {
    ResName name;
    uint16_t language = 0;
    bool parsed = false;
    std::string error;  // why it did not parse
    DlgTemplate dialog;
};

// The RT_DIALOG resources of the module's own section in enumeration order
// (names first, then ids), every language of each. False when the module
// has none or is not a module.
WINCE_PLATFORM_API bool ReadModuleDialogs(HMODULE module, std::vector<ModuleDialog> *out);

// "22509" or the resource's name.
WINCE_PLATFORM_API std::string ResNameText(const ResName &n);

}  // namespace wince
