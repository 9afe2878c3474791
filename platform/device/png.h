// The one PNG writer of the tree (libpng): `handset shot` and automation's
// screenshots encode the screen's XRGB pixels through it.
#pragma once

#include <cstdint>
#include <string>

namespace device {

// Encodes width x height XRGB8888 pixels (0x00RRGGBB words, rows
// stride_bytes apart) as an 8-bit RGB PNG into *out. A screen is flat
// colour and text: the fastest deflate level with the "up" filter keeps a
// 480x800 picture small and the encoding a few milliseconds. False with
// *why for a size that is not positive or a stride below width * 4, or
// when libpng fails (its words).
bool EncodePng(const uint32_t *pixels, int width, int height, int stride_bytes, std::string *out, std::string *why);

}  // namespace device
