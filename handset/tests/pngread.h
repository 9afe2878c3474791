// PNG files read back in the handset's tests, as 0x00RRGGBB pixels, and the
// checks the tests make on them: a size, a region that differs from a
// background, a picture that is not one flat colour.
#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace handset_test {

struct Image {
    int width = 0, height = 0;
    std::vector<uint32_t> px;
    uint32_t At(int x, int y) const { return px[(size_t)y * width + x]; }
    // Some pixel of the rectangle (clipped to the picture) differs from
    // `background`.
    bool Differs(int x, int y, int w, int h, uint32_t background) const
    {
        for (int j = std::max(y, 0); j < std::min(y + h, height); ++j)
            for (int i = std::max(x, 0); i < std::min(x + w, width); ++i)
                if (At(i, j) != background)
                    return true;
        return false;
    }
    bool Flat() const { return !Differs(0, 0, width, height, At(0, 0)); }
    std::string Size() const { return std::to_string(width) + "x" + std::to_string(height); }
};

inline bool ReadPng(const std::string &path, Image *out)
{
    png_image img = {};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str()))
        return false;
    img.format = PNG_FORMAT_BGRA;
    out->width = (int)img.width;
    out->height = (int)img.height;
    out->px.assign((size_t)img.width * img.height, 0);
    if (!png_image_finish_read(&img, nullptr, out->px.data(), 0, nullptr))
        return false;
    for (uint32_t &p : out->px)
        p &= 0xFFFFFF;
    return true;
}

}  // namespace handset_test
