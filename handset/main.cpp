// The handset program: the developer's door to a device image.
//
//   handset [--image DIR] VERB [ARGS...]
//
// The image is DIR, else $HANDSET_IMAGE, else the default image. Each verb
// lives in a file of its own (imagecmd.cpp, regcmd.cpp, ...); a new verb is a
// new file and one row of the table below.

#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli.h"
#include "coredll/platform.h"
#include "device/store.h"

namespace handset {

// Turns a command line into one call of a verb's handler. main strips the global options, settles
// the image folder for the process, then looks up the next word in this table and passes the
// remaining words to that row's function, whose result becomes the exit code. The same rows feed
// the help: RunHelp lists names and summaries, or shows one verb's summary, usage and extra help.
// The image has to be settled before a handler runs, because handlers open the store without
// naming a folder themselves.
const Verb kVerbs[] = {
    {"help", "list the verbs, or show how to use one", "help [VERB]", RunHelp},
    {"image", "provision the device image, show what it holds, back it up and restore it",
     "image init [--force] [--from DIR]\n"
     "image info\n"
     "image compact\n"
     "image check\n"
     "image backup FILE\n"
     "image restore FILE",
     RunImage},
    {"settings", "read and change the device settings (language, time zone, home network, ...)",
     "settings list\n"
     "settings get NAME\n"
     "settings set NAME VALUE",
     RunSettings, PrintSettingsHelp},
    {"reg", "query, change, import and export the device registry",
     "reg query KEY [VALUE]\n"
     "reg query /s KEY\n"
     "reg set KEY VALUE TYPE DATA...\n"
     "reg delete KEY [VALUE]\n"
     "reg import FILE\n"
     "reg export [--utf8] KEY [FILE]",
     RunReg, PrintRegHelp},
    {"log", "show the device event log, one event a line, newest last, or empty it",
     "log [--kind PREFIX] [--since SEQ] [--limit N] [--seq] [--follow]\n"
     "log clear",
     RunLog},
    {"key", "press a key of the device", "key vt [NUMBER]", RunKey},
    {"network", "show and change the simulated network's video-call forwarding and how it answers; ring the phone",
     "network show\n"
     "network set allcall|busy|noans|unavailable on [NUMBER]\n"
     "network set allcall|busy|noans|unavailable off\n"
     "network set noans-time SECONDS\n"
     "network set version N\n"
     "network fail-next query|set [COUNT]\n"
     "network delay MS\n"
     "network silent [on|off]\n"
     "network fault none|twice|cross|late\n"
     "network call-in NUMBER",
     RunNetwork},
    {"tour", "a short tour of the device for a person (changes the image)", "tour", RunTour},
    {"layouts", "list talkres's screen layout templates and draw them as SVG or as PNG pictures of the real dialogs",
     "layouts [--module NAME] [--out DIR] [--png DIR] [TEMPLATE...]", RunLayouts},
    {"battery", "show or set the device battery (percentage and state)",
     "battery\n"
     "battery PERCENT [charging|critical|low|high|none]\n"
     "battery none",
     RunBattery},
    {"camera", "show or set the video driver's low-power camera switch (DisableCamera)",
     "camera\n"
     "camera disable|enable",
     RunCamera},
    {"led", "show the notification LED's state", "led", RunLed},
    {"contacts", "the address book: add, list, find, delete, import vCard 3.0 files",
     "contacts list\n"
     "contacts add NAME [mobile:|home:|work:]NUMBER...\n"
     "contacts find NUMBER\n"
     "contacts delete ID\n"
     "contacts import FILE.vcf",
     RunContacts},
    {"phone", "the phone service: dial a number, take up submitted calls, list the calls",
     "phone dial NUMBER [--prefix CODE] [--no-worker]\n"
     "phone serve [--for SECONDS] [--no-worker]\n"
     "phone calls [--newest] [--limit N] [--after ID] [--before ID]",
     RunPhone},
    {"smartdial", "call matchpad's relays as the smart-dial user interface does",
     "smartdial pair FIRST SECOND [--no-worker]\n"
     "smartdial buffer DATA VALUE [--no-worker]\n"
     "smartdial signal [--no-worker]",
     RunSmartdial},
    {"sip", "raise or lower the running phone's soft keyboard", "sip up|down", RunSip},
    {"options", "open the video-call options sheet on the image, owning the screen, until it closes", "options",
     RunOptions},
    {"controlpanel", "open the phone settings control panel on the image, owning the screen, until it closes",
     "controlpanel phone", RunControlPanel},
    {"shot", "write the live screen of the image as a PNG picture", "shot FILE.png", RunShot},
    {"ui", "ask the running phone (the screen's owner) for a key, a tap, text, the soft keyboard, a rotation, ...",
     "ui key VK [press|down|up]\n"
     "ui tap X Y\n"
     "ui text STRING\n"
     "ui sip up|down\n"
     "ui rotate [WIDTHxHEIGHT]\n"
     "ui foreground APPLICATION\n"
     "ui call NUMBER\n"
     "ui stop\n"
     "ui pen X Y down|move|up",
     RunUi, PrintUiHelp},
    {"boot", "run the phone on the image, owning its screen, until Ctrl-C or handset ui stop",
     "boot [--size WIDTHxHEIGHT]", RunBoot},
    {"serve", "boot the phone and show it in the browser: screen, keys, battery, network, LED and log",
     "serve [--port N] [--listen ADDR] [--size WIDTHxHEIGHT] [--attach]", RunServe, PrintServeHelp},
    {"files", "look at and provision the device's files (the image's root/ and the ROM in \\Windows)",
     "files ls [DEVICEPATH]\n"
     "files put HOSTFILE DEVICEPATH\n"
     "files get DEVICEPATH HOSTFILE\n"
     "files rm DEVICEPATH",
     RunFiles},
    {"play", "play a scenario file on a copy of the image: keys, taps, text, waits and what the phone must show",
     "play [--pictures DIR] [--keep] [--verbose] FILE", RunPlay, PrintPlayHelp},
};

// Used as a printf format with a single %s, which RunHelp fills with the default image folder. A
// literal percent sign added to this text has to be written %%.
const char kGlobalHelp[] =
    "usage: handset [--image DIR] VERB [ARGS...]\n"
    "\n"
    "The device image is DIR, else $HANDSET_IMAGE, else %s.\n"
    "KEY is written HKLM\\..., HKEY_LOCAL_MACHINE\\..., HKCU\\..., HKCR\\... (quote the backslashes).\n"
    "VALUE \"\" names the default value. Every argument is UTF-8 text.\n"
    "\n"
    "Verbs:\n";

// Compares whole names, case included, so neither "Log" nor "lo" finds the log row. The result
// points into the static table and stays valid for the whole run; null means no such verb.
const Verb *FindVerb(const std::string &name)
{
    for (const auto &v : kVerbs)
        if (name == v.name)
            return &v;
    return nullptr;
}

// Serves both the help verb and a command line without any verb, for which main passes an empty
// list. Asked-for help goes to stdout with exit code 0; a wrong request goes through UsageError
// instead.
int RunHelp(const Context &ctx, Args args)
{
    if (args.size() > 1)
        return UsageError(ctx, "help takes at most one verb");
    if (args.size() == 1) {
        const Verb *v = FindVerb(args[0]);
        if (!v)
            return UsageError(ctx, "unknown verb '" + args[0] + "'");
        printf("%s\n\n%s", v->summary, UsageText(*v).c_str());
        // Rows that end at their handler give no extra help function, so the pointer has to be
        // tested before the call.
        if (v->more_help)
            v->more_help();
        return 0;
    }
    printf(kGlobalHelp, device::DefaultImageDir().c_str());
    // Names are padded to ten columns. A longer one, such as controlpanel with twelve letters, is
    // printed whole and moves its summary two columns to the right.
    for (const auto &v : kVerbs)
        printf("  %-10s %s\n", v.name, v.summary);
    printf("\n'handset help VERB' shows how to use a verb.\n");
    return 0;
}

// Makes a folder name independent of the current folder by joining text only: "img" in /home/dev
// becomes /home/dev/img. Links and ".." parts stay as written, and the folder need not exist.
std::string Absolute(const std::string &dir)
{
    if (!dir.empty() && dir[0] == '/')
        return dir;
    char cwd[PATH_MAX];
    // Without a current folder to put in front, the relative name is returned unchanged, so
    // callers can't count on a leading slash.
    if (!getcwd(cwd, sizeof cwd))
        return dir;
    return std::string(cwd) + "/" + dir;
}

}  // namespace handset

