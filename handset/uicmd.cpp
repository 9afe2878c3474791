// handset ui: requests to a running phone, queued in the image for the
// screen's owner (device/uirequests.h), which acts on them as a user's input.
// The verb only submits; it prints the request's id.

#include <cstdio>
#include <string>

#include "cli.h"

#include "device/store.h"
#include "device/uirequests.h"

namespace handset {
namespace {

// One row per request word. RunUi finds the row by name, checks the argument count against it and
// only then calls make, so the makers index their arguments without checking the size again.
struct Form {
    const char *name;
    int args;  // after the form's name
    // a[0] is the form's name, so the arguments start at a[1]. A maker reports unreadable input by
    // setting *ok to false and still returns a request, which RunUi then drops.
    device::UiRequest (*make)(const Args &a, bool *ok);
};

// Only ever lowers *ok, so several calls can share one flag and an early failure is not hidden by
// a later success. The returned number means nothing once *ok is false.
int64_t Number(const std::string &s, bool *ok)
{
    int64_t v = 0;
    if (!ParseInt64(s, &v))
        *ok = false;
    return v;
}

// Without a third word the action stays a press; "press" may also be written out, and any other
// unknown word is refused.
device::UiRequest Key(const Args &a, bool *ok)
{
    device::UiKeyAction action = device::kUiKeyPress;
    if (a.size() == 3) {
        if (a[2] == "down")
            action = device::kUiKeyDown;
        else if (a[2] == "up")
            action = device::kUiKeyUp;
        else if (a[2] != "press")
            *ok = false;
    }
    return device::UiKeyRequest((uint32_t)Number(a[1], ok), action);
}
device::UiRequest Tap(const Args &a, bool *ok) { return device::UiTapRequest((int)Number(a[1], ok), (int)Number(a[2], ok)); }
device::UiRequest Text(const Args &a, bool *) { return device::UiTextRequest(a[1]); }
device::UiRequest Sip(const Args &a, bool *ok)
{
    if (a[1] != "up" && a[1] != "down")
        *ok = false;
    return device::UiSipRequest(a[1] == "up");
}
device::UiRequest Rotate(const Args &a, bool *ok)
{
    if (a.size() == 1)
        return device::UiRotateRequest(0, 0);
    // "240x320" has its 'x' at index 3, which gives 240 from the front and 320 from index 4 on.
    size_t x = a[1].find('x');
    if (x == std::string::npos) {
        *ok = false;
        // The same 0, 0 as a rotation without a size, but *ok is false here, so it is never
        // queued.
        return device::UiRotateRequest(0, 0);
    }
    return device::UiRotateRequest((int)Number(a[1].substr(0, x), ok), (int)Number(a[1].substr(x + 1), ok));
}
device::UiRequest Foreground(const Args &a, bool *) { return device::UiForegroundRequest(a[1]); }
device::UiRequest Call(const Args &a, bool *) { return device::UiCallRequest(a[1]); }
device::UiRequest Stop(const Args &, bool *) { return device::UiStopRequest(); }
device::UiRequest Pen(const Args &a, bool *ok)
{
    // The step word is passed on as typed; *ok speaks only for the two coordinates.
    return device::UiPenRequest((int)Number(a[1], ok), (int)Number(a[2], ok), a[3]);
}

// name, the arguments it takes at least (the key's action and the
// rotation's size are optional), its maker.
const Form kForms[] = {
    {"key", 1, Key}, {"tap", 2, Tap}, {"text", 1, Text}, {"sip", 1, Sip},
    {"rotate", 0, Rotate}, {"foreground", 1, Foreground}, {"call", 1, Call},
    {"stop", 0, Stop}, {"pen", 3, Pen},
};

}  // namespace

void PrintUiHelp()
{
    printf("\n"
           "The requests act on a running phone: they wait in the image until the process\n"
           "that owns the screen (the handset's phone) takes them, in order. VK is a\n"
           "virtual key (decimal or 0x hex, 1-254), pressed unless down or up is given;\n"
           "X Y a point of the screen; rotate without a size turns the screen to the\n"
           "other orientation, with one sets a device size (240x320, 320x240, 240x240,\n"
           "480x640, 640x480, 480x800, 800x480); foreground names the application that\n"
           "takes the screen; call announces an incoming call from NUMBER; stop ends the\n"
           "phone (handset boot) cleanly; pen X Y down|move|up is one step of a drag.\n");
}

// Everything that can be refused from the command line alone is refused before OpenImage, so a
// mistyped request does not open the image.
int RunUi(const Context &ctx, Args args)
{
    if (args.empty())
        return UsageError(ctx, "ui needs a request");
    const Form *form = nullptr;
    for (const Form &f : kForms)
        if (args[0] == f.name)
            form = &f;
    if (!form)
        return UsageError(ctx, "unknown request '" + args[0] + "'");
    // For key this is 1 + 1 = 2, so "key 65" and "key 65 down" both pass; tap needs exactly 2.
    const size_t most = form->args + ((args[0] == "key" || args[0] == "rotate") ? 1 : 0);
    // Taking 1 from the size cannot wrap round, since an empty list was refused above.
    if (args.size() - 1 < (size_t)form->args || args.size() - 1 > most)
        return UsageError(ctx, "wrong number of arguments for ui " + args[0]);
    bool ok = true;
    device::UiRequest request = form->make(args, &ok);
    if (!ok)
        return UsageError(ctx, "cannot read the arguments of ui " + args[0]);
    std::string why;
    if (!device::CheckUiRequest(request, &why))
        return Fail(why);
    int code;
    device::Store *store = OpenImage(ctx, &code);
    if (!store)
        return code;
    int64_t id = 0;
    if (!device::SubmitUiRequest(store, request, &id, &why))
        return FailStore("cannot queue the request");
    printf("queued %s request %lld\n", device::UiKindName(request.kind), (long long)id);
    return 0;
}

}  // namespace handset
