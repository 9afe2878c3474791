// handset led: the notification LED as its driver last set it.

#include <cstdio>

#include "cli.h"

#include "device/devicestate.h"
#include "device/store.h"

namespace handset {

int RunLed(const Context &ctx, Args args)
{
    int code;
    if (!RequireImage(ctx, &code))
        return code;
    if (!args.empty()) {
        fprintf(stderr, "handset: the LED is only shown\nusage: handset led\n");
        return 2;
    }
    device::Store *store = device::Store::Get();
    if (!store) {
        fprintf(stderr, "handset: cannot open the device image %s\n", device::ImageDir().c_str());
        return 1;
    }
    printf("led %s\n", device::LedState(store).c_str());
    return 0;
}

}  // namespace handset
