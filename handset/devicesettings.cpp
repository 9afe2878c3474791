/*
 * Keeps the table of device settings and the checks that turn typed text into the form the store
 * holds. A caller finds a row with FindDeviceSetting, or walks them from DeviceSettings, and
 * passes the text to the row's check. A check returns true with *stored filled, or false with
 * *stored untouched and the complaint in *why, so the result must be tested before *stored is
 * used. The checks never write to the store themselves; ProvisionDeviceSettings does, putting the
 * fallback values of the marked rows into it.
 */
#include "devicesettings.h"

#include <cctype>
#include <cstdio>
#include <cstdint>

#include "cli.h"
#include "device/clock.h"
#include "device/store.h"
#include "device/text.h"
#include "regfile.h"

namespace handset {
namespace {

// True for an empty string as well, so callers that need at least one digit must check the length
// themselves, as Digits does through min. The cast is needed because isdigit is undefined for
// negative char values, which bytes above 0x7F can be.
bool AllDigits(const std::string &s)
{
    for (char c : s)
        if (!isdigit((unsigned char)c))
            return false;
    return true;
}

bool LanguageId(const std::string &v, std::string *stored, std::string *why)
{
    // The prefix is cut only when something follows it. A bare "0x" stays whole and then fails on
    // its 'x'.
    std::string hex = v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X') ? v.substr(2) : v;
    bool ok = !hex.empty() && hex.size() <= 4;
    for (char c : hex)
        ok = ok && isxdigit((unsigned char)c);
    if (!ok) {
        *why = "a language is a LANGID of up to 4 hex digits, such as 0409 (English, United States)";
        return false;
    }
    // The length check above keeps 4 - hex.size() from wrapping below zero. Padding and upper case
    // give each id one spelling: "0x40c" becomes "40c", then "040C".
    std::string out(4 - hex.size(), '0');
    for (char c : hex)
        out += (char)toupper((unsigned char)c);
    *stored = out;
    return true;
}

bool TimeZoneBias(const std::string &v, std::string *stored, std::string *why)
{
    // The range runs from UTC+14 (-840) to UTC-12 (720); the sign is the reverse of the usual UTC
    // offset. Writing the parsed number back makes the stored text plain decimal, so "0x3c" is
    // kept as "60".
    int64_t n;
    if (!ParseInt64(v, &n) || n < -840 || n > 720) {
        *why = "the time-zone bias is whole minutes from -840 to 720 (UTC = local time + bias; -60 for UTC+1)";
        return false;
    }
    *stored = std::to_string(n);
    return true;
}

// Shared by the network prefixes, with min and max both inclusive. The text is stored as typed and
// never converted to a number, because leading zeros count: "00" and "0" are different prefixes.
bool Digits(const std::string &v, size_t min, size_t max, const char *what, std::string *stored, std::string *why)
{
    if (!AllDigits(v) || v.size() < min || v.size() > max) {
        *why = std::string(what) + " is " + std::to_string(min) + " to " + std::to_string(max) + " digits";
        return false;
    }
    *stored = v;
    return true;
}

bool CountryCode(const std::string &v, std::string *stored, std::string *why)
{
    return Digits(v, 1, 3, "a country code", stored, why);
}

bool TrunkPrefix(const std::string &v, std::string *stored, std::string *why)
{
    // A minimum of 0 lets the empty string through, for a network whose national numbers have no
    // trunk prefix.
    return Digits(v, 0, 2, "a trunk prefix", stored, why);
}

bool InternationalPrefix(const std::string &v, std::string *stored, std::string *why)
{
    return Digits(v, 1, 4, "an international prefix", stored, why);
}

bool OnOff(const std::string &v, std::string *stored, std::string *why)
{
    if (v != "0" && v != "1") {
        *why = "the value is 0 (off) or 1 (on)";
        return false;
    }
    *stored = v;
    return true;
}

bool RegistryFault(const std::string &v, std::string *stored, std::string *why)
{
    if (!v.empty() && v != "all") {
        *why = "the value is all (every registry call fails) or empty (no fault)";
        return false;
    }
    *stored = v;
    return true;
}

// Keys separated by ';', stored in the short form the registry compares.
bool RegistryFaultKeys(const std::string &v, std::string *stored, std::string *why)
{
    // The list is built apart and handed over only when every key has parsed, so one bad key
    // rejects the whole value.
    std::string out;
    size_t i = 0;
    while (i < v.size()) {
        size_t j = v.find(';', i);
        if (j == std::string::npos)
            j = v.size();
        // Empty pieces are skipped, so doubled or trailing semicolons do no harm. In "a;;b" the
        // pieces start at 0, 2 and 3; the one at 2 has j == i and is dropped. A value of
        // semicolons alone is stored as empty.
        if (j > i) {
            regfile::Root root;
            std::u16string path;
            if (!regfile::ParseKeyPath(device::ToUtf16(v.substr(i, j - i)), &root, &path, why))
                return false;
            if (!out.empty())
                out += ';';
            out += device::ToUtf8(regfile::RootShortName(root));
            // A key that is only a root gets no trailing backslash.
            if (!path.empty())
                out += "\\" + device::ToUtf8(path);
        }
        // After the last piece j is v.size(), so i moves past the end and the loop stops.
        i = j + 1;
    }
    *stored = out;
    return true;
}

bool ModuleList(const std::string &v, std::string *stored, std::string *why)
{
    // Only folder separators are refused. The names are not looked up, so a misspelt module is
    // accepted, and an empty list passes too.
    for (char c : v) {
        if (c == '\\' || c == '/') {
            *why = "the ROM list names modules by their file names (camdial.exe,dpext.dll), without folders";
            return false;
        }
    }
    *stored = v;
    return true;
}

// One of the device's screens, width x height.
bool ScreenSize(const std::string &v, std::string *stored, std::string *why)
{
    // The text must match an entry exactly: "240X320" or a size with spaces is refused. These are
    // the sizes cli.h documents for handset boot and serve.
    static const char *const kScreens[] = {"240x320", "320x240", "240x240", "480x640",
                                           "640x480", "480x800", "800x480"};
    for (const char *s : kScreens) {
        if (v == s) {
            *stored = v;
            return true;
        }
    }
    *why = "a screen the device has: 240x320, 320x240, 240x240 (96 dpi), 480x640, 640x480, 480x800, "
           "800x480 (192 dpi)";
    return false;
}

bool ClockOffset(const std::string &v, std::string *stored, std::string *why)
{
    int64_t n;
    // Negative offsets are allowed and put the device behind the host. One second is 10000000
    // units, so an hour ahead is 36000000000.
    if (!ParseInt64(v, &n)) {
        *why = "the clock offset is a whole number of 100-nanosecond units";
        return false;
    }
    *stored = std::to_string(n);
    return true;
}

// A FILETIME count a SYSTEMTIME can show (1601 to 30827), or empty: the clock runs.
bool ClockFrozen(const std::string &v, std::string *stored, std::string *why)
{
    int64_t n;
    // Empty has to be handled before parsing, since it means a running clock and is not the same
    // as "0", which freezes the clock at the start of 1601.
    if (v.empty()) {
        *stored = v;
        return true;
    }
    if (!ParseInt64(v, &n) || n < 0 || n > device::kMaxSystemFileTime) {
        *why = "the frozen time is a FILETIME count (100-nanosecond units since 1601, up to 30827), or empty "
               "for a running clock";
        return false;
    }
    *stored = std::to_string(n);
    return true;
}

bool BatteryPercent(const std::string &v, std::string *stored, std::string *why)
{
    uint32_t n;
    // 101 to 254 are refused; 255 passes only as the mark for no reading. The value is stored in
    // decimal whichever way it was typed.
    if (!ParseUint32(v, &n) || (n > 100 && n != 255)) {
        *why = "the battery percentage is 0 to 100, or 255 for no reading (handset battery sets it with its state)";
        return false;
    }
    *stored = std::to_string(n);
    return true;
}

bool BatteryFlags(const std::string &v, std::string *stored, std::string *why)
{
    uint32_t n;
    if (!ParseUint32(v, &n) || n > 0xFF) {
        *why = "the battery flags are a byte: 0x01 high, 0x02 low, 0x04 critical, 0x08 charging, 0x80 no battery";
        return false;
    }
    // The range check above bounds the text to four characters and its terminator, so 8 bytes are
    // enough. Flags are stored as two lower-case hex digits: 9 (high and charging) becomes "0x09".
    char buf[8];
    snprintf(buf, sizeof buf, "0x%02x", n);
    *stored = buf;
    return true;
}

// The allowed list must end in a null pointer, which is what stops the loop. Callers that accept
// an empty value list "" as an entry of its own. The comparison is case-sensitive, and what is the
// full complaint, not a name to build one from.
bool OneOf(const std::string &v, const char *const *allowed, const char *what, std::string *stored,
           std::string *why)
{
    for (const char *const *a = allowed; *a; ++a) {
        if (v == *a) {
            *stored = v;
            return true;
        }
    }
    *why = what;
    return false;
}

bool LedFault(const std::string &v, std::string *stored, std::string *why)
{
    static const char *const kAllowed[] = {"", "missing", "closed", nullptr};
    return OneOf(v, kAllowed, "the value is missing (no LED1: device), closed (opens wait) or empty (no fault)",
                 stored, why);
}

bool PowerFault(const std::string &v, std::string *stored, std::string *why)
{
    static const char *const kAllowed[] = {"", "fail", nullptr};
    return OneOf(v, kAllowed, "the value is fail (GetSystemPowerStatusEx fails) or empty (no fault)", stored, why);
}

// "fail" or empty: a fault that makes one platform call fail.
bool FailFault(const std::string &v, std::string *stored, std::string *why)
{
    static const char *const kAllowed[] = {"", "fail", nullptr};
    return OneOf(v, kAllowed, "the value is fail (the call fails) or empty (no fault)", stored, why);
}

// A 32-bit answer: decimal (negative too) or 0x hex, as an HRESULT is written.
bool Answer32(const std::string &v, std::string *stored, std::string *why)
{
    int64_t n;
    uint32_t u;
    // Unsigned is tried first so that an HRESULT typed in hex is accepted: 0x80004005 is stored as
    // "2147500037".
    if (ParseUint32(v, &u)) {
        *stored = std::to_string(u);
        return true;
    }
    // Non-negative values were settled above, so only negatives down to INT32_MIN remain. They
    // keep their sign in the store: "-2147467259" has the same 32 bits as 0x80004005 but is stored
    // as different text.
    if (ParseInt64(v, &n) && n >= INT32_MIN && n < 0) {
        *stored = std::to_string(n);
        return true;
    }
    *why = "an answer is a 32-bit number, decimal or 0x hex (0x80004005)";
    return false;
}

// Each row gives the name, the fallback, whether provisioning writes it, the description and the
// check, which is null for rows that have none here; test it before calling. Fallbacks must
// already be in stored form ("0409", "0x01"), because ProvisionDeviceSettings writes them without
// running the check. New rows go before the closing one, whose null name ends every loop over the
// table.
const DeviceSetting kSettings[] = {
    {"ui.language", "0409", true, "UI language, a LANGID in hex", LanguageId},
    {"timezone.bias", "0", true, "time zone as a bias in minutes (UTC = local time + bias)", TimeZoneBias},
    {"network.country_code", "49", true, "home network: country code, for number matching", CountryCode},
    {"network.trunk_prefix", "0", true, "home network: trunk prefix of national numbers", TrunkPrefix},
    {"network.international_prefix", "00", true, "home network: international prefix", InternationalPrefix},
    {"screen.size", "240x320", false, "the screen, width x height in pixels (a rotation swaps them)", ScreenSize},
    {"clock.offset", "0", false, "device clock minus host clock, in 100 ns units (SetSystemTime sets it)",
     ClockOffset},
    {"clock.frozen", "", false,
     "tests: the device clock stands still at this FILETIME (100 ns units since 1601; SetSystemTime moves it); "
     "empty: it runs",
     ClockFrozen},
    {"rom.exclude", "", false, "modules left out of the ROM, e.g. camdial.exe,dpext.dll", ModuleList},
    {"trace.registry", "0", false, "1: every registry call is written to the event log (reg.*)", OnOff},
    {"trace.modules", "0", false, "1: every GetProcAddressW lookup is written to the event log (module.proc)",
     OnOff},
    {"fault.registry", "", false, "all: every registry call fails", RegistryFault},
    {"fault.registry.key", "", false, "registry calls reaching these keys fail (KEY;KEY...)", RegistryFaultKeys},
    {"battery.percent", "100", false, "battery percentage, 0-100 or 255 for no reading (handset battery)",
     BatteryPercent},
    {"battery.flags", "0x01", false, "battery flags: 0x01 high, 0x02 low, 0x04 critical, 0x08 charging, 0x80 none",
     BatteryFlags},
    {"battery.acline", "0", false, "1: on external power", OnOff},
    {"led.state", "off", false, "the notification LED as its driver last set it: off, blink1, blink2", nullptr},
    {"fault.led", "", false, "missing: no LED1: device; closed: opens of LED1: wait until lifted", LedFault},
    {"fault.power", "", false, "fail: GetSystemPowerStatusEx fails", PowerFault},
    {"fault.alloc", "", false, "fail: LocalAlloc fails (a device out of memory)", FailFault},
    {"fault.modulepath", "", false, "fail: GetModuleFileNameW of a program's own module fails", FailFault},
    {"image.provisioned", "", false, "when and from where handset image init provisioned the image", nullptr},
    {"worker.answer.1355", "0", false, "the worker window's answer to a dial request (2 takes it over)", Answer32},
    {"worker.answer.1365", "0", false, "the worker window's answer to PhExtFormatPhoneNumber's message", Answer32},
    {"worker.answer.1375", "0", false, "the worker window's answer to IsImmediateDialRequestRequired's", Answer32},
    {"worker.answer.1389", "0", false, "the worker window's answer to RelayPair (an HRESULT)", Answer32},
    {"worker.answer.1390", "0", false, "the worker window's answer to RelayBuffer (an HRESULT)", Answer32},
    {"worker.answer.1391", "0", false, "the worker window's answer to RelaySignal (an HRESULT)", Answer32},
    {"dpext.answer.preprocess", "1", false, "dpext.dll's PreprocessDialRequest answer (1 dial, 2 taken)", Answer32},
    {"dpext.answer.immediate", "0", false, "dpext.dll's IsImmediateDialRequestRequired answer", Answer32},
    // The video-telephony stand-in's simulated network, set with handset network.
    {"vtnet.allcall.active", "0", false, "network: unconditional forwarding on (1) or off (0)", nullptr},
    {"vtnet.allcall.number", "", false, "network: unconditional forwarding number", nullptr},
    {"vtnet.busy.active", "0", false, "network: forwarding when busy on (1) or off (0)", nullptr},
    {"vtnet.busy.number", "", false, "network: forwarding number when busy", nullptr},
    {"vtnet.noans.active", "0", false, "network: forwarding on no reply on (1) or off (0)", nullptr},
    {"vtnet.noans.number", "", false, "network: forwarding number on no reply", nullptr},
    {"vtnet.noans.time", "20", false, "network: no-reply delay in seconds", nullptr},
    {"vtnet.unavailable.active", "0", false, "network: forwarding when not reachable on (1) or off (0)", nullptr},
    {"vtnet.unavailable.number", "", false, "network: forwarding number when not reachable", nullptr},
    {"vtnet.version", "1", false, "Velmor3GVT.dll's version value", nullptr},
    {"vtnet.delay_ms", "300", false, "network: milliseconds from a request to its answer", nullptr},
    {"vtnet.silent", "0", false, "network: 1, requests get no answer", nullptr},
    {"vtnet.fault", "none", false, "network: test fault (twice, cross, late)", nullptr},
    {"vtnet.fail_next.query", "0", false, "network: that many of the next queries fail", nullptr},
    {"vtnet.fail_next.set", "0", false, "network: that many of the next updates fail", nullptr},
    {nullptr, nullptr, false, nullptr, nullptr},
};

}  // namespace

// The table has no separate count; callers walk it until a row with a null name.
const DeviceSetting *DeviceSettings() { return kSettings; }

// Exact, case-sensitive search. The result points into the static table, so it stays valid and
// must not be freed; null means the name is unknown.
const DeviceSetting *FindDeviceSetting(const std::string &name)
{
    for (const DeviceSetting *s = kSettings; s->name; ++s)
        if (name == s->name)
            return s;
    return nullptr;
}

bool ProvisionDeviceSettings()
{
    device::Store *store = device::Store::Get();
    if (!store)
        return false;
    // Rows without the mark are skipped and nothing is written for them. A marked setting is
    // overwritten with its fallback even if it already has another value, and the first failed
    // write ends the loop with the later rows not attempted.
    for (const DeviceSetting *s = kSettings; s->name; ++s)
        if (s->provisioned && !store->SetSetting(s->name, s->fallback))
            return false;
    return true;
}

}  // namespace handset
