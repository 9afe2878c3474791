// handset key: pressing a key of the device, as the platform handles it.
//
// The video-call key starts \Windows\camdial.exe with the number to call as
// its command line (in double quotes when it holds white space), or with no
// command line at all, and the handset waits for it and reports its exit code
// (its own exit code is 1 when camdial's is not 0).

#include <cstdio>

#include "cli.h"
#include "launch.h"

namespace handset {
namespace {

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
    if (!RequireImage(ctx, &code))
        return code;
    Launch result;
    if (!RunDeviceProgram(u"\\Windows\\camdial.exe", has_line ? &line : nullptr, &result, &why))
        return Fail(why);
    if (result.signal) {
        printf("camdial.exe was ended by signal %d\n", result.signal);
        return kExitFailed;
    }
    printf("camdial.exe exited with code %d\n", result.exit_code);
    return result.exit_code == 0 ? 0 : kExitFailed;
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
