// handset shot FILE.png: the live screen of the image, read from its
// framebuffer (device/screen.h) while the phone runs, written as a PNG
// through the shared writer (beside the target, then renamed).

#include <png.h>
#include <setjmp.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli.h"
#include "fileio.h"

#include "device/screen.h"

namespace handset {
namespace {

struct PngOut {
    std::string data;
    std::string error;
    jmp_buf jump;
};

void PngWrite(png_structp png, png_bytep bytes, png_size_t n)
{
    static_cast<PngOut *>(png_get_io_ptr(png))->data.append(reinterpret_cast<const char *>(bytes), n);
}

void PngFlush(png_structp) {}

[[noreturn]] void PngError(png_structp png, png_const_charp message)
{
    PngOut *out = static_cast<PngOut *>(png_get_error_ptr(png));
    out->error = message;
    longjmp(out->jump, 1);
}

void PngWarning(png_structp, png_const_charp) {}

// The screen as an 8-bit RGB PNG. The framebuffer's words are B, G, R and an
// unused byte in memory, which libpng takes as they are (BGR order, the
// filler stripped). A screen is flat colour and text: the fastest deflate
// level with the "up" filter keeps a 480x800 picture small and the encoding
// a few milliseconds.
bool EncodePng(const device::ScreenImage &img, PngOut *out)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, out, PngError, PngWarning);
    if (!png) {
        out->error = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows((size_t)img.height);
    if (!info || setjmp(out->jump)) {
        if (out->error.empty())
            out->error = "out of memory";
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, PngWrite, PngFlush);
    png_set_IHDR(png, info, (png_uint_32)img.width, (png_uint_32)img.height, 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_write_info(png, info);
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (int y = 0; y < img.height; ++y)
        rows[(size_t)y] = (png_bytep)(img.pixels.data() + (size_t)y * img.width);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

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
    PngOut png;
    png.data.reserve(64 * 1024);
    if (!EncodePng(img, &png))
        return Fail("cannot encode the screen as PNG: " + png.error);
    if (!WriteFileReplacing(path, png.data, &why))
        return Fail(why);
    printf("%s: %dx%d\n", path.c_str(), img.width, img.height);
    return 0;
}

}  // namespace handset
