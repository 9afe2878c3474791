/*
 * Loads the panel library for one modal run of its settings sheet, then releases it; false with
 * *why means the sheet was never started.
 */
#include "panelhost.h"

#include "controlpanel.h"

namespace controlpanel {

bool OpenPhoneSettings(HWND owner, std::string *why, int *result)
{
    HMODULE panel = LoadLibraryW(u"controlpanel.dll");
    if (!panel) {
        *why = "controlpanel.dll is not in the image's \\Windows (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    PFN_RunPhoneSettings run = (PFN_RunPhoneSettings)(void (*)(void))GetProcAddressW(panel, u"RunPhoneSettings");
    if (!run) {
        FreeLibrary(panel);
        *why = "controlpanel.dll has no RunPhoneSettings";
        return false;
    }
    // A cancelled (0) or failed (-1) sheet still makes this function return true; only *result
    // tells them apart.
    const int r = run(owner);
    if (result)
        *result = r;
    FreeLibrary(panel);
    return true;
}

}  // namespace controlpanel
