// handset log: the device event log, one event a line, newest last.
//
//   --kind PREFIX  only events of that kind or below it ("call" shows
//                  call.submitted, "module.load" only module.load)
//   --since SEQ    only events after sequence number SEQ
//   --limit N      only the newest N of them
//   --seq          each line starts with the event's sequence number
//   --follow       after the log, wait for new events and show them as they
//                  come, until interrupted (Ctrl-C ends it with exit code 0)
//
// handset log clear empties the log. Programs may run meanwhile: what they
// queue after the clear still lands, numbered on from the old events. The
// log also prunes itself to the device setting retention.events.

#include <signal.h>
#include <time.h>

#include <cstdio>

#include "cli.h"
#include "device/eventlog.h"
#include "device/store.h"

namespace handset {
namespace {

volatile sig_atomic_t g_stop = 0;

void OnStopSignal(int) { g_stop = 1; }

void CatchStopSignals()
{
    struct sigaction sa = {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // A reader that goes away (handset log | head) ends the output quietly.
    signal(SIGPIPE, SIG_IGN);
}

// Prints events; false when stdout is gone.
bool Print(const std::vector<device::Event> &events, bool with_seq, int64_t *last)
{
    for (const auto &e : events) {
        if (with_seq)
            printf("%lld ", (long long)e.seq);
        std::string line = device::FormatEvent(e);
        fwrite(line.data(), 1, line.size(), stdout);
        fputc('\n', stdout);
        *last = e.seq;
    }
    return fflush(stdout) == 0 && !ferror(stdout);
}

constexpr int64_t kPage = 1000;
constexpr long kPollMs = 200;

}  // namespace

namespace {

int Clear(const Context &ctx, const Args &args)
{
    if (!args.empty())
        return UsageError(ctx, "log clear takes no arguments");
    int code;
    device::Store *store = OpenImage(ctx, &code);
    if (!store)
        return code;
    int64_t removed = 0;
    if (device::ClearEvents(store, &removed) != device::Status::Ok)
        return Fail("cannot clear the event log of the image");
    printf("cleared the event log: %lld events removed\n", (long long)removed);
    return 0;
}

}  // namespace

int RunLog(const Context &ctx, Args args)
{
    if (!args.empty() && args[0] == "clear")
        return Clear(ctx, Args(args.begin() + 1, args.end()));
    std::string kind, since_text, limit_text;
    bool missing;
    TakeOption(args, "--kind", &kind, &missing);
    if (missing)
        return UsageError(ctx, "--kind needs a kind prefix, such as call or module.load");
    bool has_since = TakeOption(args, "--since", &since_text, &missing);
    if (missing)
        return UsageError(ctx, "--since needs a sequence number");
    bool has_limit = TakeOption(args, "--limit", &limit_text, &missing);
    if (missing)
        return UsageError(ctx, "--limit needs a number");
    bool with_seq = TakeFlag(args, "--seq");
    bool follow = TakeFlag(args, "--follow");
    if (!args.empty())
        return UsageError(ctx, "unexpected argument '" + args[0] + "'");
    int64_t since = 0, limit = -1;
    if (has_since && (!ParseInt64(since_text, &since) || since < 0))
        return UsageError(ctx, "bad --since '" + since_text + "': a sequence number, 0 or more");
    if (has_limit && (!ParseInt64(limit_text, &limit) || limit < 0))
        return UsageError(ctx, "bad --limit '" + limit_text + "': a number of events, 0 or more");
    int code;
    device::Store *store = OpenImage(ctx, &code);
    if (!store)
        return code;

    CatchStopSignals();
    int64_t last = since;
    bool ok = true;
    const char *const kUnreadable = "cannot read the event log of the image";
    if (has_limit) {
        auto tail = device::ReadLastEvents(store, since, kind, limit, &ok);
        if (!ok)
            return FailStore(kUnreadable);
        if (!Print(tail, with_seq, &last))
            return 0;
        // Following goes on after the newest event, shown or not (--limit 0).
        auto newest = device::ReadLastEvents(store, since, kind, 1, &ok);
        if (!ok)
            return FailStore(kUnreadable);
        if (!newest.empty())
            last = newest.back().seq;
    } else {
        for (;;) {
            auto page = device::ReadEvents(store, last, kind, kPage, &ok);
            if (!ok)
                return FailStore(kUnreadable);
            if (!Print(page, with_seq, &last))
                return 0;
            if ((int64_t)page.size() < kPage || g_stop)
                break;
        }
    }
    while (follow && !g_stop) {
        struct timespec ts = {0, kPollMs * 1000000L};
        nanosleep(&ts, nullptr);
        if (g_stop)
            break;
        auto page = device::ReadEvents(store, last, kind, kPage, &ok);
        if (!ok)
            return FailStore(kUnreadable);
        if (!Print(page, with_seq, &last))
            break;
    }
    return 0;
}

}  // namespace handset
