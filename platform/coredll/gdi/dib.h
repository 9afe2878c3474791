// The device-independent bitmap reader: BMP files, packed DIBs (what an
// RT_BITMAP resource holds) and icon images, decoded into 32-bit pixels that
// cairo draws as they are. LoadBitmapW, LoadImageW, SHLoadDIBitmap and the
// icon functions all decode through here; nothing here knows GDI objects.
//
// Every reader takes bytes and never reads outside them. A truncated or
// lying file is refused with a reason naming what is wrong, and nothing is
// allocated before the header's claims have been checked against the bytes
// and the pixel limits below.
//
// What is read:
//   - A BMP file: the 14-byte file header ("BM", bfOffBits), then a packed
//     DIB whose bits start at bfOffBits. bfSize is not trusted (writers get it
//     wrong); bfOffBits must lie past the headers and the colour table and
//     inside the file.
//   - A packed DIB: an info header, the colour masks and the colour table,
//     then the bits right after them.
//   - Info headers of 12 bytes (the core header: 16-bit sizes, RGB triples),
//     40, 52, 56 (masks inside the header), 108 and 124 bytes (masks from the
//     header). Other sizes are refused.
//   - 1, 4 and 8 bits through the colour table (0 colours used means 2^bits;
//     a pixel naming a colour past the table's end is black); 16 bits as
//     5-5-5 or through masks; 24 bits; 32 bits as XRGB or through masks.
//     2-bit and any other depth is refused.
//   - Bottom-up (positive height) and top-down (negative height) rows, each
//     padded to 4 bytes; the padding of the very last row may be missing.
//   - BI_RLE8 and BI_RLE4 (bottom-up only), the data ending at biSizeImage
//     when that is non-zero and smaller than what the bytes hold; pixels the
//     runs skip take colour 0 of the table. Compressed data ending before every row is decoded is
//     refused; a missing end-of-bitmap after the last row is not.
//   - Alpha: from a 32-bit or 16-bit image whose alpha mask is non-zero
//     (BI_BITFIELDS with a V4/V5 or 56-byte header, BI_ALPHABITFIELDS, or a
//     32-bit BI_RGB image whose V4/V5 header names the alpha mask
//     0xFF000000). An image whose alpha is zero everywhere is taken as
//     opaque, the writer having meant no alpha at all.
//
// Icons: the icon group resource (RT_GROUP_ICON, 14-byte entries naming the
// RT_ICON by id) and .ico files (16-byte entries with offsets) list the
// images of one icon; ChooseIconEntry picks one for a size, and
// DecodeIconImage turns that image (a DIB of twice the icon's height: the
// colour image, then the 1-bit AND mask) into premultiplied ARGB. A set AND
// bit makes a pixel transparent (a pixel that would invert the screen is
// drawn transparent as well); a 32-bit image uses its alpha instead, unless
// its alpha is zero everywhere. PNG-compressed images are refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#ifndef WINCE_PLATFORM_API
#define WINCE_PLATFORM_API __attribute__((visibility("default")))
#endif

namespace wince {

// A decoded image. Rows are top-down, width pixels each, no padding.
struct DibImage {
    int width = 0;
    int height = 0;
    // 0x00RRGGBB, or premultiplied 0xAARRGGBB when has_alpha.
    std::vector<uint32_t> pixels;
    bool has_alpha = false;
    // The source's bits per pixel (what GetObjectW reports as bmBitsPixel).
    int bits = 0;
};

// The answer of a reader: ok, or the reason it refused.
struct DibResult {
    bool ok = false;
    std::string error;
    explicit operator bool() const { return ok; }
};

// The largest image the readers accept. Both sides at most max_side, and
// at most max_pixels in all (64 Mi pixels are 256 MiB of output).
struct DibLimits {
    int max_side = 16384;
    int64_t max_pixels = int64_t(64) << 20;
};

// A BMP file (file header first).
WINCE_PLATFORM_API DibResult DecodeBmpFile(const uint8_t *data, size_t size, DibImage *out,
                                           const DibLimits &limits = DibLimits());

// A packed DIB: info header, masks, colour table and bits (an RT_BITMAP
// resource, a CF_DIB clipboard block).
WINCE_PLATFORM_API DibResult DecodePackedDib(const uint8_t *data, size_t size, DibImage *out,
                                             const DibLimits &limits = DibLimits());

// One image of an icon as its directory describes it.
struct IconEntry {
    int width = 0;   // 1..256 (the directory's 0 is 256)
    int height = 0;  // 1..256
    int colors = 0;  // the directory's colour count, 0 for 256 or more
    int bits = 0;    // bits per pixel: the directory's, else the image's own
    uint32_t bytes = 0;
    uint16_t id = 0;      // icon group: the RT_ICON resource's id
    uint32_t offset = 0;  // .ico file: where the image starts
};

// An RT_GROUP_ICON resource's entries (type 1, at least one entry).
WINCE_PLATFORM_API DibResult ParseIconGroup(const uint8_t *data, size_t size, std::vector<IconEntry> *entries);

// A .ico file's entries; each entry's image lies inside the file.
WINCE_PLATFORM_API DibResult ParseIcoFile(const uint8_t *data, size_t size, std::vector<IconEntry> *entries);

// The entry to draw at cx by cy: the exact size, else the closest larger one,
// else the largest; among entries of that size the deepest colour, then the
// first. A size of 0 or less takes the first entry's size. -1 when empty.
WINCE_PLATFORM_API int ChooseIconEntry(const std::vector<IconEntry> &entries, int cx, int cy);

// One icon image (an RT_ICON resource, or the bytes an .ico entry points
// at) into premultiplied ARGB with has_alpha set. width and height are the
// image's own, which may differ from its directory entry's.
WINCE_PLATFORM_API DibResult DecodeIconImage(const uint8_t *data, size_t size, DibImage *out,
                                             const DibLimits &limits = DibLimits());

// A whole .ico file: its entries, the one ChooseIconEntry picks for cx by
// cy, that image decoded.
WINCE_PLATFORM_API DibResult DecodeIcoFile(const uint8_t *data, size_t size, int cx, int cy, DibImage *out,
                                           const DibLimits &limits = DibLimits());

}  // namespace wince
