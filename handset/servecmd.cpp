// handset serve: the phone in the workstation's browser. Boots the phone in
// this process (phoneapp::Phone: it owns the image's screen) and serves it
// on 127.0.0.1 (serveweb.h) until Ctrl-C, SIGTERM or a stop request (handset
// ui stop), then ends both cleanly.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "cli.h"
#include "coredll/platform.h"
#include "device/store.h"
#include "phoneapp/phone.h"
#include "serveguard.h"
#include "serveweb.h"

namespace handset {
namespace {

// The signals that end the view reach the main thread through a pipe, from
// whichever thread the kernel gives them to.
int g_stop_pipe[2] = {-1, -1};

void OnStopSignal(int)
{
    const int saved = errno;
    const char c = 1;
    if (write(g_stop_pipe[1], &c, 1) < 0) {
    }
    errno = saved;
}

bool CatchStopSignals()
{
    if (pipe2(g_stop_pipe, O_CLOEXEC) != 0)
        return false;
    struct sigaction sa = {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // A page that goes away mid-write must not end the program.
    signal(SIGPIPE, SIG_IGN);
    return true;
}

// Waits for a stop signal, or for the phone's stop request when it runs.
void WaitForStop(phoneapp::Phone *phone)
{
    pollfd p = {g_stop_pipe[0], POLLIN, 0};
    for (;;) {
        if (poll(&p, 1, phone ? 50 : -1) > 0)
            return;
        if (phone && phone->stop_requested())
            return;
    }
}


}  // namespace

void PrintServeHelp()
{
    printf("\n"
           "The page shows the device in its frame with the live screen: tap and drag on\n"
           "it, press its keys (buttons, or the keyboard: digits, * #, F1 F2 the soft\n"
           "keys, F3 Talk, F4 End, F5 the video-call key, the arrows the d-pad, Enter its\n"
           "action, Escape back), rotate it, raise the soft keyboard, set the battery,\n"
           "call it from the network, change forwarding, and read the event log beside\n"
           "it. It listens on 127.0.0.1 unless --listen names another IP address,\n"
           "answers only requests addressed to it, and takes changes only from the page\n"
           "it served. --size sets the screen the phone boots at; --attach serves the\n"
           "screen of another process (handset options) without booting the phone.\n");
}

int RunServe(const Context &ctx, Args args)
{
    std::string port_text, listen = "127.0.0.1", size;
    bool missing = false;
    if (!TakeOption(args, "--size", &size, &missing) && missing)
        return UsageError(ctx, "--size needs WIDTHxHEIGHT");
    if (!TakeOption(args, "--port", &port_text, &missing) && missing)
        return UsageError(ctx, "--port needs a number");
    if (!TakeOption(args, "--listen", &listen, &missing) && missing)
        return UsageError(ctx, "--listen needs an address");
    const bool attach = TakeFlag(args, "--attach");
    std::string stray = StrayOption(args);
    if (!stray.empty())
        return UsageError(ctx, "unknown option " + stray);
    if (!args.empty())
        return UsageError(ctx, "serve takes only options");
    WebViewOptions options;
    options.image = ctx.image;
    options.listen = listen;
    if (!port_text.empty()) {
        uint32_t port;
        if (!ParseUint32(port_text, &port) || port > 65535)
            return UsageError(ctx, "--port takes 0 (any free port) to 65535, not " + port_text);
        options.port = (int)port;
    }
    std::string why;
    if (!CheckListenAddress(listen, &why))
        return UsageError(ctx, why);
    if (!size.empty()) {
        if (!CheckScreenSizeText(size, &why))
            return UsageError(ctx, why);
        if (attach)
            return UsageError(ctx, "--size is for the phone serve boots, not with --attach");
    }
    int code;
    device::Store *store = OpenImageAtSize(ctx, size, &code);
    if (!store)
        return code;
    if (!CatchStopSignals())
        return Fail("cannot set up the stop signals");

    phoneapp::Phone phone;
    if (!attach && !phone.Start(&why))
        return Fail("cannot boot the phone: " + why + (why.find("owned") != std::string::npos
                                                            ? " (handset serve --attach shows that screen)"
                                                            : ""));
    WebView view;
    if (!view.Start(options, &why)) {
        phone.Stop();
        return Fail(why);
    }
    if (!IsLoopbackAddress(listen))
        fprintf(stderr, "handset: serving on %s: other machines that reach it can see and drive the phone\n",
                listen.c_str());
    printf("the phone is served at %s (Ctrl-C ends it)\n", view.Address().c_str());
    fflush(stdout);
    WaitForStop(attach ? nullptr : &phone);
    printf("stopping\n");
    fflush(stdout);
    view.Stop();
    phone.Stop();
    return 0;
}

}  // namespace handset
