// The image a screen benchmark runs on: its own folder unless HANDSET_IMAGE
// names one, a 480x800 screen, a frozen clock (so every frame of one state
// is the same), and the screen owned by this process.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "benchfiles.h"
#include "coredll/platform.h"
#include "device/store.h"

namespace benchfiles {

// The image's store, or nullptr once the cause is printed.
inline device::Store *ScreenBenchImage(const char *name)
{
    if (!getenv("HANDSET_IMAGE")) {
        std::string dir = MakeTempDir(name);
        if (!dir.empty())
            setenv("HANDSET_IMAGE", dir.c_str(), 1);
    }
    device::Store *s = device::Store::Get();
    if (!s || !s->SetSetting("screen.size", "480x800") || !s->SetSetting("clock.frozen", "133000000000000000")) {
        fprintf(stderr, "%s: no device image\n", name);
        return nullptr;
    }
    std::string why;
    if (!wince::OwnScreen(&why)) {
        fprintf(stderr, "%s: %s\n", name, why.c_str());
        return nullptr;
    }
    return s;
}

}  // namespace benchfiles
