// The simulated network of the video-telephony stand-in: the video-call
// forwarding conditions the network holds and how it answers, kept in the
// device image as device settings (vtnet.*), so the state survives a restart
// and the handset shows and changes it (handset network ...).
#pragma once

#include <cstdint>
#include <string>

namespace device {
class Store;
}

namespace vtnet {

// The four forwarding conditions, in the network's order of reasons.
enum Condition { kAllCall, kBusy, kNoAns, kUnavailable, kConditionCount };

// "allcall", "busy", "noans", "unavailable".
const char *ConditionName(int condition);
bool ParseCondition(const std::string &name, int *condition);

struct ConditionState {
    bool active = false;
    // The number registered for the condition. The network keeps it while
    // the condition is off but reports it only while the condition is on.
    std::u16string number;
};

struct NetworkState {
    ConditionState conditions[kConditionCount];
    uint32_t noans_time = 20;  // no-reply delay in seconds
};

// Test faults: how the network answers besides normally.
enum class Fault {
    None,
    Twice,  // two completions after one write
    Cross,  // a query is answered with an update's result and an update with a query's
    Late,   // the answer waits until the request's window is gone; a request
            // cancelled or replaced meanwhile is still answered, writing nothing
};
const char *FaultName(Fault fault);
bool ParseFault(const std::string &name, Fault *fault);

// How the network answers the next requests.
struct Behaviour {
    uint32_t delay_ms = 300;  // from the request to its answer
    bool silent = false;      // requests get no answer at all
    Fault fault = Fault::None;
    uint32_t fail_next_query = 0;  // that many of the next queries fail
    uint32_t fail_next_set = 0;    // that many of the next updates fail
};

// The version value Velmor3GVT_GetVersion reports.
constexpr int32_t kDefaultVersion = 1;
int32_t Version(device::Store *store);
bool SetVersion(device::Store *store, int32_t version);

NetworkState LoadState(device::Store *store);
// Stores the whole state in one transaction.
bool SaveState(device::Store *store, const NetworkState &state);

Behaviour LoadBehaviour(device::Store *store);
bool SetDelay(device::Store *store, uint32_t ms);
bool SetSilent(device::Store *store, bool silent);
bool SetFault(device::Store *store, Fault fault);
bool SetFailNext(device::Store *store, bool query, uint32_t count);
// Takes one of the pending failures of a query or an update, in one
// transaction; true when one was pending (the request is to fail).
bool TakeFailure(device::Store *store, bool query);

// A number the network accepts: 1 to 255 characters of digits, '+', '*',
// '#', and the formatting characters space, '-', '.', '(' and ')', with at
// least one digit.
bool IsAcceptableNumber(const std::u16string &number);
// Forwarding's no-reply delay: 5 to 30 seconds in steps of 5.
bool IsAcceptableNoAnsTime(uint32_t seconds);

}  // namespace vtnet
