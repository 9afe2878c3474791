// handset options: the video-call options sheet on the image, in this
// process, which owns the screen while the sheet is open. The host phone
// application's UI thread opens it (talkres's CreateVTOpt, owned by the
// worker window) and the verb returns when the sheet has closed: by its soft
// keys, or by another process's requests (handset ui, handset sip, shots).
// "options sheet open" is printed once the sheet is on the screen and idle,
// so a script may then send its requests; "options sheet closed" when it
// has gone.

#include <atomic>
#include <cstdio>
#include <thread>

#include "cli.h"
#include "coredll/automation/automation.h"
#include "coredll/platform.h"
#include "device/store.h"
#include "workerwindow.h"

namespace handset {

int RunOptions(const Context &ctx, Args args)
{
    if (!args.empty())
        return UsageError(ctx, "options takes no arguments");
    int code;
    if (!OpenImageOwningScreen(ctx, "the options sheet", &code))
        return code;
    std::string why;
    phoneapp::HostUiThread host;
    if (!host.Start())
        return Fail("the phone application's UI thread could not make its worker window");
    // The announcement waits for the sheet in slices, so a sheet that never
    // comes up does not hold the verb.
    std::atomic<bool> closed{false};
    std::thread announce([&closed] {
        while (!closed) {
            if (wince::WaitForUiWindow(wince::WindowQuery().Class(u"PropSheet"), 100)) {
                printf("options sheet open; it closes with its soft keys (handset ui ...)\n");
                fflush(stdout);
                return;
            }
        }
    });
    const bool ran = host.OpenVideoCallOptions(&why);
    closed = true;
    announce.join();
    host.Stop();
    if (!ran)
        return Fail("cannot open the options sheet: " + why);
    printf("options sheet closed\n");
    return 0;
}

}  // namespace handset
