// What every verb of the handset program shares: the context it runs in, its
// arguments and options, the messages of a failure, and small text helpers.
//
// Conventions: results on stdout; every error on stderr as "handset: ...";
// exit 0 on success, 1 when the operation failed, 2 for a wrong command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace device {
class Store;
}

namespace handset {

struct Verb;

struct Context {
    std::string image;  // the image folder, absolute
    const Verb *verb = nullptr;
};

using Args = std::vector<std::string>;

typedef int (*VerbFunction)(const Context &ctx, Args args);

struct Verb {
    const char *name;
    const char *summary;  // one line for "handset help"
    const char *usage;    // the forms of the verb, one a line, for "handset help VERB"
    VerbFunction run;
    void (*more_help)();  // prints more after the usage in "handset help VERB", or null
};

// The device settings from the platform's catalogue, for handset help settings.
void PrintSettingsHelp();

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// "handset: message" on stderr; returns kExitFailed.
int Fail(const std::string &message);
// "handset: message" and the verb's usage on stderr; returns kExitUsage.
int UsageError(const Context &ctx, const std::string &message);
// The usage lines of a verb, each prefixed "usage: handset" or indented.
std::string UsageText(const Verb &verb);

// Removes "--name" from args; true when it was there.
bool TakeFlag(Args &args, const char *name);
// Removes "--name VALUE" (or "--name=VALUE"); false with *missing set when
// the option is there without a value.
bool TakeOption(Args &args, const char *name, std::string *value, bool *missing);
// The first argument that looks like an option ("--x"), or "".
std::string StrayOption(const Args &args);

// Whole-string numbers: decimal or 0x hex.
bool ParseUint32(const std::string &text, uint32_t *out);
bool ParseInt64(const std::string &text, int64_t *out);

// The image folder holds a store.
bool ImageHasStore(const std::string &dir);
// Fails with a message naming the folder when it holds no store, so a
// reading verb does not quietly create an empty device, or when its store
// cannot be opened (with the reason).
bool RequireImage(const Context &ctx, int *exit_code);
// The store of an image that exists (RequireImage), or null with the exit
// code of the failure.
device::Store *OpenImage(const Context &ctx, int *exit_code);

bool ReadWholeFile(const std::string &path, std::string *out, std::string *why);
bool WriteWholeFile(const std::string &path, const std::string &data, std::string *why);

}  // namespace handset
