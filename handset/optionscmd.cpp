// handset options: the video-call options sheet on the image, in this
// process, which owns the screen while the sheet is open. The host phone
// application's UI thread opens it (talkres's CreateVTOpt, owned by the
// worker window) and the verb returns when the sheet has closed: by its soft
// keys, or by another process's requests (handset ui, handset sip, shots).

#include <cstdio>

#include "cli.h"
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
    printf("options sheet open; it closes with its soft keys (handset ui ...)\n");
    fflush(stdout);
    const bool ran = host.OpenVideoCallOptions(&why);
    host.Stop();
    if (!ran)
        return Fail("cannot open the options sheet: " + why);
    printf("options sheet closed\n");
    return 0;
}

}  // namespace handset
