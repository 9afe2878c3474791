// handset smartdial: the smart-dial user interface's calls of matchpad's
// WorkerRelay, made in the handset's process with the host's worker window
// on its UI thread (as the smart-dial UI runs inside the phone application).
// The object comes from the component model, as registered in the image.

#include <cstdio>

#include "cli.h"
#include "smartdial.h"
#include "workerwindow.h"

namespace handset {

int RunSmartdial(const Context &ctx, Args args)
{
    bool no_worker = TakeFlag(args, "--no-worker");
    if (args.empty())
        return UsageError(ctx, "smartdial needs a relay: pair, buffer or signal");
    std::string relay = args[0];
    args.erase(args.begin());
    uint32_t a = 0, b = 0;
    size_t want = relay == "signal" ? 0 : 2;
    if (relay != "pair" && relay != "buffer" && relay != "signal")
        return UsageError(ctx, "unknown relay '" + relay + "'");
    if (args.size() != want || (want && (!ParseUint32(args[0], &a) || !ParseUint32(args[1], &b))))
        return UsageError(ctx, relay == "signal" ? "smartdial signal takes no numbers"
                                                 : "smartdial " + relay + " takes two 32-bit numbers");
    int code;
    if (!OpenImage(ctx, &code))
        return code;
    phoneapp::HostUiThread ui;
    if (!no_worker && !ui.Start())
        return Fail("cannot create the worker window");
    smartdial::RelayClient client;
    HRESULT hr = client.Open();
    if (FAILED(hr)) {
        char text[16];
        snprintf(text, sizeof text, "0x%08X", (unsigned)hr);
        return Fail(std::string("cannot create matchpad's object (") + text +
                    "); handset image init registers it");
    }
    if (relay == "pair")
        hr = client.Pair(a, b);
    else if (relay == "buffer")
        hr = client.Buffer(a, b);
    else
        hr = client.Signal();
    printf("%s: 0x%08X\n", relay.c_str(), (unsigned)hr);
    return 0;
}

}  // namespace handset
