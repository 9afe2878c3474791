/*
 * Shared groundwork for the command-line verbs: reporting errors, picking options out of the
 * arguments, checking typed values and opening the device image. The option helpers remove what
 * they recognise from the argument list, so whatever is left is positional or unknown. The image
 * openers build on one another; when one returns null it has already printed the reason and set
 * the exit code, and the caller has only to return that code.
 */
#include "cli.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "coredll/platform.h"
#include "device/eventlog.h"
#include "device/settingnames.h"
#include "device/store.h"
#include "device/text.h"

namespace handset {

int Fail(const std::string &message)
{
    // Flushing first keeps earlier normal output ahead of the error when both streams go to the
    // same place.
    fflush(stdout);
    fprintf(stderr, "handset: %s\n", message.c_str());
    return kExitFailed;
}

// The cause and the text come from the store's record of its last failure, so call this straight
// after the failed call, before using the store again.
int FailStore(const std::string &what)
{
    if (device::Store::LastFailureCause() == device::Store::Cause::Busy)
        return Fail(what + ": the device image is busy: another process is still writing (gave up after "
                           "store.busy_timeout_ms)");
    std::string why = device::Store::LastFailure();
    if (device::Store::LastFailureCause() == device::Store::Cause::DiskFull)
        return Fail(what + ": the device image cannot grow, nothing was written: " + why);
    return Fail(what + ": " + (why.empty() ? std::string("the store failed") : why));
}

void NoteImageBusy(int holder_pid)
{
    // Zero or a negative pid means the writer is not known.
    std::string who = holder_pid > 0 ? "process " + std::to_string(holder_pid) : std::string("another process");
    fprintf(stderr, "handset: the device image is busy: %s is writing\n", who.c_str());
    fflush(stderr);
}

// Puts the program name before each line of the verb's usage. "a\nb" becomes "usage: handset a"
// and, indented to line up under it, "       handset b". A trailing newline adds no empty entry,
// because the loop ends at the terminator.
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

// Removes the first match only, so a repeated flag stays in args. Nothing from "--" onwards is
// looked at, which lets a positional argument look like a flag.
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

// False has two meanings: with missing set, the option came last without a value; otherwise it was
// not given. The value is untouched in both, so callers must look at missing as well.
bool TakeOption(Args &args, const char *name, std::string *value, bool *missing)
{
    *missing = false;
    // For "--size", the argument "--size=240x320" gives "240x320", and "--size=" counts as given
    // with an empty value.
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
            // The separate form takes the next argument whatever it looks like, even one that
            // begins with dashes.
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

// Meant to run after the verb has taken its own options, as any still in args would be reported
// too. Single-dash arguments pass, and an empty result means nothing stray was found.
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

device::Store *OpenImageAtSize(const Context &ctx, const std::string &size, int *exit_code)
{
    device::Store *store = OpenImage(ctx, exit_code);
    // An empty size leaves the stored setting as it is.
    if (store && !size.empty() && !store->SetSetting("screen.size", size)) {
        *exit_code = FailStore("cannot set the screen size");
        return nullptr;
    }
    return store;
}

bool CheckScreenSizeText(const std::string &size, std::string *why)
{
    // The error text below repeats this list, so a new size belongs in both.
    static const char *const kSizes[] = {"240x320", "320x240", "240x240", "480x640",
                                         "640x480", "480x800", "800x480"};
    for (const char *s : kSizes)
        if (size == s)
            return true;
    *why = "the device has no " + size + " screen (240x320, 320x240, 240x240, 480x640, 640x480, 480x800, 800x480)";
    return false;
}

bool ParseUint32(const std::string &text, uint32_t *out)
{
    int64_t v;
    // Parsing in 64 bits makes the range test possible: 4294967295 passes, while 4294967296 is
    // refused instead of wrapping to 0.
    if (!ParseInt64(text, &v) || v < 0 || v > 0xFFFFFFFFll)
        return false;
    *out = (uint32_t)v;
    return true;
}

bool ParseInt64(const std::string &text, int64_t *out) { return device::ParseSettingNumber(text, out); }

bool CheckArgumentsText(const Args &args, std::string *why)
{
    for (size_t i = 0; i < args.size(); ++i) {
        // Decoding turns each invalid sequence into U+FFFD, so only valid
        // text comes back as the same bytes.
        std::string decoded = device::ToUtf8(device::ToUtf16(args[i]));
        if (decoded != args[i]) {
            *why = "argument " + std::to_string(i + 1) + " ('" + Listed(decoded) +
                   "', U+FFFD where a byte is wrong) is not valid UTF-8 text";
            return false;
        }
    }
    return true;
}

bool CheckDialString(const std::string &number, std::string *why)
{
    // Counts the characters that are not separators. A plus is accepted while this is 0, so "(+49"
    // passes and "4+9" does not.
    size_t dialled = 0;
    for (size_t i = 0; i < number.size(); ++i) {
        char c = number[i];
        // strchr also finds the terminating zero, so without the test of c an embedded NUL would
        // be skipped as a separator. The !c below guards the pause letters in the same way.
        if (strchr(" -.()", c) && c)
            continue;
        bool ok = (c >= '0' && c <= '9') || c == '*' || c == '#' || strchr("pPwW", c) ||
                  (c == '+' && dialled == 0);
        if (!ok || !c) {
            *why = "'" + Listed(number) + "' is not a number to dial: " +
                   (c == '+' ? std::string("'+' comes only first")
                             : "it holds '" + Listed(number.substr(i, 1)) + "'") +
                   " (a number is digits, * #, a leading +, the pauses p and w, and space - . ( ))";
            return false;
        }
        // Separators never reach this count, so spacing a number out does not use up its length.
        if (++dialled > kMaxDialLength) {
            *why = "the number is longer than " + std::to_string(kMaxDialLength) + " characters";
            return false;
        }
    }
    // Reached by text of separators alone, such as "( )", as well as by an empty string.
    if (dialled == 0) {
        *why = "the number is empty";
        return false;
    }
    return true;
}

std::string Listed(const std::string &utf8) { return device::EscapeControls(utf8, false); }

bool ImageHasStore(const std::string &dir)
{
    struct stat st;
    // A folder that happens to be named device.db does not count as a store.
    return stat((dir + "/device.db").c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool RequireImage(const Context &ctx, int *exit_code)
{
    // Looking for the file before opening the store gives a mistyped path the hint about
    // provisioning rather than an open error.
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

device::Store *OpenImageOwningScreen(const Context &ctx, const std::string &what, int *exit_code)
{
    device::Store *store = OpenImage(ctx, exit_code);
    if (!store)
        return nullptr;
    std::string why;
    // The screen is claimed only after the image has opened, so a bad image path fails without
    // touching it.
    if (!wince::OwnScreen(&why)) {
        *exit_code = Fail("cannot show " + what + ": " + why);
        return nullptr;
    }
    return store;
}

// Unlike the other openers, this does not require device.db to be there first; Store::Get alone
// decides.
device::Store *OpenImageForWriting(const Context &ctx, int *exit_code)
{
    device::Store *store = device::Store::Get();
    if (!store)
        *exit_code = Fail("cannot open the device image at " + ctx.image + ": " + device::Store::OpenError());
    return store;
}

}  // namespace handset
