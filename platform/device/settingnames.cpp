/*
 * Holds the table of every setting name the device accepts, with a fallback text and, for most
 * rows, a check that turns a typed value into the text to be stored. A lookup walks the table from
 * the top and hands back the first row whose name fits, either exactly or through a pattern with a
 * variable part in angle brackets. The row's check then either fills the stored text and returns
 * true, or fills the reason and returns false with the stored text untouched. Most numeric checks
 * share one parser and write the number back in decimal, so different spellings of a value end up
 * as the same text. Nothing here keeps changing state; the one function that writes puts the
 * fallbacks of the provisioned rows into a store.
 */
#include "settingnames.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "clock.h"
#include "retention.h"
#include "store.h"

namespace device {
namespace {

using Check = bool (*)(const std::string &, std::string *, std::string *);

// Parses into 64 bits first and checks the range before narrowing. Otherwise 4294967296 would turn
// into 0 and -1 into 4294967295, and both would pass the callers' own limits or fail them for the
// wrong reason. *out is left alone on failure.
bool ParseUnsigned32(const std::string &text, uint32_t *out)
{
    int64_t v;
    if (!ParseSettingNumber(text, &v) || v < 0 || v > 0xFFFFFFFFll)
        return false;
    *out = (uint32_t)v;
    return true;
}

// True for empty text as well, so a caller that needs at least one digit must see to that itself:
// Digits through its minimum, ProcessId through the number parser, MatchesSetting through its
// length test.
bool AllDigits(const std::string &s)
{
    for (char c : s)
        if (!isdigit((unsigned char)c))
            return false;
    return true;
}

// Accepts the id with or without 0x and stores exactly four upper-case digits: 0x409 becomes 409
// and then 0409, and c0a becomes 0C0A. A bare "0x" is too short to lose its prefix and fails on
// the x.
bool LanguageId(const std::string &v, std::string *stored, std::string *why)
{
    std::string hex = v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X') ? v.substr(2) : v;
    bool ok = !hex.empty() && hex.size() <= 4;
    for (char c : hex)
        ok = ok && isxdigit((unsigned char)c);
    if (!ok) {
        *why = "a language is a LANGID of up to 4 hex digits, such as 0409 (English, United States)";
        return false;
    }
    // The length test above guarantees at most four digits here; without it the unsigned
    // subtraction would wrap to a huge count.
    std::string out(4 - hex.size(), '0');
    for (char c : hex)
        out += (char)toupper((unsigned char)c);
    *stored = out;
    return true;
}

// Stores the parsed number and not the typed text, so +60 and 0x3C both become 60. The message
// spells the limits out, so it has to change together with kMinTimeZoneBias and kMaxTimeZoneBias.
bool TimeZoneBias(const std::string &v, std::string *stored, std::string *why)
{
    int64_t n;
    if (!ParseSettingNumber(v, &n) || n < kMinTimeZoneBias || n > kMaxTimeZoneBias) {
        *why = "the time-zone bias is whole minutes from -840 to 720 (UTC = local time + bias; -60 for UTC+1)";
        return false;
    }
    *stored = std::to_string(n);
    return true;
}

// Stores the digits as typed and never as a number, because leading zeros count in a dialling
// prefix: 00 must not become 0. The length limits include both ends, and `what` starts the error
// sentence.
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

// The minimum of 0 lets the empty text through, for a network without a trunk prefix.
bool TrunkPrefix(const std::string &v, std::string *stored, std::string *why)
{
    return Digits(v, 0, 2, "a trunk prefix", stored, why);
}

bool InternationalPrefix(const std::string &v, std::string *stored, std::string *why)
{
    return Digits(v, 1, 4, "an international prefix", stored, why);
}

// A FILETIME count a SYSTEMTIME can show (1601 to 30827), or empty: the clock runs.
bool ClockFrozen(const std::string &v, std::string *stored, std::string *why)
{
    int64_t n;
    // Empty has to be accepted before parsing, since ParseSettingNumber refuses it.
    if (v.empty()) {
        *stored = v;
        return true;
    }
    if (!ParseSettingNumber(v, &n) || n < 0 || n > kMaxSystemFileTime) {
        *why = "the frozen time is a FILETIME count (100-nanosecond units since 1601, up to 30827), or empty "
               "for a running clock";
        return false;
    }
    *stored = std::to_string(n);
    return true;
}


// A process id as the store's reader compares it with getpid(): 1 to the
// largest pid_t.
bool ProcessId(const std::string &v, std::string *stored, std::string *why)
{
    int64_t n;
    // The digit test comes first because ParseSettingNumber alone would also take +12 or 0x10.
    // Empty text passes the digit test and is refused by the parser. Leading zeros are dropped, so
    // 007 is stored as 7, which keeps the text equal to a plainly printed process id.
    if (!AllDigits(v) || !ParseSettingNumber(v, &n) || n < 1 || n > INT32_MAX) {
        *why = "a process id is a whole number from 1 to 2147483647";
        return false;
    }
    *stored = std::to_string(n);
    return true;
}

bool OnOff(const std::string &v, std::string *stored, std::string *why)
{
    // Compares text and not numbers, so 00, 0x1 and "on" are all refused and the stored value is a
    // single character.
    if (v != "0" && v != "1") {
        *why = "the value is 0 (off) or 1 (on)";
        return false;
    }
    *stored = v;
    return true;
}

// Exact, case-sensitive match against a list that must end in nullptr, or the loop runs off its
// end. `what` is the complete error message, not a noun to build one from. The empty value is
// accepted only where the list contains "".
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

bool RegistryFault(const std::string &v, std::string *stored, std::string *why)
{
    // The empty string is a real entry meaning no fault; the null pointer after it is what ends
    // the list.
    static const char *const kAllowed[] = {"", "all", nullptr};
    return OneOf(v, kAllowed, "the value is all (every registry call fails) or empty (no fault)", stored, why);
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

// "read" or empty: the store's statement steps fail.
bool StoreFault(const std::string &v, std::string *stored, std::string *why)
{
    static const char *const kAllowed[] = {"", "read", nullptr};
    return OneOf(v, kAllowed, "the value is read (every statement step of the store fails) or empty (no fault)",
                 stored, why);
}

bool NoSpaceFault(const std::string &v, std::string *stored, std::string *why)
{
    static const char *const kAllowed[] = {"", "nospace", nullptr};
    return OneOf(v, kAllowed, "the value is nospace (file writes fail: no space left) or empty (no fault)", stored,
                 why);
}

// "fail" or empty: a fault that makes one platform call fail.
bool FailFault(const std::string &v, std::string *stored, std::string *why)
{
    static const char *const kAllowed[] = {"", "fail", nullptr};
    return OneOf(v, kAllowed, "the value is fail (the call fails) or empty (no fault)", stored, why);
}

// The calls table's operations that fault.calls can make fail, comma-separated.
bool CallsFault(const std::string &v, std::string *stored, std::string *why)
{
    // This list has no "" entry, unlike the single-word faults, so an empty item between commas is
    // refused. The wholly empty value is let through by the loop condition instead.
    static const char *const kAllowed[] = {"submit", "claim", "state", "count", "list", "all", nullptr};
    size_t i = 0;
    // The <= is there to catch a trailing comma. For "claim," (6 characters) the first item ends
    // at 5 and i becomes 6, so the loop runs once more, finds an empty item and refuses the value.
    // Without a trailing comma, i ends at size + 1 and the loop stops: "submit,claim" has 12
    // characters and leaves i at 13.
    while (!v.empty() && i <= v.size()) {
        size_t end = v.find(',', i);
        if (end == std::string::npos)
            end = v.size();
        // Only receives OneOf's copy of the word and is then dropped; the list is stored whole, as
        // typed, once each item has passed.
        std::string item;
        if (!OneOf(v.substr(i, end - i), kAllowed,
                   "the value lists operations of the calls table that fail: submit, claim, state, count, list "
                   "(comma-separated), all, or is empty (no fault)",
                   &item, why))
            return false;
        i = end + 1;
    }
    *stored = v;
    return true;
}

bool ContactsFault(const std::string &v, std::string *stored, std::string *why)
{
    static const char *const kAllowed[] = {"", "qi", "logon", "release", nullptr};
    return OneOf(v, kAllowed, "the value is qi, logon, release or empty (no fault)", stored, why);
}

// The registry's roots as a key list names them, and the short form the
// registry compares a fault key by.
struct RootName {
    // `name` is the long spelling accepted on input; `short_name` is accepted too and is the one
    // written to the stored key.
    const char *name, *short_name;
};
const RootName kRootNames[] = {
    {"HKEY_CLASSES_ROOT", "HKCR"},
    {"HKEY_CURRENT_USER", "HKCU"},
    {"HKEY_LOCAL_MACHINE", "HKLM"},
    {"HKEY_USERS", "HKU"},
};

bool SameAsciiWord(const std::string &a, const char *b) { return strcasecmp(a.c_str(), b) == 0; }

// One key of a list: ROOT or ROOT\path, without empty names in the path.
bool FaultKey(const std::string &key, std::string *out, std::string *why)
{
    // Without a backslash, find gives npos and substr takes the whole key as the root, so a bare
    // HKLM is a valid key. The root is matched without regard to case, while the path keeps the
    // case it was typed in: hkey_local_machine\Software\X is stored as HKLM\Software\X.
    size_t slash = key.find('\\');
    std::string root = key.substr(0, slash);
    const RootName *found = nullptr;
    for (const auto &r : kRootNames)
        if (SameAsciiWord(root, r.name) || SameAsciiWord(root, r.short_name))
            found = &r;
    if (!found) {
        *why = "unknown root key '" + root +
               "' (HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, HKEY_CLASSES_ROOT, HKEY_USERS or HKLM, HKCU, HKCR, HKU)";
        return false;
    }
    std::string path = slash == std::string::npos ? std::string() : key.substr(slash + 1);
    // The test applies only when a backslash was present, which separates "HKLM" (the root itself,
    // accepted) from "HKLM\" (an empty path, refused).
    if (slash != std::string::npos &&
        (path.empty() || path.front() == '\\' || path.back() == '\\' || path.find("\\\\") != std::string::npos)) {
        *why = "empty key name in '" + key + "' (a doubled or trailing backslash)";
        return false;
    }
    *out = found->short_name;
    if (!path.empty())
        *out += "\\" + path;
    return true;
}

// Keys separated by ';', stored in the short form the registry compares.
bool RegistryFaultKeys(const std::string &v, std::string *stored, std::string *why)
{
    // The result is collected locally, so a bad key late in the list leaves *stored as it was.
    std::string out;
    size_t i = 0;
    while (i < v.size()) {
        size_t j = v.find(';', i);
        if (j == std::string::npos)
            j = v.size();
        // Empty parts are skipped here and not refused as in CallsFault: "HKLM;;HKCU;" is stored
        // as "HKLM;HKCU". Text made only of semicolons is stored as empty.
        if (j > i) {
            std::string key;
            if (!FaultKey(v.substr(i, j - i), &key, why))
                return false;
            // The separator goes in front of each key but the first, so skipped parts leave no
            // stray semicolon behind.
            if (!out.empty())
                out += ';';
            out += key;
        }
        i = j + 1;
    }
    *stored = out;
    return true;
}

// Only folder separators are refused. The names are not looked up and the text is stored
// unchanged, so a misspelt module name is accepted without a message.
bool ModuleList(const std::string &v, std::string *stored, std::string *why)
{
    if (v.find_first_of("\\/") != std::string::npos) {
        *why = "the ROM list names modules by their file names (camdial.exe,dpext.dll), without folders";
        return false;
    }
    *stored = v;
    return true;
}

// A UTC date and time, "2026-01-31T12:00:00Z" (the Z may be left out), or
// empty.
bool RomTime(const std::string &v, std::string *stored, std::string *why)
{
    if (v.empty()) {
        *stored = v;
        return true;
    }
    int y, mo, d, h, mi, s, used = 0;
    static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The order of these tests matters. The sscanf result comes first, because the six fields are
    // unset unless all were read, and the month range comes before kDays[mo - 1], which it keeps
    // inside the array. %n does not count towards the 6; it gives the position after the seconds,
    // where the text must end or have a single Z left. kDays allows 29 for February, so the last
    // term refuses that day outside leap years: 2000-02-29 passes, 2100-02-29 does not.
    bool ok = sscanf(v.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &s, &used) == 6 &&
              (used == (int)v.size() || (used + 1 == (int)v.size() && v[used] == 'Z')) && y >= 1601 && y <= 30827 &&
              mo >= 1 && mo <= 12 && d >= 1 && d <= kDays[mo - 1] && h >= 0 && h <= 23 && mi >= 0 && mi <= 59 &&
              s >= 0 && s <= 59 && !(mo == 2 && d == 29 && !((y % 4 == 0 && y % 100 != 0) || y % 400 == 0));
    if (!ok) {
        *why = "the ROM time is a UTC date and time, YYYY-MM-DDTHH:MM:SSZ (2026-01-31T12:00:00Z), or empty";
        return false;
    }
    char buf[32];
    // Written out again from the numbers so that the stored form is uniform: sscanf also takes
    // fields of one digit and a missing Z, so 2026-1-5T3:04:05 becomes 2026-01-05T03:04:05Z.
    snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", y, mo, d, h, mi, s);
    *stored = buf;
    return true;
}

// One of the device's screens, width x height.
bool ScreenSize(const std::string &v, std::string *stored, std::string *why)
{
    // Sizes are compared as text, with both orientations listed since a rotation swaps width and
    // height. The largest, 480x800 at 4 bytes a pixel, is 1,536,000 bytes, exactly kScreenCapacity
    // in screen.h. A larger screen added here needs that constant raised too, or Publish refuses
    // its frames.
    static const char *const kScreens[] = {"240x320", "320x240", "240x240", "480x640",
                                           "640x480", "480x800", "800x480", nullptr};
    return OneOf(v, kScreens,
                 "a screen the device has: 240x320, 320x240, 240x240 (96 dpi), 480x640, 640x480, 480x800, "
                 "800x480 (192 dpi)",
                 stored, why);
}

// The clock's reader uses an offset only while it keeps the device's time
// inside what a SYSTEMTIME can show (1601 to 30827): the same range here.
bool ClockOffset(const std::string &v, std::string *stored, std::string *why)
{
    // The host time is read once, so the range test and the limits quoted in the message rest on
    // the same moment.
    int64_t n, now = HostFileTimeNow(), device_now;
    // The sum is made with an overflow check because n may be anything an int64_t holds, and a
    // wrapped sum could land inside the valid range. The accepted offsets move with the host
    // clock: with now at 1000, an offset of -1000 gives 0 and passes, while -1001 is refused.
    if (!ParseSettingNumber(v, &n) || __builtin_add_overflow(now, n, &device_now) || device_now < 0 ||
        device_now > kMaxSystemFileTime) {
        *why = "the clock offset is a whole number of 100-nanosecond units that keeps the device's time from "
               "1601 to 30827 (from " + std::to_string(-now) + " to " + std::to_string(kMaxSystemFileTime - now) +
               " now)";
        return false;
    }
    *stored = std::to_string(n);
    return true;
}

bool BatteryPercent(const std::string &v, std::string *stored, std::string *why)
{
    uint32_t n;
    // 101 to 254 are refused; 255 is the one value above 100 that is let through, as the mark for
    // no reading.
    if (!ParseUnsigned32(v, &n) || (n > 100 && n != 255)) {
        *why = "the battery percentage is 0 to 100, or 255 for no reading (handset battery sets it with its state)";
        return false;
    }
    *stored = std::to_string(n);
    return true;
}

bool BatteryFlags(const std::string &v, std::string *stored, std::string *why)
{
    uint32_t n;
    if (!ParseUnsigned32(v, &n) || n > 0xFF) {
        *why = "the battery flags are a byte: 0x01 high, 0x02 low, 0x04 critical, 0x08 charging, 0x80 no battery";
        return false;
    }
    // Flags are the one number stored in hex, with two lower-case digits, whatever way they were
    // typed: 9 becomes 0x09 and 129 becomes 0x81. Four characters and the terminator fit the
    // buffer.
    char buf[8];
    snprintf(buf, sizeof buf, "0x%02x", n);
    *stored = buf;
    return true;
}

// A 32-bit answer: decimal (negative too) or 0x hex, as an HRESULT is written.
bool Answer32(const std::string &v, std::string *stored, std::string *why)
{
    int64_t n;
    // The range joins the signed and the unsigned reading of 32 bits, so an HRESULT may be given
    // either way. 0x80004005 is stored as 2147500037 and -2147467259 stays as it is; both are the
    // same 32 bits, so whoever reads the setting has to narrow it to 32 bits before comparing.
    if (ParseSettingNumber(v, &n) && n >= INT32_MIN && n <= 0xFFFFFFFFll) {
        *stored = std::to_string(n);
        return true;
    }
    *why = "an answer is a 32-bit number, decimal or 0x hex (0x80004005)";
    return false;
}

// How many rows a table keeps (retention.h): 1 to 1,000,000,000.
bool RetainedCount(const std::string &v, std::string *stored, std::string *why)
{
    int64_t n;
    // 0 is refused, so a table cannot be told to keep nothing. The upper limit is written out in
    // the message and must follow kMaxRetained.
    if (!ParseSettingNumber(v, &n) || n < 1 || n > kMaxRetained) {
        *why = "the bound is a whole number from 1 to 1000000000";
        return false;
    }
    *stored = std::to_string(n);
    return true;
}

// How long a store write waits for another process's write lock, in ms.
bool BusyTimeout(const std::string &v, std::string *stored, std::string *why)
{
    int64_t n;
    // The upper limit is one hour; 0 is allowed and means no waiting.
    if (!ParseSettingNumber(v, &n) || n < 0 || n > 3600000) {
        *why = "the wait is a whole number of milliseconds from 0 to 3600000";
        return false;
    }
    *stored = std::to_string(n);
    return true;
}

// The first two name who keeps a setting, for the kept_by column. In the table below a row has
// either a kept_by name or a check, not both, so a null check marks a value that something other
// than a typed setting maintains. kConditions fills the part column: the words allowed in place of
// a pattern's angle brackets, split at the bars by OneOfWords. A pattern whose part is null takes
// digits instead. The last row, with a null name, ends every walk over the table and has to stay
// last.
constexpr const char *kByHandset = "the handset itself";
constexpr const char *kByNetwork = "handset network";
constexpr const char *kConditions = "allcall|busy|noans|unavailable";

// Rows: name, shape, fallback, meaning, part, kept_by, provisioned, test_only, check.
const SettingInfo kCatalogue[] = {
    {"ui.language", "LANGID, 4 hex digits", "0409", "UI language of the resources (.mui files)", nullptr, nullptr,
     true, false, LanguageId},
    {"timezone.bias", "minutes, -840 to 720", "0", "time zone as a bias in minutes (UTC = local time + bias)",
     nullptr, nullptr, true, false, TimeZoneBias},
    {"network.country_code", "1 to 3 digits", "49", "home network: country code, for number matching", nullptr,
     nullptr, true, false, CountryCode},
    {"network.trunk_prefix", "0 to 2 digits", "0", "home network: trunk prefix of national numbers", nullptr, nullptr,
     true, false, TrunkPrefix},
    {"network.international_prefix", "1 to 4 digits", "00", "home network: international prefix", nullptr, nullptr,
     true, false, InternationalPrefix},
    {"screen.size", "WIDTHxHEIGHT", "240x320", "the screen in pixels (a rotation swaps them)", nullptr, nullptr,
     false, false, ScreenSize},
    {"clock.offset", "number, 100 ns units", "0", "device clock minus host clock (SetSystemTime sets it)", nullptr,
     nullptr, false, false, ClockOffset},
    {"rom.exclude", "file names, comma-separated", "", "modules left out of the ROM, e.g. camdial.exe,dpext.dll",
     nullptr, nullptr, false, false, ModuleList},
    {"rom.time", "YYYY-MM-DDTHH:MM:SSZ (UTC) or empty", "",
     "the time of every ROM file in \\Windows (creation, access, write); empty: each module file's own time", nullptr,
     nullptr, false, false, RomTime},
    {"trace.registry", "0 or 1", "0", "1: every registry call is written to the event log (reg.*)", nullptr, nullptr,
     false, false, OnOff},
    {"trace.messages", "0 or 1", "0", "1: every sent and posted window message is written to the event log (msg.*)",
     nullptr, nullptr, false, false, OnOff},
    {"fault.registry", "all or empty", "", "all: every registry call fails", nullptr, nullptr, false, false,
     RegistryFault},
    {"fault.registry.key", "KEY;KEY...", "", "registry calls reaching these keys fail", nullptr, nullptr, false, false,
     RegistryFaultKeys},
    {"fault.led", "missing, closed or empty", "", "missing: no LED1: device; closed: opens of LED1: wait until lifted",
     nullptr, nullptr, false, false, LedFault},
    {"fault.power", "fail or empty", "", "fail: GetSystemPowerStatusEx fails", nullptr, nullptr, false, false,
     PowerFault},
    {"fault.calls", "submit,claim,state,count,list, all or empty", "",
     "the calls table's operations that fail (the phone service's failure paths)", nullptr, nullptr, false, true,
     CallsFault},
    {"fault.alloc", "fail or empty", "", "fail: LocalAlloc fails (a device out of memory)", nullptr, nullptr, false,
     true, FailFault},
    {"fault.modulepath", "fail or empty", "", "fail: GetModuleFileNameW of a program's own module fails", nullptr,
     nullptr, false, true, FailFault},
    {"fault.handset.write", "nospace or empty", "",
     "nospace: the handset's file writer fails as on a full disk, after part of the data", nullptr, nullptr, false,
     true, NoSpaceFault},
    {"clock.frozen", "FILETIME count or empty", "",
     "the device clock stands still at this FILETIME (100 ns units since 1601; SetSystemTime moves it); empty: it runs",
     nullptr, nullptr, false, true, ClockFrozen},
    {"sip.up", "0 or 1", "0", "1: the soft keyboard is up (the screen owner's sip request sets it)", nullptr, nullptr,
     false, false, OnOff},
    {"ui.caret.steady", "0 or 1", "0", "1: the edit caret does not blink, so two pictures of one state are equal",
     nullptr, nullptr, false, true, OnOff},
    {"trace.modules", "0 or 1", "0", "1: every GetProcAddressW lookup is written to the event log (module.proc)",
     nullptr, nullptr, false, false, OnOff},
    {"fault.store", "read or empty", "", "read: every statement step of the store fails, as on a damaged image",
     nullptr, nullptr, false, true, StoreFault},
    {"fault.store.exit", "process id", "",
     "that process ends right after its next store write commits, before the write counts as ended", nullptr, nullptr,
     false, true, ProcessId},
    {"fault.store.write", "process id", "",
     "that process's writes of the store's files fail as on a full disk (No space left on device); another "
     "process lifts it",
     nullptr, nullptr, false, true, ProcessId},
    {"fault.store.stop", "process id", "",
     "that process stops itself (SIGSTOP) once, in the middle of taking the write lock of its next store write; "
     "SIGCONT lets it go on",
     nullptr, nullptr, false, true, ProcessId},
    {"store.busy_timeout_ms", "0 to 3600000", "10000",
     "a store write waits this long (ms) for another process's write to end, then fails (ERROR_BUSY); "
     "reads never wait",
     nullptr, nullptr, false, false, BusyTimeout},
    {"retention.events", "1 to 1000000000", "100000",
     "the event log keeps this many of its newest events (pruned in the background past a tenth more)", nullptr,
     nullptr, false, false, RetainedCount},
    {"retention.calls", "1 to 1000000000", "1000",
     "the calls table keeps this many of its newest ended calls; waiting and unfinished calls always stay", nullptr,
     nullptr, false, false, RetainedCount},
    {"retention.input", "1 to 1000000000", "1000",
     "the input queue keeps this many of its newest keys nobody took; taken keys are removed", nullptr, nullptr,
     false, false, RetainedCount},
    {"battery.percent", "0 to 100, 255", "100", "battery percentage, 255 for no reading (handset battery)", nullptr,
     nullptr, false, false, BatteryPercent},
    {"battery.flags", "byte", "0x01", "battery flags: 0x01 high, 0x02 low, 0x04 critical, 0x08 charging, 0x80 none",
     nullptr, nullptr, false, false, BatteryFlags},
    {"battery.acline", "0 or 1", "0", "1: on external power", nullptr, nullptr, false, false, OnOff},
    {"led.state", "off, blink1 or blink2", "off", "the notification LED as its driver last set it", nullptr,
     "the LED driver", false, false, nullptr},
    {"image.provisioned", "text", "", "when and from where handset image init provisioned the image", nullptr,
     kByHandset, false, false, nullptr},
    {"worker.answer.<message>", "32-bit number", "0",
     "the worker window's answer to a message (1355 dial request: 2 takes it over; 1365, 1375; 1389-1391 the "
     "smart-dial relays, an HRESULT)",
     nullptr, nullptr, false, false, Answer32},
    {"dpext.answer.preprocess", "32-bit number", "1", "dpext.dll's PreprocessDialRequest answer (1 dial, 2 taken)",
     nullptr, nullptr, false, false, Answer32},
    {"dpext.answer.immediate", "32-bit number", "0", "dpext.dll's IsImmediateDialRequestRequired answer", nullptr,
     nullptr, false, false, Answer32},
    {"fakepim.fault", "qi, logon, release or empty", "", "what the contacts stand-in of the dialhook tests does wrong",
     nullptr, nullptr, false, true, ContactsFault},
    // The video-telephony stand-in's simulated network, set with handset network.
    {"vtnet.<condition>.active", "0 or 1", "0", "network: forwarding for that condition on (1) or off (0)",
     kConditions, kByNetwork, false, false, nullptr},
    {"vtnet.<condition>.number", "phone number", "", "network: the forwarding number for that condition",
     kConditions, kByNetwork, false, false, nullptr},
    {"vtnet.noans.time", "seconds", "20", "network: no-reply delay", nullptr, kByNetwork, false, false, nullptr},
    {"vtnet.version", "number", "1", "Velmor3GVT.dll's version value", nullptr, kByNetwork, false, false, nullptr},
    {"vtnet.delay_ms", "milliseconds", "300", "network: from a request to its answer", nullptr, kByNetwork, false,
     false, nullptr},
    {"vtnet.silent", "0 or 1", "0", "network: 1, requests get no answer", nullptr, kByNetwork, false, false, nullptr},
    {"vtnet.fault", "none, twice, cross or late", "none", "network: a fault of the answers", nullptr, kByNetwork,
     false, false, nullptr},
    {"vtnet.fail_next.query", "count", "0", "network: that many of the next queries fail", nullptr, kByNetwork, false,
     false, nullptr},
    {"vtnet.fail_next.set", "count", "0", "network: that many of the next updates fail", nullptr, kByNetwork, false,
     false, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false, false, nullptr},
};

// Whether text is one of the words "a|b|c".
bool OneOfWords(const std::string &text, const char *words)
{
    // Steps from bar to bar without copying. For "busy" in "allcall|busy|noans|unavailable" the
    // first word has length 7 and fails, then w moves past the bar and the next 4 characters
    // match. Comparing lengths first keeps "bus" from matching as a beginning of "busy".
    for (const char *w = words;;) {
        const char *bar = strchr(w, '|');
        size_t n = bar ? (size_t)(bar - w) : strlen(w);
        if (text.size() == n && text.compare(0, n, w, n) == 0)
            return true;
        if (!bar)
            return false;
        w = bar + 1;
    }
}

}  // namespace

// The table is static, so the pointer stays valid; a caller walks it until a row whose name is
// null.
const SettingInfo *SettingCatalogue() { return kCatalogue; }

bool IsSettingPattern(const SettingInfo &entry) { return strchr(entry.name, '<') != nullptr; }

// Without angle brackets the names must be equal. With them, the text before and after must match
// exactly and the piece between must fit the row's part. A pattern's own text does not match
// itself: in worker.answer.<message> the piece "<message>" is not made of digits.
bool MatchesSetting(const SettingInfo &entry, const std::string &name)
{
    const char *open = strchr(entry.name, '<');
    if (!open)
        return name == entry.name;
    const char *close = strchr(open, '>');
    if (!close)
        return false;
    // For vtnet.<condition>.active, head is 6 ("vtnet.") and tail is 7 (".active"). The 17
    // characters of vtnet.busy.active then leave 4 for the part, "busy".
    size_t head = (size_t)(open - entry.name), tail = strlen(close + 1);
    // The length test must come first: it demands at least one character for the part, stops head
    // and tail from sharing characters in a short name, and keeps the subtractions below from
    // wrapping.
    if (name.size() <= head + tail || name.compare(0, head, entry.name, head) != 0 ||
        name.compare(name.size() - tail, tail, close + 1) != 0)
        return false;
    std::string part = name.substr(head, name.size() - head - tail);
    if (entry.part)
        return OneOfWords(part, entry.part);
    // Ten digits are enough to write any 32-bit number; only the length is limited here, not the
    // value. worker.answer.1355 gives the part "1355".
    return part.size() <= 10 && AllDigits(part);
}

// The first match wins, so a new pattern must not cover the name of a row further down. For a
// pattern the row returned carries the pattern as its name, so the caller has to keep the concrete
// name for the store. Null means the name is unknown.
const SettingInfo *FindSetting(const std::string &name)
{
    for (const SettingInfo *s = kCatalogue; s->name; ++s)
        if (MatchesSetting(*s, name))
            return s;
    return nullptr;
}

// Writes the fallbacks of the provisioned rows, which are the language, the time zone and the
// three network prefixes. They go to the store without passing the rows' checks, so a fallback in
// the table must already be in stored form (0409, not 0x409). Current values are not looked at
// first. The first failed write ends the loop, and nothing here takes back the rows written before
// it.
bool ProvisionSettings(Store *store)
{
    if (!store)
        return false;
    for (const SettingInfo *s = kCatalogue; s->name; ++s)
        if (s->provisioned && !store->SetSetting(s->name, s->fallback))
            return false;
    return true;
}

// Reads a whole text as decimal, with an optional sign, or as unsigned hex after 0x. Decimal is
// fixed at base 10, so 010 is ten and not octal eight. *out is set only on success.
bool ParseSettingNumber(const std::string &text, int64_t *out)
{
    // strtoll skips leading white space on its own, so a value such as " 5" has to be refused
    // here.
    if (text.empty() || isspace((unsigned char)text[0]))
        return false;
    // A bare "0x" does not count as hex; it is read as decimal, stops at the x and is refused as
    // trailing text.
    bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    // The conversion functions set errno on overflow but do not clear it on success, so an old
    // error would otherwise refuse a good number.
    errno = 0;
    char *end = nullptr;
    // Hex is read unsigned so that the sign test below can catch values above 0x7FFFFFFFFFFFFFFF.
    // `end` shows where reading stopped: anything left over, as in 12ab, or no digits at all, as
    // in abc, leaves *end non-zero. The test on text[2] is needed because strtoull would accept a
    // sign after the 0x, and the limit of 18 characters is the prefix and 16 digits.
    long long v = hex ? (long long)strtoull(text.c_str() + 2, &end, 16) : strtoll(text.c_str(), &end, 10);
    // A hex number past the largest int64_t would wrap to a negative one.
    if (errno || !end || *end || (hex && (text.size() > 18 || text[2] == '-' || text[2] == '+' || v < 0)))
        return false;
    *out = (int64_t)v;
    return true;
}

}  // namespace device
