/*
 * Keeps the battery and LED state as text settings in the image's store. Reading falls back to
 * defaults for absent settings and to "unknown" values for unusable ones, while writing puts the
 * three battery settings in one transaction.
 */
#include "devicestate.h"

#include <cstdio>
#include <cstdlib>

#include "sql.h"
#include "store.h"

namespace device {
namespace {

constexpr uint8_t kNoReading = 255;

// A whole number in 0..max, or -1.
int ParseUpTo(const std::string &text, int max)
{
    if (text.empty())
        return -1;
    char *end = nullptr;
    // Base 0 takes decimal and 0x forms, so the "0x01" that WriteBattery stores reads back as 1.
    // Trailing text is refused: "50%" gives -1.
    long v = strtol(text.c_str(), &end, 0);
    if (!end || *end || v < 0 || v > max)
        return -1;
    return (int)v;
}

}  // namespace

BatteryState ReadBattery(Store *store)
{
    BatteryState b;
    if (!store)
        return b;
    std::string percent = store->Setting("battery.percent", "");
    // An absent setting keeps the struct's default of 100, while a bad one becomes 255. "150"
    // passes ParseUpTo but fails the range test, so it also reads as 255.
    if (!percent.empty()) {
        int p = ParseUpTo(percent, 255);
        b.percent = (p >= 0 && (p <= 100 || p == kNoReading)) ? (uint8_t)p : kNoReading;
    }
    std::string flags = store->Setting("battery.flags", "");
    if (!flags.empty()) {
        int f = ParseUpTo(flags, 255);
        b.flags = f >= 0 ? (uint8_t)f : 0xFF;
    }
    b.ac_online = store->SettingInt("battery.acline", 0) != 0;
    return b;
}

bool WriteBattery(Store *store, const BatteryState &b)
{
    if (!store)
        return false;
    char flags[8];
    snprintf(flags, sizeof flags, "0x%02x", b.flags);
    const std::pair<const char *, std::string> rows[] = {
        {"battery.percent", std::to_string(b.percent)},
        {"battery.flags", flags},
        {"battery.acline", b.ac_online ? "1" : "0"},
    };
    return store->Write([&](Store &s) {
        for (const auto &row : rows) {
            Stmt st = Prepare(s, "INSERT INTO settings(name, value) VALUES(?,?) "
                                "ON CONFLICT(name) DO UPDATE SET value=excluded.value");
            st.Bind(1, std::string(row.first)).Bind(2, row.second);
            if (!st.Done())
                return false;
        }
        return true;
    });
}

uint8_t BatteryLevelFlags(int percent)
{
    if (percent < 0 || percent > 100)
        return 0xFF;
    if (percent > 66)
        return 0x01;
    // Critical is tested before low because 4 is below both limits. The bounds 33 and 66
    // themselves give 0.
    if (percent < 5)
        return 0x04;
    if (percent < 33)
        return 0x02;
    return 0;
}

std::string LedState(Store *store) { return store ? store->Setting("led.state", "off") : "off"; }

bool SetLedState(Store *store, const std::string &state)
{
    return store && store->SetSetting("led.state", state);
}

}  // namespace device
