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
struct BatteryState;
}

namespace handset {

struct Verb;

struct Context {
    std::string image;  // the image folder, absolute
    const Verb *verb = nullptr;
};

using Args = std::vector<std::string>;

// Every verb has this signature: the context and the arguments after the
// verb, by value so that the verb may take its options out of them; it
// returns the program's exit code.
typedef int (*VerbFunction)(const Context &ctx, Args args);

struct Verb {
    const char *name;
    const char *summary;  // one line for "handset help"
    const char *usage;    // the forms of the verb, one a line, for "handset help VERB"
    VerbFunction run;
    void (*more_help)();  // prints more after the usage in "handset help VERB", or null
};

// The verbs, each in a file of its own (main.cpp for help).
int RunHelp(const Context &ctx, Args args);
int RunImage(const Context &ctx, Args args);
int RunSettings(const Context &ctx, Args args);
int RunReg(const Context &ctx, Args args);
int RunLog(const Context &ctx, Args args);
int RunKey(const Context &ctx, Args args);
int RunTour(const Context &ctx, Args args);
int RunNetwork(const Context &ctx, Args args);
int RunContacts(const Context &ctx, Args args);
int RunPhone(const Context &ctx, Args args);
int RunSmartdial(const Context &ctx, Args args);
//   layouts [--module NAME] [--out DIR] [--png DIR] [TEMPLATE...]
// Lists the RT_DIALOG templates of the module (talkres.dll by default, found
// in the image's \Windows): id, family, size and item count, one a line.
// With --out, writes DIR/<id>.svg for each listed template (one labelled box
// per control; parked controls beside the screen; hidden ones dashed) and
// DIR/contact-sheet.svg with all of them. With --png, writes DIR/<id>.png:
// the template made as a hidden dialog and drawn into a memory DC at its
// screen's size (layoutpictures.h), the host's classes drawn as the phone
// draws them, and DIR/contact-sheet.png. Returns 0, 1 when the module or a
// named template is missing or a picture cannot be written (the cause
// named), 2 for bad arguments.
int RunLayouts(const Context &ctx, Args args);
//   shot FILE.png
// Writes the live screen of the image (its framebuffer, device/screen.h) as
// a PNG through WriteFileReplacing. 1 when nothing has painted the screen
// yet, the framebuffer is damaged or the file cannot be written.
int RunShot(const Context &ctx, Args args);
//   options
// Opens the video-call options sheet (talkres's CreateVTOpt on the host's UI
// thread) with this process owning the image's screen, and returns when the
// sheet closes. 1 when another process owns the screen or talkres is missing.
int RunOptions(const Context &ctx, Args args);
//   controlpanel phone
// Opens the phone settings control panel (controlpanel.dll, with the pages
// of the plug-in its registry value names) on a UI thread with this process
// owning the image's screen, and returns when the sheet closes. 1 when
// another process owns the screen or the panel is missing.
int RunControlPanel(const Context &ctx, Args args);
//   ui key|tap|text|sip|rotate|foreground|call ...
// Queues a request for the running phone (device/uirequests.h) and prints
// its id; the screen's owner acts on it. 1 for a request the queue refuses
// or a store that fails, 2 for bad arguments.
int RunUi(const Context &ctx, Args args);
//   boot [--size WIDTHxHEIGHT]
// Runs the phone (phoneapp::Phone) on the image, owning its screen, until
// SIGINT or SIGTERM (Ctrl-C) or a stop request (handset ui stop), then ends
// it cleanly: 0. --size sets the screen first (a device size). 1 when
// another process owns the screen or the phone cannot start, 2 for bad
// arguments.
int RunBoot(const Context &ctx, Args args);
//   files ls [DEVICEPATH] | put HOSTFILE DEVICEPATH | get DEVICEPATH HOSTFILE | rm DEVICEPATH
// The device's file system through the device's own file API: ls lists a
// folder ("\" by default) or one file, a line each (dir, file or rom, the
// size, the last write time in UTC, the name); put copies a host file (at
// most 64 MiB) onto the device, replacing a file there; get copies a device
// file to the host through WriteFileReplacing; rm deletes a file or an
// empty folder. 1 with the device's cause named ("\a.txt: no such file"),
// 2 for bad arguments.
int RunFiles(const Context &ctx, Args args);
//   serve [--port N] [--listen ADDR] [--size WxH] [--attach]
// Boots the phone in this process (phoneapp::Phone; it owns the image's
// screen, at WxH when given) and serves it to the browser at
// http://127.0.0.1:N/ (8230 by default; 0 takes a free port) until SIGINT,
// SIGTERM or handset ui stop; --attach serves a screen another process owns
// instead of booting. Prints the address once it listens. 1 when the phone
// cannot boot or the address cannot be bound, 2 for bad arguments.
int RunServe(const Context &ctx, Args args);
void PrintServeHelp();
void PrintUiHelp();
//   play [--pictures DIR] [--keep] [--verbose] FILE
// Plays a scenario file (scenario.h has the format) on a copy of the image,
// the phone booted in a process of its own: 0 when every step passed, 1 at
// the first that failed (its line, what was expected and what was seen),
// 2 for a file that cannot be read (every line that cannot be read named)
// or a wrong command line. The image itself is never changed.
int RunPlay(const Context &ctx, Args args);
void PrintPlayHelp();
//   sip up|down
// Raises or lowers the running phone's soft keyboard (a sip request to the
// screen's owner) and waits until the owner has done it: 0 done, 1 when no
// phone took the request within 3 seconds (it stays queued) or the store
// fails, 2 for bad arguments.
int RunSip(const Context &ctx, Args args);
// The device-state verbs work on an image that exists (1 when it does not):
//   battery                  shows the battery
//   battery PERCENT [STATE]  sets it; PERCENT is 0-100 (255: no reading),
//                            STATE one of charging, critical, low, high, none
//                            (no battery: flags 0x80, 255 %); without STATE
//                            the level follows the percentage
//   battery none             no battery
//   camera                   shows the camera switch
//   camera disable|enable    sets HKLM\software\drivers\vpd DisableCamera to
//                            1 or 0, as the video driver does
//   led                      prints "led off", "led blink1" or "led blink2"
// Each returns 0 done, 1 the image cannot be reached, 2 bad arguments (with
// a usage line on stderr).
int RunBattery(const Context &ctx, Args args);
// The battery that "battery PERCENT [STATE]" or "battery none" sets, from
// the arguments after the verb; false with the complaint.
bool ParseBatteryArgs(const Args &args, device::BatteryState *out, std::string *why);
int RunCamera(const Context &ctx, Args args);
int RunLed(const Context &ctx, Args args);

// The device settings from the platform's catalogue, for handset help settings.
void PrintSettingsHelp();
// The .reg files that reg import reads and reg export writes, for handset help reg.
void PrintRegHelp();

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// "handset: message" on stderr; returns kExitFailed.
int Fail(const std::string &message);
// "handset: what: reason" for a failed operation of the image's store, the
// reason in the store's words ("database disk image is malformed"); a store
// that could not grow says so first, then the system's words ("No space left
// on device", "File too large"); returns kExitFailed.
int FailStore(const std::string &what);
// Told by the store once a write has waited a second for another process's
// write (Store::SetBusyNotice, installed by main): says on stderr
// "handset: the device image is busy: process PID is writing" (or "another
// process is writing" when the holder cannot be told). The write goes on
// waiting up to store.busy_timeout_ms, then fails as FailStore says.
void NoteImageBusy(int holder_pid);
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

// The rules every verb follows for what it is given and what it shows.
//
// Arguments are UTF-8 text: main() refuses a command line with an argument
// that is not (it would reach the device as U+FFFD), naming the argument.
bool CheckArgumentsText(const Args &args, std::string *why);
// A number the handset is asked to dial (phone dial, key vt, network set ...
// on NUMBER, contacts add): digits, '*', '#', a leading '+', the pauses 'p'
// and 'w' (either case), and the formatting characters space, '-', '.', '(',
// ')' that dialling drops; at most kMaxDialLength characters once they are
// dropped, and not empty. The number is passed on as given. False with the
// reason; the verbs fail with exit code 1.
constexpr size_t kMaxDialLength = 80;
bool CheckDialString(const std::string &number, std::string *why);
// Text for a one-line-per-item listing: control characters (line breaks,
// tabs, ...) written as \n, \t, \r or \xNN, as the event log writes them,
// so a name or value cannot split or shift its line.
std::string Listed(const std::string &utf8);

// The store of an image that exists (OpenImage), its screen set to `size`
// (WIDTHxHEIGHT, checked by the caller) when one is given: the phone that
// boots next starts at that size. Null with the exit code of a failure.
device::Store *OpenImageAtSize(const Context &ctx, const std::string &size, int *exit_code);
// A screen size of the device as WIDTHxHEIGHT (240x320, 320x240, 240x240,
// 480x640, 640x480, 480x800, 800x480), as handset boot and serve take it;
// false with the reason.
bool CheckScreenSizeText(const std::string &size, std::string *why);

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
// OpenImage for a verb that shows a window on the image: this process then
// owns the image's screen. Null with the exit code when the image cannot be
// opened or another process owns the screen ("cannot show WHAT: ...").
device::Store *OpenImageOwningScreen(const Context &ctx, const std::string &what, int *exit_code);
// The store of the image for a verb that writes: opened, or made when the
// image has none; null with the exit code of a failure that names the
// store's reason ("the image folder ... cannot be written").
device::Store *OpenImageForWriting(const Context &ctx, int *exit_code);

}  // namespace handset
