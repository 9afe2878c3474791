#include "cli.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "device/settingnames.h"
#include "device/store.h"

namespace handset {

int Fail(const std::string &message)
{
    fflush(stdout);
    fprintf(stderr, "handset: %s\n", message.c_str());
    return kExitFailed;
}

std::string UsageText(const Verb &verb)
{
    std::string out;
    const char *p = verb.usage;
    bool first = true;
    while (*p) {
        const char *nl = strchr(p, '\n');
        std::string line = nl ? std::string(p, (size_t)(nl - p)) : std::string(p);
        out += first ? "usage: handset " : "       handset ";
        out += line + "\n";
        first = false;
        if (!nl)
            break;
        p = nl + 1;
    }
    return out;
}

int UsageError(const Context &ctx, const std::string &message)
{
    fflush(stdout);
    fprintf(stderr, "handset: %s\n", message.c_str());
    if (ctx.verb)
        fputs(UsageText(*ctx.verb).c_str(), stderr);
    return kExitUsage;
}

bool TakeFlag(Args &args, const char *name)
{
    for (auto it = args.begin(); it != args.end(); ++it) {
        if (*it == "--")
            return false;
        if (*it == name) {
            args.erase(it);
            return true;
        }
    }
    return false;
}

bool TakeOption(Args &args, const char *name, std::string *value, bool *missing)
{
    *missing = false;
    std::string prefix = std::string(name) + "=";
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--")
            return false;
        if (args[i].compare(0, prefix.size(), prefix) == 0) {
            *value = args[i].substr(prefix.size());
            args.erase(args.begin() + (long)i);
            return true;
        }
        if (args[i] == name) {
            if (i + 1 >= args.size()) {
                *missing = true;
                return false;
            }
            *value = args[i + 1];
            args.erase(args.begin() + (long)i, args.begin() + (long)i + 2);
            return true;
        }
    }
    return false;
}

std::string StrayOption(const Args &args)
{
    for (const auto &a : args) {
        if (a == "--")
            return "";
        if (a.size() > 2 && a[0] == '-' && a[1] == '-')
            return a;
    }
    return "";
}

bool ParseUint32(const std::string &text, uint32_t *out)
{
    int64_t v;
    if (!ParseInt64(text, &v) || v < 0 || v > 0xFFFFFFFFll)
        return false;
    *out = (uint32_t)v;
    return true;
}

bool ParseInt64(const std::string &text, int64_t *out) { return device::ParseSettingNumber(text, out); }

bool ImageHasStore(const std::string &dir)
{
    struct stat st;
    return stat((dir + "/device.db").c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool RequireImage(const Context &ctx, int *exit_code)
{
    if (!ImageHasStore(ctx.image)) {
        *exit_code = Fail("no device image at " + ctx.image + " (handset image init provisions one)");
        return false;
    }
    // An image that is there but cannot be opened (a folder that cannot be
    // written, say) is named with the reason, before a verb's own calls fail
    // with a bare registry error.
    if (!device::Store::Get()) {
        std::string why = device::Store::OpenError();
        *exit_code = Fail("cannot open the device image at " + ctx.image + (why.empty() ? "" : ": " + why));
        return false;
    }
    return true;
}

device::Store *OpenImage(const Context &ctx, int *exit_code)
{
    return RequireImage(ctx, exit_code) ? device::Store::Get() : nullptr;
}

}  // namespace handset
