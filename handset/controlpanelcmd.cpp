// handset controlpanel phone: the phone settings control panel on the image,
// in this process, which owns the screen while the sheet is open. The
// panel's sheet runs on a UI thread of its own, as the device's control
// panel is a program of its own; the verb returns when the sheet has
// closed: by its soft keys, or by another process's requests (handset ui,
// handset sip, shots).

#include <windows.h>

#include <cstdio>
#include <thread>

#include "cli.h"
#include "panelhost.h"

namespace handset {

int RunControlPanel(const Context &ctx, Args args)
{
    if (args.size() != 1 || args[0] != "phone")
        return UsageError(ctx, args.empty() ? "controlpanel needs the applet: phone"
                                            : "controlpanel knows one applet, phone");
    int code;
    if (!OpenImageOwningScreen(ctx, "the phone settings", &code))
        return code;
    std::string why;
    printf("phone settings open; they close with their soft keys (handset ui ...)\n");
    fflush(stdout);
    bool ran = false;
    int result = -1;
    std::thread ui([&] { ran = controlpanel::OpenPhoneSettings(nullptr, &why, &result); });
    ui.join();
    if (!ran)
        return Fail("cannot open the phone settings: " + why);
    if (result < 0)
        return Fail("the phone settings sheet could not be made");
    printf("phone settings closed (%s)\n", result == 1 ? "OK" : "cancelled");
    return 0;
}

}  // namespace handset
