// The host phone application's entry to the video-call options: talkres's
// CreateVTOpt called on the calling thread (the host's UI thread), as the
// phone application calls it from its menu.
#pragma once

#include <windows.h>

#include <string>

namespace phoneapp {

// Loads talkres.dll from the image's \Windows, runs its options sheet owned
// by `owner` until it closes, and unloads it. False (with the cause) when
// talkres or its CreateVTOpt export is missing; true once the sheet closed.
bool RunVideoCallOptions(HWND owner, std::string *why);

}  // namespace phoneapp
