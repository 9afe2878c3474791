// The phone's hardware keys by name: the one list that the phone's window,
// the scenarios ("press vt") and the web view's page (told it by the
// server) use, so a key means the same virtual key everywhere.
//
//   0-9 * #          the dial pad ('0'-'9', VK_TSTAR, VK_TPOUND; "star" and
//                    "pound" name the last two too)
//   talk end         VK_TTALK, VK_TEND
//   vt               the video-call key, kVideoCallKey (VK_APP1)
//   soft1 soft2      the soft keys (the screen's owner routes them to the
//                    foreground window's menu bar)
//   up down left right action   the d-pad and its middle (VK_RETURN)
//   back esc home    Backspace (deletes a digit), Esc (closes a pop-up),
//                    the home key
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

namespace phoneapp {

// The video-call key (a hardware key of the device): VK_APP1.
constexpr UINT kVideoCallKey = VK_APP1;

struct PhoneKey {
    const char *name;
    UINT vk;
};

extern const PhoneKey kPhoneKeys[];
extern const size_t kPhoneKeyCount;

// The virtual key of a key's name; 0 when no key has that name.
UINT PhoneKeyByName(const std::string &name);

// {"0":48,...,"vt":193,...}: the keys as the web view's page is told them.
std::string PhoneKeysJson();

}  // namespace phoneapp
