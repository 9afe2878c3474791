// handset settings: the device settings of the image, as the platform's
// catalogue (device/settingnames.h) names, checks and explains them.

#include <cstdio>
#include <map>
#include <vector>

#include "cli.h"
#include "device/settingnames.h"
#include "device/store.h"

namespace handset {
namespace {

using device::SettingInfo;

int UnknownSetting(const std::string &name)
{
    return Fail("unknown device setting '" + name + "' (handset settings list shows the known ones)");
}

std::string Meaning(const SettingInfo &s)
{
    return s.test_only ? std::string("(tests) ") + s.meaning : std::string(s.meaning);
}

// The widths are minimums, so a name over 30 characters or a value over 20 is printed whole and
// pushes the rest of its line to the right.
void Row(const std::string &name, const std::string &value, const std::string &meaning)
{
    printf("%-30s %-20s %s\n", name.c_str(), value.c_str(), meaning.c_str());
}

// Every catalogue entry with its value (or its fallback, marked), a pattern
// with each of its stored instances, then what is stored under names the
// catalogue does not have.
int List(device::Store *store)
{
    std::vector<std::pair<std::string, std::string>> all;
    if (!store->AllSettings(&all))
        return FailStore("cannot read the device settings of the image");
    // A working copy that shrinks: each stored setting is erased once its row is printed, so what
    // remains after the catalogue loop is exactly what no entry claimed. The map also gives rows
    // in name order.
    std::map<std::string, std::string> stored(all.begin(), all.end());
    // The catalogue has no count; an entry with a null name ends it.
    for (const SettingInfo *s = device::SettingCatalogue(); s->name; ++s) {
        if (device::IsSettingPattern(*s)) {
            Row(s->name, std::string(s->fallback) + " (not set)", Meaning(*s));
            // The iterator moves on in the body, not in the loop header, because a match erases
            // the element it points to. An instance is listed under the first pattern that matches
            // it.
            for (auto it = stored.begin(); it != stored.end();) {
                if (!device::MatchesSetting(*s, it->first)) {
                    ++it;
                    continue;
                }
                Row("  " + it->first, it->second, "");
                it = stored.erase(it);
            }
            continue;
        }
        auto it = stored.find(s->name);
        // Being set depends on the key being present, not on the value: a setting stored as an
        // empty string shows an empty value without the "(not set)" mark. The value is copied
        // here, before the erase below ends the iterator.
        std::string value = it != stored.end() ? it->second : std::string(s->fallback) + " (not set)";
        if (it != stored.end())
            stored.erase(it);
        Row(s->name, value, Meaning(*s));
    }
    for (const auto &kv : stored)
        Row(kv.first, kv.second, "(not a setting this handset knows)");
    return 0;
}

}  // namespace

// For handset help settings: what each setting is, from the catalogue.
void PrintSettingsHelp()
{
    printf("\nThe settings (a <part> is a number or one of the words shown):\n");
    for (const SettingInfo *s = device::SettingCatalogue(); s->name; ++s) {
        // An empty fallback is spelled out, as the line would otherwise end in nothing after "not
        // set:".
        std::string fallback = *s->fallback ? s->fallback : "empty";
        printf("  %-30s %s; %s; not set: %s", s->name, s->shape, Meaning(*s).c_str(), fallback.c_str());
        if (s->part)
            printf("; <part>: %s", s->part);
        if (s->kept_by)
            printf("; kept by %s", s->kept_by);
        printf("\n");
    }
}

int RunSettings(const Context &ctx, Args args)
{
    if (args.empty())
        return UsageError(ctx, "settings needs a command");
    const std::string cmd = args[0];
    int code;
    // The image is opened before the command is looked at, so even a mistyped command first needs
    // an image that opens.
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
        if (const SettingInfo *s = device::FindSetting(args[1])) {
            // Prints the bare value, so a fallback looks the same here as a stored value; only
            // list marks the difference.
            printf("%s\n", store->Setting(args[1], s->fallback).c_str());
            return 0;
        }
        // A setting this handset does not know is still shown when stored.
        std::vector<std::pair<std::string, std::string>> all;
        if (!store->AllSettings(&all))
            return FailStore("cannot read the device settings of the image");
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
        const SettingInfo *s = device::FindSetting(args[1]);
        if (!s)
            return UnknownSetting(args[1]);
        // An entry without a check function is read-only here: get and list show it, but set
        // refuses it and names its keeper.
        if (!s->check)
            return Fail(args[1] + " is kept by " + s->kept_by + " and cannot be set with handset settings");
        std::string stored, why;
        // The check fills in the text to store, and that text, not the typed argument, is what
        // goes into the image. On a refusal nothing is written.
        if (!s->check(args[2], &stored, &why))
            return Fail("bad value '" + args[2] + "' for " + args[1] + ": " + why);
        if (!store->SetSetting(args[1], stored))
            return FailStore("cannot store " + args[1] + " in the device image");
        return 0;
    }
    return UsageError(ctx, "unknown settings command '" + cmd + "'");
}

}  // namespace handset
