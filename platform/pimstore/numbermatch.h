// The phone's rules for matching a dialled or calling number to a stored one.
//
// Formatting characters are ignored, and the international ("+49 30 1234567",
// "0049 30 1234567") and national ("030 1234567") forms of one number in the
// home network all reduce to the same key. A number without a prefix (a short
// or local number) and a number holding service characters (* #) match only
// themselves.
#pragma once

#include <string>

#ifndef PIM_API
#define PIM_API __attribute__((visibility("default")))
#endif

namespace pim {

struct HomeNetwork {
    std::string country_code = "49";
    std::string trunk_prefix = "0";
    std::string international_prefix = "00";
};

// The home network of the current image (device settings).
PIM_API HomeNetwork CurrentHomeNetwork();

// The matching key of a number: "+<country><number>" for numbers that can be
// put into international form, "=<characters>" for those that match only
// themselves, "" for a number with no digits.
PIM_API std::string MatchKey(const std::u16string &number, const HomeNetwork &net);

}  // namespace pim
