// handset phone: the host phone application's phone service, run in the
// handset's process with the worker window on its UI thread, as the device
// runs it. Calls that other programs submitted (camdial.exe) wait in the
// image's calls table until a phone service takes them up.

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include <phone.h>

#include "cli.h"
#include "device/calls.h"
#include "device/store.h"
#include "device/text.h"
#include "phoneservice.h"
#include "workerwindow.h"

namespace handset {
namespace {

volatile sig_atomic_t g_stop = 0;

void OnStopSignal(int) { g_stop = 1; }

std::string Describe(const device::CallRow &c)
{
    std::string line = std::to_string(c.id) + "\t" + device::CallStateName(c.state) + "\t" +
                       (c.has_dest ? Listed(device::ToUtf8(c.dest)) : std::string("(none)"));
    line += "\tprefix " + (c.has_prefix ? Listed(device::ToUtf8(c.prefix)) : std::string("none"));
    line += "\tfrom " + Listed(c.process);
    if (c.state == device::CallState::Failed)
        line += "\treason " + Listed(c.reason);
    return line;
}

const char kCallsUnreadable[] = "the image's calls table cannot be read";

constexpr int64_t kPage = 1000;

// Prints the calls of a page query and of the pages that follow it, a page
// at a time, up to `limit` calls (-1: all); false when the table cannot be
// read.
bool PrintCalls(device::Store *store, device::CallPage page, int64_t limit)
{
    for (;;) {
        page.limit = limit < 0 ? kPage : std::min(limit, kPage);
        std::vector<device::CallRow> calls;
        if (device::ListCalls(store, page, &calls) != device::Status::Ok)
            return false;
        for (const auto &c : calls)
            printf("%s\n", Describe(c).c_str());
        if (limit >= 0)
            limit -= (int64_t)calls.size();
        if ((int64_t)calls.size() < page.limit || limit == 0)
            return true;
        if (page.newest_first)
            page.before = calls.back().id;
        else
            page.after = calls.back().id;
    }
}

// Prints the calls after an id, oldest first.
bool PrintCallsAfter(device::Store *store, int64_t after)
{
    device::CallPage page;
    page.after = after;
    return PrintCalls(store, page, -1);
}

// The id after which the calls of this run come: the last call's, or just
// before the first one still waiting for a phone service. False when the
// table cannot be read.
bool CallsBefore(device::Store *store, int64_t *before)
{
    return device::UnfinishedCallsAfter(store, before) == device::Status::Ok;
}

// The host: the worker window on its UI thread, and the phone service.
struct Host {
    phoneapp::HostUiThread ui;
    phoneapp::PhoneService service;
    bool Start(bool worker, std::string *why)
    {
        if (worker && !ui.Start()) {
            *why = "cannot create the worker window";
            return false;
        }
        service.Start();
        return true;
    }
};

// phone calls [--newest] [--limit N] [--after ID] [--before ID]: the calls
// with ids between ID bounds, oldest first (--newest: newest first), at most
// N of them. A long list is paged by the last id shown: --after it, or with
// --newest --before it.
int Calls(const Context &ctx, Args args, device::Store *store)
{
    device::CallPage page;
    page.newest_first = TakeFlag(args, "--newest");
    int64_t limit = -1;
    struct Bound {
        const char *option;
        int64_t *value;
        const char *what;
    } bounds[] = {
        {"--limit", &limit, "--limit takes a number of calls, 0 or more"},
        {"--after", &page.after, "--after takes a call id, 0 or more"},
        {"--before", &page.before, "--before takes a call id, 1 or more"},
    };
    for (const Bound &b : bounds) {
        std::string text;
        bool missing = false;
        if (TakeOption(args, b.option, &text, &missing) &&
            (!ParseInt64(text, b.value) || *b.value < 0 || (b.value == &page.before && *b.value == 0)))
            return UsageError(ctx, b.what);
        if (missing)
            return UsageError(ctx, b.what);
    }
    if (!args.empty())
        return UsageError(ctx, "unexpected argument '" + args[0] + "'");
    return PrintCalls(store, page, limit) ? 0 : FailStore(kCallsUnreadable);
}

int Dial(const Context &ctx, Args args, device::Store *store)
{
    bool no_worker = TakeFlag(args, "--no-worker");
    std::string prefix;
    bool missing = false, has_prefix = TakeOption(args, "--prefix", &prefix, &missing);
    if (missing)
        return UsageError(ctx, "--prefix needs a code");
    if (args.size() != 1 || !StrayOption(args).empty())
        return UsageError(ctx, "phone dial takes one number");
    std::string why;
    if (!CheckDialString(args[0], &why))
        return Fail(why);
    int64_t before;
    if (!CallsBefore(store, &before))
        return FailStore(kCallsUnreadable);
    Host host;
    if (!host.Start(!no_worker, &why))
        return Fail(why);
    std::u16string number = device::ToUtf16(args[0]), code = device::ToUtf16(prefix);
    PHONEMAKECALLINFO call;
    memset(&call, 0, sizeof(call));
    call.cbSize = 28;  // the device's record size
    call.dwFlags = PMCF_DEFAULT;
    call.pszDestAddress = number.c_str();
    call.pszPrefixCode = has_prefix ? code.c_str() : nullptr;
    if (PhoneMakeCall(&call) != ERROR_SUCCESS)
        return Fail("the call cannot be submitted to the image");
    phoneapp::IdleResult idle = host.service.WaitUntilIdle(10000);
    host.service.Stop();
    if (!PrintCallsAfter(store, before) || idle == phoneapp::IdleResult::StoreFailed)
        return FailStore(kCallsUnreadable);
    return idle == phoneapp::IdleResult::Idle ? 0 : Fail("the phone service did not finish the call in time");
}

int Serve(const Context &ctx, Args args, device::Store *store)
{
    bool no_worker = TakeFlag(args, "--no-worker");
    std::string seconds_text;
    bool missing = false;
    uint32_t seconds = 0;
    if (TakeOption(args, "--for", &seconds_text, &missing) && !ParseUint32(seconds_text, &seconds))
        return UsageError(ctx, "--for takes a whole number of seconds");
    if (missing)
        return UsageError(ctx, "--for takes a whole number of seconds");
    if (!args.empty())
        return UsageError(ctx, "unexpected argument '" + args[0] + "'");
    int64_t before;
    if (!CallsBefore(store, &before))
        return FailStore(kCallsUnreadable);
    signal(SIGINT, OnStopSignal);
    signal(SIGTERM, OnStopSignal);
    Host host;
    std::string why;
    if (!host.Start(!no_worker, &why))
        return Fail(why);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!g_stop && (seconds == 0 || std::chrono::steady_clock::now() < end))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    host.service.Stop();
    return PrintCallsAfter(store, before) ? 0 : FailStore(kCallsUnreadable);
}

}  // namespace

int RunPhone(const Context &ctx, Args args)
{
    if (args.empty())
        return UsageError(ctx, "phone needs a command");
    std::string cmd = args[0];
    args.erase(args.begin());
    int code;
    device::Store *store = OpenImage(ctx, &code);
    if (!store)
        return code;
    if (cmd == "calls")
        return Calls(ctx, args, store);
    if (cmd == "dial")
        return Dial(ctx, args, store);
    if (cmd == "serve")
        return Serve(ctx, args, store);
    return UsageError(ctx, "unknown phone command '" + cmd + "'");
}

}  // namespace handset
