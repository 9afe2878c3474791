/*
 * Opens the options sheet that talkres.dll exports, keeping the module loaded just for that call.
 */
#include "optionshost.h"

namespace phoneapp {

typedef int(WINAPI *PFN_CreateVTOpt)(HWND);

// `why` must not be null, since both failure paths write through it.
bool RunVideoCallOptions(HWND owner, std::string *why)
{
    HMODULE talkres = LoadLibraryW(u"talkres.dll");
    if (!talkres) {
        *why = "talkres.dll is not in the image's \\Windows (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    PFN_CreateVTOpt create = (PFN_CreateVTOpt)(void (*)(void))GetProcAddressW(talkres, u"CreateVTOpt");
    if (!create) {
        FreeLibrary(talkres);
        *why = "talkres.dll has no CreateVTOpt";
        return false;
    }
    create(owner);
    // Unloaded after the call returns, because the running code belongs to the module.
    FreeLibrary(talkres);
    return true;
}

}  // namespace phoneapp
