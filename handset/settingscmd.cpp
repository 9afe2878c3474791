// handset settings: the device settings of the image.

#include <cstdio>
#include <map>
#include <vector>

#include "cli.h"
#include "device/store.h"
#include "devicesettings.h"

namespace handset {
namespace {

int UnknownSetting(const std::string &name)
{
    return Fail("unknown device setting '" + name + "' (handset settings list shows the known ones)");
}

int List(device::Store *store)
{
    std::vector<std::pair<std::string, std::string>> all;
    if (!store->AllSettings(&all))
        return Fail("cannot read the device settings of the image");
    std::map<std::string, std::string> stored(all.begin(), all.end());
    for (const DeviceSetting *s = DeviceSettings(); s->name; ++s) {
        auto it = stored.find(s->name);
        std::string value = it != stored.end() ? it->second : std::string(s->fallback) + " (not set)";
        if (it != stored.end())
            stored.erase(it);
        printf("%-30s %-20s %s\n", s->name, value.c_str(), s->description);
    }
    for (const auto &kv : stored)
        printf("%-30s %-20s %s\n", kv.first.c_str(), kv.second.c_str(), "(not a setting this handset knows)");
    return 0;
}

}  // namespace

int RunSettings(const Context &ctx, Args args)
{
    if (args.empty())
        return UsageError(ctx, "settings needs a command");
    const std::string cmd = args[0];
    int code;
    device::Store *store = OpenImage(ctx, &code);
    if (!store)
        return code;
    if (cmd == "list") {
        if (args.size() != 1)
            return UsageError(ctx, "settings list takes no arguments");
        return List(store);
    }
    if (cmd == "get") {
        if (args.size() != 2)
            return UsageError(ctx, "settings get takes one setting name");
        if (const DeviceSetting *s = FindDeviceSetting(args[1])) {
            printf("%s\n", store->Setting(s->name, s->fallback).c_str());
            return 0;
        }
        // A setting this handset does not know is still shown when stored.
        std::vector<std::pair<std::string, std::string>> all;
        if (!store->AllSettings(&all))
            return Fail("cannot read the device settings of the image");
        for (const auto &kv : all) {
            if (kv.first == args[1]) {
                printf("%s\n", kv.second.c_str());
                return 0;
            }
        }
        return UnknownSetting(args[1]);
    }
    if (cmd == "set") {
        if (args.size() != 3)
            return UsageError(ctx, "settings set takes a setting name and a value");
        const DeviceSetting *s = FindDeviceSetting(args[1]);
        if (!s)
            return UnknownSetting(args[1]);
        if (!s->check)
            return Fail(args[1] + " is kept by the handset itself and cannot be set");
        std::string stored, why;
        if (!s->check(args[2], &stored, &why))
            return Fail("bad value '" + args[2] + "' for " + args[1] + ": " + why);
        if (!store->SetSetting(s->name, stored))
            return Fail("cannot store " + args[1] + " in the device image");
        return 0;
    }
    return UsageError(ctx, "unknown settings command '" + cmd + "'");
}

}  // namespace handset
