// The PNG writer (png.h).

#include "png.h"

#include <png.h>
#include <setjmp.h>

#include <vector>

namespace device {
namespace {

// libpng holds this object's address as both its output and its error pointer, so it has to
// outlive the png struct.
struct PngOut {
    std::string *data;
    std::string error;
    jmp_buf jump;
};

void PngWrite(png_structp png, png_bytep bytes, png_size_t n)
{
    static_cast<PngOut *>(png_get_io_ptr(png))->data->append(reinterpret_cast<const char *>(bytes), n);
}

// The bytes are already in the string. Without a function here libpng would use its own flush,
// which expects a FILE.
void PngFlush(png_structp) {}

// libpng requires that this does not return: the jump resumes at the setjmp in EncodePng, which
// reads the saved text.
[[noreturn]] void PngError(png_structp png, png_const_charp message)
{
    PngOut *out = static_cast<PngOut *>(png_get_error_ptr(png));
    out->error = message;
    longjmp(out->jump, 1);
}

void PngWarning(png_structp, png_const_charp) {}

}  // namespace

bool EncodePng(const uint32_t *pixels, int width, int height, int stride_bytes, std::string *out, std::string *why)
{
    if (!pixels || width <= 0 || height <= 0 || stride_bytes < width * 4) {
        *why = "no picture to encode (" + std::to_string(width) + "x" + std::to_string(height) + ")";
        return false;
    }
    out->clear();
    out->reserve(64 * 1024);
    PngOut state;
    state.data = out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, PngError, PngWarning);
    if (!png) {
        *why = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // Built before setjmp, so a jump back skips no destructor and both returns free it.
    std::vector<png_bytep> rows((size_t)height);
    // An error in any later libpng call lands here with a nonzero result; an empty error text
    // means info was null.
    if (!info || setjmp(state.jump)) {
        *why = state.error.empty() ? "out of memory" : state.error;
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &state, PngWrite, PngFlush);
    png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_write_info(png, info);
    // The words are B, G, R and an unused byte in memory, which libpng takes
    // as they are (BGR order, the filler stripped).
    png_set_bgr(png);
    // Set after the header is written: the file has three channels, the rows four, so 480 pixels
    // go in as 1920 bytes and leave as 1440 before filtering.
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (int y = 0; y < height; ++y)
        rows[(size_t)y] = (png_bytep)((const uint8_t *)pixels + (size_t)y * stride_bytes);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace device
