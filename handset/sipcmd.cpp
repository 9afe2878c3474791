// handset sip up|down: raises or lowers the running phone's soft keyboard
// through the screen owner's request queue, then waits (a short while)
// until the device setting the owner keeps shows it was done.

#include <chrono>
#include <cstdio>
#include <thread>

#include "cli.h"
#include "device/store.h"
#include "device/uirequests.h"

namespace handset {

int RunSip(const Context &ctx, Args args)
{
    if (args.size() != 1 || (args[0] != "up" && args[0] != "down"))
        return UsageError(ctx, "sip takes up or down");
    const bool up = args[0] == "up";
    int code;
    device::Store *store = OpenImage(ctx, &code);
    if (!store)
        return code;
    int64_t id = 0;
    std::string why;
    if (!device::SubmitUiRequest(store, device::UiSipRequest(up), &id, &why))
        return FailStore("cannot queue the request");
    // The owner takes requests within milliseconds; a queue nobody takes
    // means no phone owns the screen.
    const char *want = up ? "1" : "0";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (store->Setting("sip.up", "0") != want) {
        if (std::chrono::steady_clock::now() >= deadline)
            return Fail("the request was queued (id " + std::to_string(id) +
                        ") but no phone took it within 3 seconds: is a phone running that owns the screen?");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    printf("soft keyboard %s\n", up ? "up" : "down");
    return 0;
}

}  // namespace handset
