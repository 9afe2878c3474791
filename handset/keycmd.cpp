// handset key: pressing a key of the device, as the platform handles it.
//
// The video-call key starts \Windows\camdial.exe with the number to call as
// its command line (in double quotes when it holds white space), or with no
// command line at all, and the handset waits for it and reports its exit code
// (its own exit code is 1 when camdial's is not 0).

#include <cstdio>

#include "cli.h"
#include "device/calls.h"
#include "device/eventlog.h"
#include "device/store.h"
#include "launch.h"

namespace handset {
namespace {

// What the image held before camdial ran: the last call and the last event.
struct Mark {
    int64_t call = 0, event = 0;
};

bool TakeMark(device::Store *store, Mark *mark)
{
    std::vector<device::CallRow> calls;
    bool ok = true;
    if (device::ListCalls(store, &calls) != device::Status::Ok)
        return false;
    for (const auto &c : calls)
        mark->call = std::max(mark->call, c.id);
    device::FlushEvents();
    auto last = device::ReadLastEvents(store, 0, "", 1, &ok);
    mark->event = last.empty() ? 0 : last.back().seq;
    return ok;
}

// Whether what camdial was to do reached the image: a call submitted after
// the mark, or (without a number) the Talk key pressed after it.
bool ArrivedAfter(device::Store *store, const Mark &mark, bool with_number)
{
    if (with_number) {
        std::vector<device::CallRow> calls;
        if (device::ListCalls(store, &calls) != device::Status::Ok)
            return false;
        for (const auto &c : calls)
            if (c.id > mark.call)
                return true;
        return false;
    }
    for (const auto &e : device::ReadEvents(store, mark.event, "key.event"))
        if ((" " + e.details + " ").find(" vk=0x72 ") != std::string::npos)  // VK_TTALK
            return true;
    return false;
}

int VideoCallKey(const Context &ctx, Args args)
{
    if (args.size() > 1)
        return UsageError(ctx, "key vt takes at most one number (quote a number with spaces)");
    std::string line;
    bool has_line = !args.empty() && !args[0].empty();
    if (has_line && !QuoteArgument(args[0], &line))
        return UsageError(ctx, "the number cannot hold a double quote: the command line has no way to carry one");
    std::string why;
    if (has_line && !CheckDialString(args[0], &why))
        return Fail(why);
    int code;
    device::Store *store = OpenImage(ctx, &code);
    if (!store)
        return code;
    Mark mark;
    if (!TakeMark(store, &mark))
        return Fail("the image's calls table or event log cannot be read");
    Launch result;
    if (!RunDeviceProgram(u"\\Windows\\camdial.exe", has_line ? &line : nullptr, &result, &why))
        return Fail(why);
    if (result.signal) {
        printf("camdial.exe was ended by signal %d\n", result.signal);
        return kExitFailed;
    }
    printf("camdial.exe exited with code %d\n", result.exit_code);
    if (result.exit_code != 0)
        return kExitFailed;
    // camdial's own exit code says it did its part; the key worked only when
    // the call (or the Talk key) reached the image.
    if (!ArrivedAfter(store, mark, has_line))
        return Fail(has_line ? "no call reached the image's calls table (it cannot be written?)"
                             : "the Talk key did not reach the image's input queue");
    return 0;
}

struct Key {
    const char *name;
    int (*press)(const Context &, Args);
};

const Key kKeys[] = {
    {"vt", VideoCallKey},
};

}  // namespace

int RunKey(const Context &ctx, Args args)
{
    if (args.empty())
        return UsageError(ctx, "key needs the key to press");
    for (const auto &k : kKeys) {
        if (args[0] == k.name) {
            args.erase(args.begin());
            return k.press(ctx, args);
        }
    }
    return UsageError(ctx, "unknown key '" + args[0] + "'");
}

}  // namespace handset
