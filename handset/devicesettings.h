// The device settings the handset knows: their names, what the platform uses
// when one is not set, which of them a provisioned image starts with, and
// how a value given on the command line is checked.
#pragma once

#include <string>

namespace handset {

struct DeviceSetting {
    const char *name;
    const char *fallback;  // what the platform uses when it is not set
    bool provisioned;      // handset image init stores the fallback
    const char *description;
    // Checks a value and puts it in its stored form; false with a reason.
    // Null for a setting that only the handset writes.
    bool (*check)(const std::string &value, std::string *stored, std::string *why);
};

// The table, ending with a row whose name is null.
const DeviceSetting *DeviceSettings();
const DeviceSetting *FindDeviceSetting(const std::string &name);

// Stores the provisioned settings of a new image; false when the store
// refused one.
bool ProvisionDeviceSettings();

}  // namespace handset
