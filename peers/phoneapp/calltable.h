// The phone service's side of the calls table: the call records that the
// call-placing function submitted (in this process or another one), taken up
// one at a time and moved on to their outcome.
//
// States: submitted (PhoneMakeCall wrote it) -> preprocessing (a phone
// service claimed it) -> dialled or taken (the preprocessor took it over).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace device {
class Store;
}

namespace phoneapp {

struct CallRow {
    int64_t id = 0;
    uint32_t size = 0, flags = 0, word12 = 0, word16 = 0, word24 = 0;
    bool has_dest = false, has_prefix = false;  // false: the field was a null pointer
    std::u16string dest, prefix;
    std::string process;
    std::string state;
};

// Claims the oldest submitted call (state preprocessing), so no other phone
// service takes it too. False when there is none or the store fails.
bool ClaimNextSubmitted(device::Store *store, CallRow *out);
// Moves a claimed call on to its outcome.
bool SetCallState(device::Store *store, int64_t id, const std::string &state);
// Every call, oldest first.
std::vector<CallRow> ListCalls(device::Store *store);
// How many calls are waiting for a phone service or being handled by one.
int64_t CountUnfinishedCalls(device::Store *store);

}  // namespace phoneapp
