/*
 * Shows or sets two pieces of device state kept in the image: the battery, through the device
 * store, and the DisableCamera value, through the registry API. To set the battery, one step sorts
 * the arguments into a percentage and a state word, a second checks both and builds the flags, and
 * the result is written and then printed. Both commands check the image before their arguments, so
 * an image failure ends the run ahead of a usage mistake.
 */
#include <windows.h>

#include <cstdio>

#include "cli.h"
#include "devicechange.h"
#include "device/devicestate.h"
#include "device/store.h"

namespace handset {
namespace {

const char kBatteryUsage[] = "usage: handset battery [PERCENT [charging|critical|low|high|none] | none]\n";
const char kCameraUsage[] = "usage: handset camera [disable|enable]\n";

// The complaint and the usage line go to stderr, which keeps stdout for results alone.
int Usage(const char *usage, const std::string &complaint)
{
    fprintf(stderr, "handset: %s\n%s", complaint.c_str(), usage);
    return 2;
}

std::string FlagWords(uint8_t flags)
{
    // BATTERY_FLAG_UNKNOWN is 0xFF, so it has to be tested before the loop, which would otherwise
    // list all five words. Flags of 0x09 come out as "high,charging".
    if (flags == BATTERY_FLAG_UNKNOWN)
        return "unknown";
    std::string w;
    const std::pair<uint8_t, const char *> names[] = {{BATTERY_FLAG_HIGH, "high"},
                                                      {BATTERY_FLAG_LOW, "low"},
                                                      {BATTERY_FLAG_CRITICAL, "critical"},
                                                      {BATTERY_FLAG_CHARGING, "charging"},
                                                      {BATTERY_FLAG_NO_BATTERY, "none"}};
    for (const auto &n : names)
        if (flags & n.first)
            w += (w.empty() ? "" : ",") + std::string(n.second);
    return w.empty() ? "medium" : w;
}

void ShowBattery(const device::BatteryState &b)
{
    // The longest text a uint8_t can give is "255%", five bytes with its NUL.
    char percent[8];
    snprintf(percent, sizeof percent, "%u%%", (unsigned)b.percent);
    printf("battery %s flags=0x%02x (%s) ac=%s\n", b.percent == BATTERY_PERCENTAGE_UNKNOWN ? "unknown" : percent,
           (unsigned)b.flags, FlagWords(b.flags).c_str(), b.ac_online ? "online" : "offline");
}

// PERCENT: a whole number 0-100, or 255 for no reading.
bool ParsePercent(const std::string &s, uint8_t *out)
{
    uint32_t v;
    // The range is checked on the 32-bit value before the cast: 300 cut to eight bits would pass
    // as 44.
    if (!handset::ParseUint32(s, &v) || (v > 100 && v != BATTERY_PERCENTAGE_UNKNOWN))
        return false;
    *out = (uint8_t)v;
    return true;
}

const char16_t kVpdKey[] = u"software\\drivers\\vpd";
const char16_t kDisableCamera[] = u"DisableCamera";

}  // namespace

bool BatteryFromWords(const std::string &percent, const std::string &state, device::BatteryState *out,
                      std::string *why)
{
    // The state is built in a local and copied at the end, so *out is left alone when the words
    // are refused.
    device::BatteryState b;
    // A percentage given with a state is checked even when "none" then drops it.
    if ((state != "none" || !percent.empty()) && !ParsePercent(percent, &b.percent)) {
        *why = "the percentage must be 0-100, or 255 for no reading: " + percent;
        return false;
    }
    // "50 none" passes the check above but stores 255, not 50.
    if (state == "none") {
        b.percent = BATTERY_PERCENTAGE_UNKNOWN;
        b.flags = BATTERY_FLAG_NO_BATTERY;
        b.ac_online = true;
    } else {
        b.ac_online = false;
        if (state.empty())
            b.flags = device::BatteryLevelFlags(b.percent);
        else if (state == "charging") {
            // Charging is added to the level bits, while the three levels below replace them
            // whatever the percentage: "80 low" keeps 80 % with only the low flag.
            b.flags = device::BatteryLevelFlags(b.percent) | BATTERY_FLAG_CHARGING;
            b.ac_online = true;
        } else if (state == "critical")
            b.flags = BATTERY_FLAG_CRITICAL;
        else if (state == "low")
            b.flags = BATTERY_FLAG_LOW;
        else if (state == "high")
            b.flags = BATTERY_FLAG_HIGH;
        else {
            *why = "unknown battery state: " + state;
            return false;
        }
    }
    *out = b;
    return true;
}

// The battery verb's arguments (PERCENT [STATE] or none), for the verb and
// for scenario files.
bool ParseBatteryArgs(const Args &args, device::BatteryState *out, std::string *why)
{
    if (args.empty() || args.size() > 2) {
        *why = args.empty() ? "the battery needs a percentage or none" : "too many arguments";
        return false;
    }
    // A single argument is a percentage unless it is the word none. With two the order is fixed,
    // so "none low" fails as a bad percentage.
    const std::string state = args.size() == 2 ? args[1] : args[0] == "none" ? "none" : "";
    const std::string percent = args.size() == 2 || args[0] != "none" ? args[0] : "";
    return BatteryFromWords(percent, state, out, why);
}

int RunBattery(const Context &ctx, Args args)
{
    int code;
    if (!RequireImage(ctx, &code))
        return code;
    device::Store *store = device::Store::Get();
    if (!store) {
        fprintf(stderr, "handset: cannot open the device image %s\n", device::ImageDir().c_str());
        return 1;
    }
    if (args.empty()) {
        ShowBattery(device::ReadBattery(store));
        return 0;
    }
    device::BatteryState b;
    std::string why;
    if (!ParseBatteryArgs(args, &b, &why))
        return Usage(kBatteryUsage, why);
    if (!device::WriteBattery(store, b)) {
        fprintf(stderr, "handset: cannot write the battery to the image\n");
        return 1;
    }
    ShowBattery(b);
    return 0;
}

int RunCamera(const Context &ctx, Args args)
{
    int code;
    if (!RequireImage(ctx, &code))
        return code;
    if (args.size() > 1)
        return Usage(kCameraUsage, "too many arguments");
    // Checked before the key is created or opened, so a mistyped word leaves the registry as it
    // was.
    if (!args.empty() && args[0] != "disable" && args[0] != "enable")
        return Usage(kCameraUsage, "unknown camera switch: " + args[0]);
    HKEY key;
    // Opens the key, or makes it when it is missing; this happens for showing as well as for
    // setting.
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kVpdKey, 0, nullptr, 0, 0, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        fprintf(stderr, "handset: cannot reach HKLM\\software\\drivers\\vpd\n");
        return 1;
    }
    LONG result = ERROR_SUCCESS;
    DWORD value = 0, size = sizeof value, type = 0;
    if (args.empty()) {
        // A failed read counts as not set. Of the stored values only 1 means disabled, so a 2 is
        // shown as enabled.
        bool present = RegQueryValueExW(key, kDisableCamera, nullptr, &type, (BYTE *)&value, &size) == ERROR_SUCCESS;
        if (!present)
            printf("camera enabled (DisableCamera not set)\n");
        else
            printf("camera %s (DisableCamera=%u)\n", value == 1 ? "disabled for low power" : "enabled", value);
    } else {
        value = args[0] == "disable" ? 1 : 0;
        result = RegSetValueExW(key, kDisableCamera, 0, REG_DWORD, (const BYTE *)&value, sizeof value);
        if (result == ERROR_SUCCESS)
            printf("camera %s (DisableCamera=%u)\n", value ? "disabled for low power" : "enabled", value);
        else
            fprintf(stderr, "handset: cannot write DisableCamera (error %ld)\n", (long)result);
    }
    RegCloseKey(key);
    // Showing leaves result at ERROR_SUCCESS, so it ends in 0 whether or not the value exists.
    return result == ERROR_SUCCESS ? 0 : 1;
}

}  // namespace handset
