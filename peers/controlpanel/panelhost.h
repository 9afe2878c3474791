// Opening the phone settings control panel from a program of the device (the
// handset's verb, the host phone application's menu): controlpanel.dll
// loaded from the image's \Windows, its sheet run on the calling thread,
// which must be a UI thread, and the module unloaded when the sheet closes.
#pragma once

#include <windows.h>

#include <string>

namespace controlpanel {

// Runs the phone settings sheet owned by `owner` (may be null) until it
// closes; *result (when given) is the sheet's result (1 OK, 0 cancelled,
// -1 not made). False, with the cause, when controlpanel.dll or its
// RunPhoneSettings export is missing.
bool OpenPhoneSettings(HWND owner, std::string *why, int *result = nullptr);

}  // namespace controlpanel
