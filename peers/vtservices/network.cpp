/*
 * Keeps the simulated network's forwarding state and its answering behaviour as text settings in
 * the device store, and checks the numbers and delays an update may carry. Loading tolerates
 * absent or malformed settings by falling back to defaults, so callers get usable values.
 * LoadState, a change to the copy and SaveState form an update; these are separate store calls, so
 * a change made between them by someone else is overwritten. TakeFailure is the one function here
 * that both reads and consumes a setting.
 */
#include "network.h"

#include <cstdlib>

#include "device/store.h"
#include "device/text.h"

namespace vtnet {
namespace {

const char *const kConditionNames[kConditionCount] = {"allcall", "busy", "noans", "unavailable"};

const char kVersion[] = "vtnet.version";
const char kNoAnsTime[] = "vtnet.noans.time";
const char kDelay[] = "vtnet.delay_ms";
const char kSilent[] = "vtnet.silent";
const char kFault[] = "vtnet.fault";
const char kFailNextQuery[] = "vtnet.fail_next.query";
const char kFailNextSet[] = "vtnet.fail_next.set";

// The index goes into kConditionNames unchecked, so callers stay below kConditionCount. For kBusy
// the key is "vtnet.busy.active".
std::string ActiveSetting(int c) { return std::string("vtnet.") + kConditionNames[c] + ".active"; }
std::string NumberSetting(int c) { return std::string("vtnet.") + kConditionNames[c] + ".number"; }

// A stored unsigned 32-bit setting; the default when it is absent or not a
// number in range.
uint32_t Uint32Setting(device::Store *store, const char *name, uint32_t def)
{
    // Read as 64 bits so that out-of-range values show up instead of wrapping: -1 and 4294967296
    // both give the default.
    int64_t v = store->SettingInt(name, def);
    return v < 0 || v > 0xFFFFFFFFll ? def : (uint32_t)v;
}

// The order must match enum Fault, because FaultName indexes by its value and ParseFault casts the
// index back. A new fault also needs the loop bound in ParseFault raised.
const char *const kFaultNames[] = {"none", "twice", "cross", "late"};

}  // namespace

const char *ConditionName(int condition)
{
    return condition >= 0 && condition < kConditionCount ? kConditionNames[condition] : "?";
}

bool ParseCondition(const std::string &name, int *condition)
{
    for (int c = 0; c < kConditionCount; ++c) {
        if (name == kConditionNames[c]) {
            *condition = c;
            return true;
        }
    }
    return false;
}

const char *FaultName(Fault fault) { return kFaultNames[(int)fault]; }

bool ParseFault(const std::string &name, Fault *fault)
{
    for (int f = 0; f < 4; ++f) {
        if (name == kFaultNames[f]) {
            *fault = (Fault)f;
            return true;
        }
    }
    return false;
}

int32_t Version(device::Store *store)
{
    if (!store)
        return kDefaultVersion;
    int64_t v = store->SettingInt(kVersion, kDefaultVersion);
    return v < INT32_MIN || v > INT32_MAX ? kDefaultVersion : (int32_t)v;
}

bool SetVersion(device::Store *store, int32_t version)
{
    return store->SetSetting(kVersion, std::to_string(version));
}

NetworkState LoadState(device::Store *store)
{
    NetworkState state;
    for (int c = 0; c < kConditionCount; ++c) {
        // Exactly "1" counts as on; other text, such as "true", reads as off.
        state.conditions[c].active = store->Setting(ActiveSetting(c), "0") == "1";
        state.conditions[c].number = device::ToUtf16(store->Setting(NumberSetting(c), ""));
    }
    state.noans_time = Uint32Setting(store, kNoAnsTime, 20);
    return state;
}

bool SaveState(device::Store *store, const NetworkState &state)
{
    // The first setting that fails ends the function with false, and the later ones are not
    // attempted.
    return store->Write([&](device::Store &s) {
        for (int c = 0; c < kConditionCount; ++c) {
            if (!s.SetSetting(ActiveSetting(c), state.conditions[c].active ? "1" : "0") ||
                !s.SetSetting(NumberSetting(c), device::ToUtf8(state.conditions[c].number)))
                return false;
        }
        return s.SetSetting(kNoAnsTime, std::to_string(state.noans_time));
    });
}

Behaviour LoadBehaviour(device::Store *store)
{
    Behaviour b;
    // The default comes from the struct's own initialiser, so it is stated in one place.
    b.delay_ms = Uint32Setting(store, kDelay, b.delay_ms);
    b.silent = store->Setting(kSilent, "0") == "1";
    // An unknown fault name leaves the network answering normally.
    if (!ParseFault(store->Setting(kFault, "none"), &b.fault))
        b.fault = Fault::None;
    b.fail_next_query = Uint32Setting(store, kFailNextQuery, 0);
    b.fail_next_set = Uint32Setting(store, kFailNextSet, 0);
    return b;
}

bool SetDelay(device::Store *store, uint32_t ms) { return store->SetSetting(kDelay, std::to_string(ms)); }

bool SetSilent(device::Store *store, bool silent) { return store->SetSetting(kSilent, silent ? "1" : "0"); }

bool SetFault(device::Store *store, Fault fault) { return store->SetSetting(kFault, FaultName(fault)); }

bool SetFailNext(device::Store *store, bool query, uint32_t count)
{
    return store->SetSetting(query ? kFailNextQuery : kFailNextSet, std::to_string(count));
}

bool TakeFailure(device::Store *store, bool query)
{
    const char *name = query ? kFailNextQuery : kFailNextSet;
    // Nothing pending is the common case: a cached read answers it without a
    // write transaction.
    if (Uint32Setting(store, name, 0) == 0)
        return false;
    bool take = false;
    // Read and count down in one transaction, so two processes sharing the
    // image never both take the last failure.
    bool ok = store->Write([&](device::Store &s) {
        // Read again inside the transaction, since another process may have used up the count
        // after the check above. With 2 pending, 1 is stored and this request fails.
        uint32_t pending = Uint32Setting(&s, name, 0);
        if (pending == 0)
            return true;
        take = true;
        return s.SetSetting(name, std::to_string(pending - 1));
    });
    // If the write fails, no failure is taken and the request proceeds normally.
    return ok && take;
}

bool IsAcceptableNumber(const std::u16string &number)
{
    // 255 characters and a terminator just fill the 256 units of a request's number field.
    if (number.empty() || number.size() > 255)
        return false;
    bool digit = false;
    for (char16_t c : number) {
        if (c >= u'0' && c <= u'9')
            digit = true;
        else if (c != u'+' && c != u'*' && c != u'#' && c != u' ' && c != u'-' && c != u'.' && c != u'(' &&
                 c != u')')
            return false;
    }
    // Symbols alone are refused: "*#" fails, while "*21#" passes.
    return digit;
}

// Accepts 5, 10, 15, 20, 25 and 30; the lower bound is what refuses 0, itself a multiple of 5.
bool IsAcceptableNoAnsTime(uint32_t seconds) { return seconds >= 5 && seconds <= 30 && seconds % 5 == 0; }

}  // namespace vtnet
