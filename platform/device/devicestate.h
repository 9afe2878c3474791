// Device state kept in the image's settings that the platform's drivers and
// the handset share: the battery (the handset sets it, the power manager
// reports it) and the LED (its driver sets it, the handset shows it).
//
// Settings: battery.percent (0-100, 255 for no reading), battery.flags (the
// power manager's battery flag bits), battery.acline (0 or 1); led.state.
#pragma once

#include <cstdint>
#include <string>

namespace device {

class Store;

struct BatteryState {
    uint8_t percent = 100;  // 0-100, 255: no reading
    uint8_t flags = 0x01;   // high
    bool ac_online = false;
};

// The battery as the image holds it; a full battery on an image that never
// set one. A percentage outside 0-100 (other than 255) or a value that is not
// a number reads as no reading (255), flags that are not a number as unknown
// (0xFF).
BatteryState ReadBattery(Store *store);
// Writes the three battery settings in one transaction.
bool WriteBattery(Store *store, const BatteryState &battery);
// The level flag that goes with a percentage: high above 66 %, low below
// 33 %, critical below 5 %, none between; unknown (0xFF) for no reading.
uint8_t BatteryLevelFlags(int percent);

// The LED's state as its driver last set it: "off" (also on an image that
// never used the LED), "blink1" or "blink2".
std::string LedState(Store *store);
bool SetLedState(Store *store, const std::string &state);

}  // namespace device
