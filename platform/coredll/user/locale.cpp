// The device's languages: the user interface language is the device
// setting ui.language (four hex digits, "0x" allowed: "0407"); a value
// that is missing, empty or not a language id (more than four digits,
// not hex, zero) gives English (United States), 0x0409. The user's and
// the system's language and locale follow it (sort order 0: the locale
// id is the language id).

#include <windows.h>

#include <cstdlib>
#include <string>

#include "../device/store.h"

namespace {

constexpr LANGID kEnglishUs = 0x0409;

LANGID DeviceLanguage()
{
    device::Store *s = device::Store::Get();
    if (!s)
        return kEnglishUs;
    std::string v = s->Setting("ui.language", "");
    if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X'))
        v.erase(0, 2);
    if (v.empty() || v.size() > 4 || v.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return kEnglishUs;
    const unsigned long id = strtoul(v.c_str(), nullptr, 16);
    return id ? (LANGID)id : kEnglishUs;
}

}  // namespace

extern "C" {

LANGID GetUserDefaultUILanguage(void) { return DeviceLanguage(); }
LANGID GetSystemDefaultUILanguage(void) { return DeviceLanguage(); }
LANGID GetSystemDefaultLangID(void) { return DeviceLanguage(); }
LANGID GetUserDefaultLangID(void) { return DeviceLanguage(); }
LCID GetUserDefaultLCID(void) { return (LCID)DeviceLanguage(); }
LCID GetSystemDefaultLCID(void) { return (LCID)DeviceLanguage(); }

}  // extern "C"
