// handset shot FILE.png: the live screen of the image, read from its
// framebuffer (device/screen.h) while the phone runs, written as a PNG
// through the shared writer (beside the target, then renamed).

#include <cstdio>
#include <string>

#include "cli.h"
#include "fileio.h"

#include "device/png.h"
#include "device/screen.h"

namespace handset {

int RunShot(const Context &ctx, Args args)
{
    std::string stray = StrayOption(args);
    if (!stray.empty())
        return UsageError(ctx, "unknown option " + stray);
    if (args.size() != 1)
        return UsageError(ctx, "shot takes the file to write");
    const std::string &path = args[0];
    if (!ImageHasStore(ctx.image))
        return Fail("no device image in " + ctx.image + " (handset image init makes one)");

    device::ScreenImage img;
    std::string why;
    if (device::ReadScreen(ctx.image, &img, &why) != device::ScreenRead::Ok)
        return Fail(why);
    std::string png;
    if (!device::EncodePng(img.pixels.data(), img.width, img.height, img.width * 4, &png, &why))
        return Fail("cannot encode the screen as PNG: " + why);
    if (!WriteFileReplacing(path, png, &why))
        return Fail(why);
    printf("%s: %dx%d\n", path.c_str(), img.width, img.height);
    return 0;
}

}  // namespace handset