int main(int argc, char **argv)
{
    using namespace handset;
    // A file size limit (ulimit -f) makes a write fail with EFBIG, which the
    // verb reports, instead of ending the program.
    signal(SIGXFSZ, SIG_IGN);
    Args args(argv + 1, argv + argc);
    Context ctx;
    // Until the real verb is known the context carries the help row, so usage errors raised while
    // the global options are read still have a verb to refer to.
    ctx.verb = FindVerb("help");
    std::string image;
    bool missing = false;
    // Global options come before the verb.
    while (!args.empty() && args[0].compare(0, 2, "--") == 0) {
        // Rewritten as the help verb, so "handset --help log" does the same as "handset help log".
        // The words after it stay in place as that verb's arguments.
        if (args[0] == "--help") {
            args[0] = "help";
            break;
        }
        if (args[0] == "--image" || args[0].compare(0, 8, "--image=") == 0) {
            // Only the option and the word after it are offered to TakeOption, so an --image
            // further along, among the verb's own arguments, is not taken here.
            Args head(args.begin(), args.begin() + std::min<size_t>(2, args.size()));
            size_t before = head.size();
            // An empty folder name is refused like a missing one, since an empty string further
            // down means that the option was not given.
            if (!TakeOption(head, "--image", &image, &missing) || image.empty())
                return UsageError(ctx, "--image needs a folder");
            // The shrinkage of head tells how many words the option used: "--image DIR" takes two,
            // while "--image=DIR" followed by "log" takes one and leaves the verb in place.
            args.erase(args.begin(), args.begin() + (long)(before - head.size()));
            continue;
        }
        return UsageError(ctx, "unknown option " + args[0]);
    }
    // A write that waits for another process's says so after a second.
    device::Store::SetBusyNotice(NoteImageBusy);
    if (!image.empty())
        device::SwitchImage(image);
    // Every module of this process, and every program it starts, uses this
    // one image.
    ctx.image = Absolute(device::ImageDir());
    // Set again in absolute form, so that the image stays the same folder if the current folder
    // changes later.
    device::SwitchImage(ctx.image);

    // With a null buffer realpath allocates the result, hence the free below. It gives null on
    // failure; argv[0] then stands in, and freeing null does nothing.
    char *self = realpath("/proc/self/exe", nullptr);
    wince::RegisterProgram(self ? self : argv[0], std::u16string());
    free(self);

    if (args.empty())
        return RunHelp(ctx, {});
    std::string why;
    // Runs before the lookup, so the verb's name is checked along with its arguments, and no
    // handler sees text that fails.
    if (!CheckArgumentsText(args, &why))
        return UsageError(ctx, why);
    const Verb *verb = FindVerb(args[0]);
    if (!verb)
        return UsageError(ctx, "unknown verb '" + args[0] + "' (handset help lists them)");
    // From here on usage errors refer to the chosen verb instead of help.
    ctx.verb = verb;
    args.erase(args.begin());
    int code = verb->run(ctx, args);
    fflush(stdout);
    // Comes after the handler so that events logged during its run are included. The exit code is
    // already held in code, so neither flush alters it.
    wince::FlushEventLog();
    return code;
}
