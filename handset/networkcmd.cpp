// handset network: the simulated network that the video-telephony stand-in
// (Velmor3GVT.dll) asks for video-call forwarding. Its conditions and how it
// answers are kept in the image, so a change here reaches a running handset
// at its next request.

#include <cstdio>

#include "cli.h"
#include "device/uirequests.h"
#include "devicechange.h"
#include "device/store.h"
#include "device/text.h"
#include "network.h"

namespace handset {
namespace {

// Shows and changes the forwarding conditions and the answering behaviour that vtnet keeps in the
// store. RunNetwork opens the image and picks the command: show and set have functions of their
// own, call-in queues a request for the phone, and the others parse their arguments and make one
// vtnet setter call. A change to a condition or to the no-answer time loads the whole state,
// alters it and saves it back, so the other fields keep their values. Arguments are checked before
// anything is stored.
std::string Quoted(const std::u16string &number) { return "\"" + device::ToUtf8(number) + "\""; }

int Show(device::Store *store)
{
    vtnet::NetworkState state = vtnet::LoadState(store);
    vtnet::Behaviour b = vtnet::LoadBehaviour(store);
    for (int c = 0; c < vtnet::kConditionCount; ++c) {
        const vtnet::ConditionState &s = state.conditions[c];
        std::string number;
        // An inactive condition can still hold a number. With 123 stored, busy shows as on "123"
        // when active and as off (keeps "123") when not; without a number the third column is left
        // out.
        if (!s.number.empty())
            number = s.active ? Quoted(s.number) : "(keeps " + Quoted(s.number) + ")";
        if (number.empty())
            printf("%-12s %s\n", vtnet::ConditionName(c), s.active ? "on" : "off");
        else
            printf("%-12s %-4s %s\n", vtnet::ConditionName(c), s.active ? "on" : "off", number.c_str());
    }
    printf("%-12s %u s\n", "noans-time", state.noans_time);
    printf("%-12s %d\n", "version", vtnet::Version(store));
    printf("%-12s %u ms\n", "delay", b.delay_ms);
    printf("%-12s %s\n", "silent", b.silent ? "on" : "off");
    printf("%-12s %s\n", "fault", vtnet::FaultName(b.fault));
    printf("%-12s query %u, set %u\n", "fail-next", b.fail_next_query, b.fail_next_set);
    return 0;
}

// Maps a vtnet setter's success flag to the verb's exit code, with one message for all failed
// writes.
int Stored(bool ok) { return ok ? 0 : Fail("cannot store the network's state in the device image"); }

// The two plain settings are matched first, because any other first word is taken as a condition
// name and refused if ParseCondition doesn't know it.
int Set(const Context &ctx, device::Store *store, const Args &args)
{
    if (args.size() < 2)
        return UsageError(ctx, "network set needs what to set and its value");
    uint32_t n;
    if (args[0] == "noans-time") {
        if (args.size() != 2 || !ParseUint32(args[1], &n))
            return UsageError(ctx, "network set noans-time takes the seconds, a whole number");
        vtnet::NetworkState state = vtnet::LoadState(store);
        state.noans_time = n;
        return Stored(vtnet::SaveState(store, state));
    }
    if (args[0] == "version") {
        int64_t v;
        // Parsed as 64 bits and then range-checked, so 2147483648 is refused instead of being
        // changed by the cast to 32 bits below.
        if (args.size() != 2 || !ParseInt64(args[1], &v) || v < INT32_MIN || v > INT32_MAX)
            return UsageError(ctx, "network set version takes a 32-bit whole number");
        return Stored(vtnet::SetVersion(store, (int32_t)v));
    }
    int c;
    if (!vtnet::ParseCondition(args[0], &c))
        return UsageError(ctx, "unknown condition '" + args[0] + "' (allcall, busy, noans, unavailable)");
    if (args[1] == "off") {
        if (args.size() != 2)
            return UsageError(ctx, "network set CONDITION off takes nothing more");
    } else if (args[1] == "on") {
        if (args.size() > 3)
            return UsageError(ctx, "network set CONDITION on takes at most one number (quote a number with spaces)");
    } else {
        return UsageError(ctx, "a condition is set on or off");
    }
    std::string why;
    // A null number means none was given: "network set busy on" then turns on the number already
    // kept. For off the pointer is null too, since exactly two words were required above.
    if (!SetForwarding(store, c, args[1] == "on", args.size() == 3 ? &args[2] : nullptr, &why))
        return Fail(why);
    return 0;
}

}  // namespace

// Works on a loaded copy of the state, so every failure before SaveState leaves the image as it
// was, and each false return comes with a text in why. The condition is used as an index
// unchecked; callers pass one that ParseCondition accepted. A number given with off is ignored.
bool SetForwarding(device::Store *store, int condition, bool on, const std::string *number, std::string *why)
{
    vtnet::NetworkState state = vtnet::LoadState(store);
    vtnet::ConditionState &s = state.conditions[condition];
    if (on) {
        if (number && !CheckDialString(*number, why))
            return false;
        if (number)
            s.number = device::ToUtf16(*number);
        if (s.number.empty()) {
            *why = std::string(vtnet::ConditionName(condition)) + " has no number yet: give one";
            return false;
        }
        // Tests the number that will be in force, whether just given or kept from earlier, so a
        // kept number has to pass again before it is turned on.
        if (!vtnet::IsAcceptableNumber(s.number)) {
            *why = "the network does not take '" + device::ToUtf8(s.number) +
                   "': a number is up to 255 digits, + * #, spaces, - . ( ), with at least one digit";
            return false;
        }
    }
    // Turning a condition off leaves its number in place, which is what lets a later on work
    // without one.
    s.active = on;
    if (!vtnet::SaveState(store, state)) {
        *why = "cannot store the network's state in the device image";
        return false;
    }
    return true;
}

int RunNetwork(const Context &ctx, Args args)
{
    if (args.empty())
        return UsageError(ctx, "network needs a command");
    // Copied, because the erase below removes the element it comes from.
    const std::string cmd = args[0];
    args.erase(args.begin());
    int code;
    device::Store *store = OpenImage(ctx, &code);
    if (!store)
        return code;
    if (cmd == "show") {
        if (!args.empty())
            return UsageError(ctx, "network show takes no arguments");
        return Show(store);
    }
    if (cmd == "set")
        return Set(ctx, store, args);
    // The default serves fail-next without a count: "fail-next set" stores 1, "fail-next query 3"
    // stores 3. The delay command has no default and must supply its value.
    uint32_t n = 1;
    if (cmd == "fail-next") {
        if (args.empty() || args.size() > 2 || (args[0] != "query" && args[0] != "set") ||
            (args.size() == 2 && !ParseUint32(args[1], &n)))
            return UsageError(ctx, "network fail-next takes query or set and, optionally, how many");
        return Stored(vtnet::SetFailNext(store, args[0] == "query", n));
    }
    if (cmd == "delay") {
        if (args.size() != 1 || !ParseUint32(args[0], &n))
            return UsageError(ctx, "network delay takes the milliseconds, a whole number");
        return Stored(vtnet::SetDelay(store, n));
    }
    if (cmd == "silent") {
        if (args.size() > 1 || (args.size() == 1 && args[0] != "on" && args[0] != "off"))
            return UsageError(ctx, "network silent takes on (the default) or off");
        // A bare "network silent" switches silence on, the same as "network silent on".
        return Stored(vtnet::SetSilent(store, args.empty() || args[0] == "on"));
    }
    if (cmd == "call-in") {
        // The network rings the phone: a call request in the image for the
        // running phone (the screen's owner), which shows the alert.
        if (args.size() != 1)
            return UsageError(ctx, "network call-in takes the calling number (quote one with spaces)");
        std::string why;
        const device::UiRequest request = device::UiCallRequest(args[0]);
        // Checked before it is queued, so a malformed request never reaches the image and the
        // reason is shown here.
        if (!device::CheckUiRequest(request, &why))
            return Fail(why);
        int64_t id = 0;
        if (!device::SubmitUiRequest(store, request, &id, &why))
            return FailStore("cannot ring the phone");
        // Exit code 0 means that the request is queued, not that the phone has taken it up; the
        // verb does not wait for that.
        printf("incoming call from %s queued for the phone (request %lld)\n", args[0].c_str(), (long long)id);
        return 0;
    }
    if (cmd == "fault") {
        vtnet::Fault fault;
        if (args.size() != 1 || !vtnet::ParseFault(args[0], &fault))
            return UsageError(ctx, "network fault takes none, twice, cross or late");
        return Stored(vtnet::SetFault(store, fault));
    }
    return UsageError(ctx, "unknown network command '" + cmd + "'");
}

}  // namespace handset
