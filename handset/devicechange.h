// Changes of the device's state that the handset's verbs and its web view
// make alike: the battery (handset battery) and the network's video-call
// forwarding (handset network set).
#pragma once

#include <string>

#include "device/devicestate.h"

namespace device {
class Store;
}

namespace handset {

// The battery for a percentage and a state. PERCENT is 0-100, or 255 for no
// reading; STATE is empty (the level follows the percentage), charging,
// critical, low, high, or none (no battery: flags 0x80, 255 %, on mains;
// PERCENT may then be empty). False with the complaint for words that are
// none of these.
bool BatteryFromWords(const std::string &percent, const std::string &state, device::BatteryState *out,
                      std::string *why);

// Turns a forwarding condition (vtnet::Condition) on, to `*number` (null:
// the number the network keeps for it), or off, and stores the network's
// state. False with the reason: a number that cannot be dialled or that the
// network does not take, no number for the condition yet, or a store that
// cannot be written.
bool SetForwarding(device::Store *store, int condition, bool on, const std::string *number, std::string *why);

}  // namespace handset
