// handset boot: the phone on the image. This process owns the screen and
// runs the host phone application (phoneapp::Phone) until Ctrl-C (SIGINT),
// SIGTERM or a stop request from another process (handset ui stop), then
// ends it cleanly. Other processes act on it through the image: handset ui,
// handset shot, handset network, camdial.exe.

#include <signal.h>

#include <cstdio>

#include "cli.h"
#include "device/store.h"
#include "phoneapp/phone.h"

namespace handset {
namespace {

volatile sig_atomic_t g_signalled = 0;

void OnSignal(int) { g_signalled = 1; }

// How often the verb looks for a signal while it waits.
constexpr int kSignalLookMs = 50;


}  // namespace

int RunBoot(const Context &ctx, Args args)
{
    std::string size;
    bool missing = false;
    if (!TakeOption(args, "--size", &size, &missing) && missing)
        return UsageError(ctx, "--size needs WIDTHxHEIGHT");
    if (!args.empty())
        return UsageError(ctx, "unexpected argument '" + args[0] + "'");
    std::string why;
    if (!size.empty() && !CheckScreenSizeText(size, &why))
        return UsageError(ctx, why);
    int code;
    device::Store *store = OpenImageAtSize(ctx, size, &code);
    if (!store)
        return code;

    struct sigaction sa = {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    struct sigaction old_int, old_term;
    sigaction(SIGINT, &sa, &old_int);
    sigaction(SIGTERM, &sa, &old_term);

    phoneapp::Phone phone;
    if (!phone.Start(&why)) {
        sigaction(SIGINT, &old_int, nullptr);
        sigaction(SIGTERM, &old_term, nullptr);
        return Fail("cannot boot the phone: " + why);
    }
    printf("phone running on %s (%s); Ctrl-C or handset ui stop ends it\n", ctx.image.c_str(),
           store->Setting("screen.size", "240x320").c_str());
    fflush(stdout);
    while (!g_signalled && !phone.WaitForStopRequest(kSignalLookMs)) {
    }
    phone.Stop();
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGTERM, &old_term, nullptr);
    printf("phone stopped\n");
    return 0;
}

}  // namespace handset
