// The handset's PNG writer, shared by every verb that writes a picture
// (shot, layouts --png, pictures): XRGB pixels in, PNG bytes out, for
// WriteFileReplacing to put on the disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace handset {

// Encodes width x height XRGB words (0x00RRGGBB, cairo's RGB24 and the
// framebuffer's layout), rows `stride` bytes apart, as an 8-bit RGB PNG
// into *out. Screens are flat colour and text: the fastest deflate level
// with the "up" filter keeps a 480x800 picture small and the encoding a few
// milliseconds; pictures that are kept (the documentation's) ask for
// `level` 9, the smallest file. False with *why ("out of memory", libpng's words) when it
// cannot; a size of 0 or beyond PNG's limits is refused the same way.
bool EncodePng(const uint32_t *pixels, int width, int height, size_t stride, std::string *out, std::string *why,
               int level = 1);

}  // namespace handset
