/*
 * Turns bitmap and icon bytes into top-down 32-bit pixel rows and reports malformed input as a
 * DibResult with an error text. ParseHeader runs first in both the bitmap and the icon path: it
 * checks sizes, limits, masks and colour table, and the Header it fills is what the row and
 * run-length decoders rely on for their bounds. Bitmaps then go through DecodeDib, while icons go
 * through DecodeIconImage, which also reads the AND mask stored behind the colour rows. The icon
 * directory parsers yield entries that ChooseIconEntry ranks against a wanted size. Decoding works
 * on a local image that is moved to the caller's only on success, so a failed decode leaves the
 * output as it was.
 */
#include "gdi/dib.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace wince {
namespace {

// Compression values of the info header.
constexpr uint32_t kRgb = 0;
constexpr uint32_t kRle8 = 1;
constexpr uint32_t kRle4 = 2;
constexpr uint32_t kBitfields = 3;
constexpr uint32_t kJpeg = 4;
constexpr uint32_t kPng = 5;
constexpr uint32_t kAlphaBitfields = 6;

constexpr size_t kFileHeader = 14;

// The readers assemble little-endian values byte by byte, so the source may be unaligned. They
// check no bounds: the caller must have verified that the bytes exist.
uint16_t U16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }
// The top byte is cast before its shift because a promoted int would overflow for values of 0x80
// and above.
uint32_t U32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
int32_t S32(const uint8_t *p) { return (int32_t)U32(p); }

std::string N(uint64_t v) { return std::to_string(v); }
std::string Hex(uint32_t v)
{
    char buf[16];
    snprintf(buf, sizeof buf, "0x%08" PRIX32, v);
    return buf;
}

DibResult Fail(std::string text)
{
    DibResult r;
    r.error = std::move(text);
    return r;
}
DibResult Ok()
{
    DibResult r;
    r.ok = true;
    return r;
}

// One colour channel of a mask: where it starts and its largest value.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    // 0 means the channel is absent, and Get then returns 0 instead of dividing by it.
    uint32_t max = 0;
    uint8_t Get(uint32_t px) const
    {
        if (!max)
            return 0;
        // 64 bits wide because a full 32-bit mask times 255 would not fit in 32.
        uint64_t v = (px & mask) >> shift;
        // Scales to 0..255 with rounding: in a 5-bit channel (max 31) the value 16 gives (4080 +
        // 15) / 31 = 132, and 31 gives exactly 255.
        return (uint8_t)((v * 255 + max / 2) / max);
    }
};

// What the info header says, checked against the bytes and the limits.
struct Header {
    uint32_t size = 0;  // of the info header itself
    int width = 0;
    int height = 0;  // rows, always positive
    bool top_down = false;
    int bits = 0;
    uint32_t compression = kRgb;
    uint32_t size_image = 0;
    Channel red, green, blue, alpha;
    uint32_t palette[256] = {};  // colours past the table's end stay black
    // Bytes counted from the info header, with any separate masks included. ParseHeader guarantees
    // it is not past the data, so callers can subtract it from the size without wrapping.
    size_t table_end = 0;        // where the colour table ends, from the DIB's start
};

const char *CompressionName(uint32_t c)
{
    switch (c) {
    case kRgb: return "BI_RGB";
    case kRle8: return "BI_RLE8";
    case kRle4: return "BI_RLE4";
    case kBitfields: return "BI_BITFIELDS";
    case kJpeg: return "BI_JPEG";
    case kPng: return "BI_PNG";
    case kAlphaBitfields: return "BI_ALPHABITFIELDS";
    }
    return nullptr;
}

std::string Compression(uint32_t c)
{
    // An unknown value is printed as the number alone, for example "1 (BI_RLE8)" but plain "9".
    const char *name = CompressionName(c);
    return N(c) + (name ? std::string(" (") + name + ")" : std::string());
}

// A mask must be one run of set bits inside the pixel's bits.
bool MakeChannel(const char *what, uint32_t mask, int bits, Channel *ch, std::string *error)
{
    // The test for 32 comes first because shifting a 32-bit value by 32 is undefined.
    if (bits < 32 && (mask >> bits) != 0) {
        *error = std::string("the ") + what + " mask " + Hex(mask) + " lies outside " + N(bits) + "-bit pixels";
        return false;
    }
    ch->mask = mask;
    // An empty mask is accepted and leaves max at 0. Returning here also keeps the search below
    // from looking for a set bit that does not exist.
    if (!mask)
        return true;
    int shift = 0;
    while (!((mask >> shift) & 1))
        ++shift;
    uint32_t run = mask >> shift;
    // Adding 1 to a solid run carries past its top bit and leaves nothing in common: 0x03E0 shifts
    // to 0x1F, and 0x1F & 0x20 is 0. A gap survives: 5 & 6 is 4. A full 32-bit mask wraps to 0 and
    // passes.
    if (run & (run + 1)) {  // not of the form 2^n - 1
        *error = std::string("the ") + what + " mask " + Hex(mask) + " is not one run of bits";
        return false;
    }
    ch->shift = shift;
    ch->max = run;
    return true;
}

// Reads and checks the info header, its masks and its colour table from the
// start of a packed DIB. icon: the height is the colour image and the mask
// stacked, so the image is half of it.
DibResult ParseHeader(const uint8_t *data, size_t size, const DibLimits &limits, bool icon, Header *h)
{
    // The size is tested before the first read, so empty input fails here without data being
    // dereferenced.
    if (size < 4)
        return Fail("the data ends inside the info header's size (" + N(size) + " bytes)");
    const uint32_t hs = U32(data);
    // Restricting the sizes makes the fixed offsets below valid: 12 covers the short layout, and
    // each other accepted size has at least the 40 bytes read in the else branch.
    if (hs != 12 && hs != 40 && hs != 52 && hs != 56 && hs != 108 && hs != 124)
        return Fail("unsupported info header size " + N(hs));
    if (hs > size)
        return Fail("the info header (" + N(hs) + " bytes) runs past the end of the data (" + N(size) + " bytes)");
    h->size = hs;
    const bool core = hs == 12;
    // 64-bit so that negating the height and multiplying the sides cannot overflow before the
    // limits are applied.
    int64_t width, height;
    unsigned planes, bits;
    uint32_t compression = kRgb, clr_used = 0;
    // The short header has unsigned 16-bit sides and no compression or colour count, so such an
    // image is never top-down here.
    if (core) {
        width = U16(data + 4);
        height = U16(data + 6);
        planes = U16(data + 8);
        bits = U16(data + 10);
    } else {
        width = S32(data + 4);
        height = S32(data + 8);
        planes = U16(data + 12);
        bits = U16(data + 14);
        compression = U32(data + 16);
        h->size_image = U32(data + 20);
        clr_used = U32(data + 32);
    }
    if (planes != 1)
        return Fail("planes is " + N(planes) + ", not 1");
    if (width <= 0)
        return Fail("width " + std::to_string(width) + " is not positive");
    if (height == 0)
        return Fail("height is 0");
    if (height == INT32_MIN)
        return Fail("height -2147483648 has no positive counterpart");
    // A negative height marks rows stored from the top; from here on the height is positive and
    // the direction lives in top_down.
    h->top_down = height < 0;
    if (h->top_down)
        height = -height;
    if (icon) {
        if (h->top_down)
            return Fail("an icon image cannot be top-down");
        // A 32-row icon states 64. An odd height cannot be split between colour image and mask.
        if (height % 2)
            return Fail("icon image height " + N(height) + " is not twice the icon's height");
        height /= 2;
    }
    // Checked before any pixel buffer is allocated, so a small input cannot demand a huge image.
    // It also precedes the narrowing to int below.
    if (width > limits.max_side || height > limits.max_side || width * height > limits.max_pixels)
        return Fail(N(width) + " x " + N(height) + " pixels is more than the limit of " + N(limits.max_side) +
                    " a side and " + N(limits.max_pixels) + " in all");
    h->width = (int)width;
    h->height = (int)height;

    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return Fail("unsupported bit depth " + N(bits));
    h->bits = (int)bits;
    // Ties each compression to the depths it is defined for. The decoders rely on this: DecodeRow
    // has no case for other depths, and DecodeRle only distinguishes 4-bit from 8-bit.
    const bool fits = compression == kRgb || (compression == kRle8 && bits == 8) ||
                      (compression == kRle4 && bits == 4) ||
                      ((compression == kBitfields || compression == kAlphaBitfields) && (bits == 16 || bits == 32));
    if (!fits)
        return Fail("unsupported compression " + Compression(compression) + " for " + N(bits) + " bits");
    // DecodeRle always writes bottom-up, so it has no way to honour top_down.
    if ((compression == kRle8 || compression == kRle4) && h->top_down)
        return Fail("a top-down image cannot be run-length compressed");
    if ((compression == kRle8 || compression == kRle4) && icon)
        return Fail("a run-length compressed icon image is not supported");
    h->compression = compression;

    // The masks: inside headers of 52 bytes and more, else after a 40-byte
    // header when the compression asks for them.
    size_t pos = hs;
    uint32_t masks[4] = {0, 0, 0, 0};
    if (compression == kBitfields || compression == kAlphaBitfields) {
        const int count = compression == kAlphaBitfields ? 4 : 3;
        // Here the masks sit between the header and the colour table, so pos must move past them:
        // three masks put the table at 52, four put it at 56.
        if (hs == 40) {
            if (size - pos < (size_t)count * 4)
                return Fail("the colour masks run past the end of the data");
            for (int i = 0; i < count; ++i)
                masks[i] = U32(data + pos + 4 * i);
            pos += (size_t)count * 4;
        } else {
            for (int i = 0; i < 4; ++i)
                masks[i] = 40 + 4 * (size_t)i + 4 <= hs ? U32(data + 40 + 4 * i) : 0;
            if (compression == kBitfields && hs < 56)
                masks[3] = 0;
        }
    } else if (bits == 16) {
        // Without masks a 16-bit pixel is five bits each of red, green and blue, and its top bit
        // is ignored.
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
    } else if (bits == 24 || bits == 32) {
        masks[0] = 0xFF0000;
        masks[1] = 0x00FF00;
        masks[2] = 0x0000FF;
        // A V4/V5 header may name the fourth byte as alpha even without masks.
        if (bits == 32 && hs >= 108 && U32(data + 52) == 0xFF000000u)
            masks[3] = 0xFF000000u;
    }
    std::string error;
    if (!MakeChannel("red", masks[0], h->bits, &h->red, &error) ||
        !MakeChannel("green", masks[1], h->bits, &h->green, &error) ||
        !MakeChannel("blue", masks[2], h->bits, &h->blue, &error) ||
        !MakeChannel("alpha", masks[3], h->bits, &h->alpha, &error))
        return Fail(error);

    // The colour table: 2^bits entries when the header says 0, any count it
    // names (a table of a 16-, 24- or 32-bit image is skipped), never past
    // the data.
    const size_t entry = core ? 3 : 4;
    uint64_t entries = clr_used;
    // A short header has no count field, so its table is always full size. Deeper images with a
    // count of 0 have no table at all.
    if (core || entries == 0)
        entries = bits <= 8 ? (uint64_t)1 << bits : 0;
    // Dividing the remaining bytes instead of multiplying the count keeps a huge count from
    // overflowing. pos is at most size by now, so the subtraction cannot wrap.
    if (entries > (size - pos) / entry)
        return Fail("the colour table (" + N(entries) + " entries) runs past the end of the data");
    const uint64_t used = entries < 256 ? entries : 256;
    if (bits <= 8)
        for (uint64_t i = 0; i < used && i < ((uint64_t)1 << bits); ++i) {
            const uint8_t *c = data + pos + i * entry;
            // Entries are stored blue, green, red; a fourth byte, where there is one, is ignored.
            h->palette[i] = (uint32_t)c[2] << 16 | c[1] << 8 | c[0];
        }
    h->table_end = pos + (size_t)entries * entry;
    return Ok();
}

// Stored rows are padded to 4 bytes, while RowBytes counts just those that hold pixels. For 5
// pixels of 24 bits the stride is 16 and the row 15.
uint64_t Stride(const Header &h) { return ((uint64_t)h.width * h.bits + 31) / 32 * 4; }
uint64_t RowBytes(const Header &h) { return ((uint64_t)h.width * h.bits + 7) / 8; }

// One stored row into straight (not premultiplied) pixels: alpha in the top
// byte when the header has an alpha channel, else 0.
void DecodeRow(const Header &h, const uint8_t *src, uint32_t *dst)
{
    const int w = h.width;
    switch (h.bits) {
    case 1:
        // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5.
        for (int x = 0; x < w; ++x)
            dst[x] = h.palette[(src[x >> 3] >> (7 - (x & 7))) & 1];
        break;
    case 4:
        // The even pixel of each pair is the high nibble, the odd one the low nibble.
        for (int x = 0; x < w; ++x)
            dst[x] = h.palette[(src[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF];
        break;
    case 8:
        for (int x = 0; x < w; ++x)
            dst[x] = h.palette[src[x]];
        break;
    case 24:
        for (int x = 0; x < w; ++x, src += 3)
            dst[x] = (uint32_t)src[2] << 16 | src[1] << 8 | src[0];
        break;
    case 16:
    case 32:
        for (int x = 0; x < w; ++x) {
            uint32_t px = h.bits == 16 ? U16(src + 2 * (size_t)x) : U32(src + 4 * (size_t)x);
            dst[x] = (uint32_t)h.alpha.Get(px) << 24 | (uint32_t)h.red.Get(px) << 16 |
                     (uint32_t)h.green.Get(px) << 8 | h.blue.Get(px);
        }
        break;
    }
}

// The uncompressed bits, stored rows from src (avail bytes there), into
// out->pixels top-down. The last row's padding may be missing.
DibResult DecodeRows(const Header &h, const uint8_t *src, size_t avail, DibImage *out)
{
    const uint64_t stride = Stride(h), row = RowBytes(h);
    // Every row but the last needs its full stride. With a stride of 16, a row of 15 bytes and 3
    // rows, 47 bytes are enough.
    const uint64_t need = stride * (uint64_t)(h.height - 1) + row;
    if (avail < need) {
        // Rows in the message count from 0 in stored order: 40 of those 47 bytes end inside row 2.
        const uint64_t inside = avail / stride;
        return Fail("the file ends inside row " + N(inside) + " of " + N(h.height) + " (" + N(avail) +
                    " bytes of bits, " + N(need) + " needed)");
    }
    // Allocated only after the length check, so truncated input fails without the cost of a
    // buffer.
    out->pixels.assign((size_t)h.width * h.height, 0);
    for (int r = 0; r < h.height; ++r) {
        // In a bottom-up image of 3 rows, stored row 0 lands in output row 2.
        const int y = h.top_down ? r : h.height - 1 - r;
        DecodeRow(h, src + (size_t)stride * r, out->pixels.data() + (size_t)y * h.width);
    }
    return Ok();
}

// BI_RLE8 and BI_RLE4: runs of one colour (two alternating ones for RLE4),
// absolute runs padded to a 16-bit boundary, end of line, end of bitmap and
// a delta that skips pixels. Pixels past a row's end are dropped.
DibResult DecodeRle(const Header &h, const uint8_t *src, size_t avail, DibImage *out)
{
    // The header's size can only shorten the input, never extend it past the real data.
    if (h.size_image != 0 && h.size_image < avail)
        avail = h.size_image;
    const bool four = h.compression == kRle4;
    const int w = h.width, height = h.height;
    // Pixels that the stream skips, by a delta or an early end of line or bitmap, keep colour 0 of
    // the table.
    out->pixels.assign((size_t)w * height, h.palette[0]);
    uint32_t *pixels = out->pixels.data();
    int64_t x = 0, row = 0;  // row counts stored rows, from the bottom
    auto put = [&](unsigned index) {
        // Both bounds are needed: a run may pass the row's end, and a delta may carry row past the
        // top before the loop tests it again.
        if (x < w && row < height)
            pixels[(size_t)(height - 1 - row) * w + (size_t)x] = h.palette[index];
        // x advances even for a dropped pixel and does not wrap to the next row; only the
        // end-of-line code starts a new one.
        ++x;
    };
    size_t pos = 0;
    // Ends at the end-of-bitmap code or once the rows are used up. Data that runs out earlier is
    // an error, even if the last row's pixels were all written. pos never exceeds avail, which
    // keeps the subtractions below from wrapping.
    while (row < height) {
        if (avail - pos < 2)
            return Fail("the compressed data ends in row " + N(row) + " of " + N(height));
        const unsigned count = src[pos], value = src[pos + 1];
        pos += 2;
        if (count) {
            for (unsigned i = 0; i < count; ++i)
                put(four ? (i & 1 ? value & 0xF : value >> 4) : value);
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            ++row;
        } else if (value == 1) {  // end of bitmap
            break;
        } else if (value == 2) {  // delta
            if (avail - pos < 2)
                return Fail("the compressed data ends inside a delta in row " + N(row));
            // A delta is relative to the current position and only moves right and up the image.
            x += src[pos];
            row += src[pos + 1];
            pos += 2;
        } else {  // absolute run of value pixels
            // value counts pixels, not bytes: 5 pixels of RLE4 take 3 bytes and are padded to 4.
            const size_t bytes = four ? (value + 1) / 2 : value;
            const size_t padded = (bytes + 1) & ~(size_t)1;
            if (avail - pos < bytes)
                return Fail("the compressed data ends inside an absolute run in row " + N(row));
            for (unsigned i = 0; i < value; ++i) {
                const uint8_t b = src[pos + (four ? i / 2 : i)];
                put(four ? (i & 1 ? b & 0xF : b >> 4) : b);
            }
            // The pad byte may be missing at the very end of the data. Stepping by the padded size
            // there would put pos past avail.
            pos += padded <= avail - pos ? padded : bytes;
        }
    }
    return Ok();
}

bool AnyAlpha(const std::vector<uint32_t> &pixels)
{
    // Stops at the first pixel that is not fully transparent.
    for (uint32_t p : pixels)
        if (p >> 24)
            return true;
    return false;
}

uint32_t Premultiply(uint32_t p)
{
    const uint32_t a = p >> 24;
    // Opaque pixels would come out unchanged, so the arithmetic is skipped.
    if (a == 255)
        return p;
    // Rounds to nearest: 0x80FF4000 becomes 0x80802000, as 255 scales to 128 and 64 to 32. No
    // colour can end up above its alpha.
    auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
    return a << 24 | mul((p >> 16) & 0xFF) << 16 | mul((p >> 8) & 0xFF) << 8 | mul(p & 0xFF);
}

// A bitmap's alpha: kept (premultiplied) when there is any, else dropped.
void FinishBitmap(const Header &h, DibImage *out)
{
    out->width = h.width;
    out->height = h.height;
    out->bits = h.bits;
    // A channel that is declared but zero everywhere counts as no alpha; otherwise the whole
    // bitmap would turn invisible.
    out->has_alpha = h.alpha.max != 0 && AnyAlpha(out->pixels);
    for (uint32_t &p : out->pixels)
        p = out->has_alpha ? Premultiply(p) : p & 0xFFFFFF;
}

// A packed DIB whose bits start at bits_at (from data), inside size.
DibResult DecodeDib(const uint8_t *data, size_t size, size_t bits_at, const Header &h, DibImage *out)
{
    DibImage image;
    const uint8_t *src = data + bits_at;
    // Callers must pass bits_at no greater than size, or this wraps to a huge length.
    const size_t avail = size - bits_at;
    DibResult r = h.compression == kRle8 || h.compression == kRle4 ? DecodeRle(h, src, avail, &image)
                                                                   : DecodeRows(h, src, avail, &image);
    if (!r)
        return r;
    FinishBitmap(h, &image);
    *out = std::move(image);
    return r;
}

// Bits per pixel from a directory's colour count, when it names no depth.
int BitsFromColors(int colors)
{
    switch (colors) {
    case 2: return 1;
    case 16: return 4;
    }
    // Any other count, including 0, is taken as 8 bits.
    return 8;
}

bool IsPng(const uint8_t *p, size_t size)
{
    static const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The length test guards the compare, so short input is simply not a PNG.
    return size >= 8 && memcmp(p, kPngSignature, 8) == 0;
}

// The bits per pixel an icon image's own header names, 0 when unreadable.
int ImageBits(const uint8_t *p, size_t size)
{
    if (IsPng(p, size))
        return 32;
    // The 12-byte header has its depth at offset 10, the longer ones at 14. The 16 bytes required
    // cover both reads.
    if (size >= 16 && U32(p) == 12)
        return U16(p + 10);
    if (size >= 16 && U32(p) >= 40)
        return U16(p + 14);
    return 0;
}

DibResult ParseIconDir(const uint8_t *data, size_t size, bool file, std::vector<IconEntry> *entries)
{
    entries->clear();
    // Both layouts agree up to the byte count; then a file has a 32-bit offset and a resource
    // group a 16-bit id.
    const size_t entry_size = file ? 16 : 14;
    if (size < 6)
        return Fail("the icon directory ends after " + N(size) + " bytes of its 6-byte header");
    const unsigned reserved = U16(data), type = U16(data + 2), count = U16(data + 4);
    if (reserved != 0)
        return Fail("not an icon directory (reserved word " + N(reserved) + ")");
    if (type == 2)
        return Fail("a cursor directory, not an icon");
    if (type != 1)
        return Fail("not an icon directory (type " + N(type) + ")");
    if (count == 0)
        return Fail("the icon directory lists no images");
    // count is at most 65535, so this stays near a million and cannot overflow.
    const size_t dir_end = 6 + count * entry_size;
    if (dir_end > size)
        return Fail("the icon directory's " + N(count) + " entries run past the end (" + N(size) + " bytes)");
    std::vector<IconEntry> out(count);
    for (unsigned i = 0; i < count; ++i) {
        const uint8_t *p = data + 6 + i * entry_size;
        IconEntry &e = out[i];
        // The side is one byte, in which 256 does not fit and is stored as 0.
        e.width = p[0] ? p[0] : 256;
        e.height = p[1] ? p[1] : 256;
        e.colors = p[2];
        e.bits = U16(p + 6);
        e.bytes = U32(p + 8);
        if (file) {
            e.offset = U32(p + 12);
            // The order matters: the last subtraction is valid only once the offset is known to be
            // within size. Images may not overlap the directory.
            if (e.offset < dir_end || e.offset > size || e.bytes > size - e.offset)
                return Fail("entry " + N(i) + "'s image (" + N(e.bytes) + " bytes at offset " + N(e.offset) +
                            ") lies outside the file's " + N(size) + " bytes after the directory");
            // Only a file has the image at hand to consult. A group entry without a depth goes
            // straight to the guess from its colour count.
            if (e.bits == 0)
                e.bits = ImageBits(data + e.offset, e.bytes);
        } else {
            e.id = U16(p + 12);
        }
        if (e.bits == 0)
            e.bits = BitsFromColors(e.colors);
    }
    *entries = std::move(out);
    return Ok();
}

}  // namespace

DibResult DecodePackedDib(const uint8_t *data, size_t size, DibImage *out, const DibLimits &limits)
{
    Header h;
    DibResult r = ParseHeader(data, size, limits, false, &h);
    if (!r)
        return r;
    // A packed DIB has no offset field, so its bits follow the colour table directly.
    return DecodeDib(data, size, h.table_end, h, out);
}

DibResult DecodeBmpFile(const uint8_t *data, size_t size, DibImage *out, const DibLimits &limits)
{
    if (size < kFileHeader)
        return Fail("the file ends inside its 14-byte file header (" + N(size) + " bytes)");
    if (data[0] != 'B' || data[1] != 'M')
        return Fail("not a BMP file (no \"BM\" signature)");
    const uint32_t off_bits = U32(data + 10);
    Header h;
    DibResult r = ParseHeader(data + kFileHeader, size - kFileHeader, limits, false, &h);
    if (!r)
        return r;
    // h.table_end counts from the info header, bfOffBits from the start of the file; adding the
    // file header makes them comparable.
    const uint64_t table_end = kFileHeader + (uint64_t)h.table_end;
    if (off_bits < table_end)
        return Fail("bfOffBits " + N(off_bits) + " points inside the headers and colour table, which end at " +
                    N(table_end));
    if (off_bits > size)
        return Fail("bfOffBits " + N(off_bits) + " is past the end of the file (" + N(size) + " bytes)");
    // A gap between table and bits is allowed. The checks above make this subtraction non-negative
    // and the result at most the size passed with it.
    return DecodeDib(data + kFileHeader, size - kFileHeader, off_bits - kFileHeader, h, out);
}

DibResult ParseIconGroup(const uint8_t *data, size_t size, std::vector<IconEntry> *entries)
{
    return ParseIconDir(data, size, false, entries);
}

DibResult ParseIcoFile(const uint8_t *data, size_t size, std::vector<IconEntry> *entries)
{
    return ParseIconDir(data, size, true, entries);
}

int ChooseIconEntry(const std::vector<IconEntry> &entries, int cx, int cy)
{
    if (entries.empty())
        return -1;
    // A side that is not positive means the first entry's own size in that direction.
    if (cx <= 0)
        cx = entries[0].width;
    if (cy <= 0)
        cy = entries[0].height;
    // Rank: 0 exact, 1 larger (the nearest first), 2 smaller (the largest
    // first); then the deeper colour; then the earlier entry.
    int best = -1;
    int best_rank = 0, best_bits = 0;
    int64_t best_key = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const IconEntry &e = entries[i];
        int rank;
        int64_t key;
        if (e.width == cx && e.height == cy) {
            rank = 0;
            // Both sides must be large enough for rank 1: for 32 x 32, a 64 x 16 entry counts as
            // smaller.
            key = 0;
        } else if (e.width >= cx && e.height >= cy) {
            rank = 1;
            // Pixels in excess over both sides: for 32 x 32, a 48 x 48 entry scores 32 and beats
            // 64 x 64 with 64.
            key = (int64_t)(e.width - cx) + (e.height - cy);
        } else {
            rank = 2;
            // The negated area makes the largest image the lowest key, so that the one comparison
            // below serves every rank.
            key = -(int64_t)e.width * e.height;
        }
        // Strict comparisons keep the earlier entry when rank, key and depth are all equal.
        if (best < 0 || rank < best_rank || (rank == best_rank && key < best_key) ||
            (rank == best_rank && key == best_key && e.bits > best_bits)) {
            best = (int)i;
            best_rank = rank;
            best_key = key;
            best_bits = e.bits;
        }
    }
    return best;
}

DibResult DecodeIconImage(const uint8_t *data, size_t size, DibImage *out, const DibLimits &limits)
{
    if (IsPng(data, size))
        return Fail("PNG-compressed icon images are not supported");
    Header h;
    DibResult r = ParseHeader(data, size, limits, true, &h);
    if (!r)
        return r;
    // An icon's fourth byte is its alpha whatever the header says.
    if (h.bits == 32 && h.compression == kRgb) {
        h.alpha.mask = 0xFF000000u;
        h.alpha.shift = 24;
        h.alpha.max = 0xFF;
    }
    const uint64_t stride = Stride(h);
    // Unlike a plain bitmap, the last colour row needs its padding too, because the AND mask
    // starts right after it.
    const uint64_t colour_bytes = stride * (uint64_t)h.height;
    // The mask is one bit per pixel whatever the colour depth, with its rows padded to 4 bytes as
    // well.
    const uint64_t mask_stride = ((uint64_t)h.width + 31) / 32 * 4;
    const uint64_t avail = size - h.table_end;
    if (avail < colour_bytes)
        return Fail("the file ends inside colour row " + N(avail / stride) + " of " + N(h.height));
    const uint64_t mask_avail = avail - colour_bytes;
    // Only the last mask row may lack its padding. The mask must be present even when alpha makes
    // it unused.
    const uint64_t mask_need = mask_stride * (uint64_t)(h.height - 1) + ((uint64_t)h.width + 7) / 8;
    if (mask_avail < mask_need)
        return Fail("the file ends inside AND mask row " + N(mask_avail / mask_stride) + " of " + N(h.height));

    DibImage image;
    r = DecodeRows(h, data + h.table_end, (size_t)colour_bytes, &image);
    if (!r)
        return r;
    // Decided for the whole image before the loop rewrites pixels. When the fourth byte is zero
    // throughout, the AND mask supplies the transparency instead.
    const bool alpha = h.alpha.max != 0 && AnyAlpha(image.pixels);
    const uint8_t *mask = data + h.table_end + colour_bytes;
    for (int row = 0; row < h.height; ++row) {
        const uint8_t *m = mask + (size_t)mask_stride * row;
        // Icons are bottom-up, so mask rows are flipped just as DecodeRows flipped the colour
        // rows.
        uint32_t *dst = image.pixels.data() + (size_t)(h.height - 1 - row) * h.width;
        for (int x = 0; x < h.width; ++x) {
            if (alpha)
                dst[x] = Premultiply(dst[x]);
            else if ((m[x >> 3] >> (7 - (x & 7))) & 1)
                dst[x] = 0;
            else
                dst[x] = 0xFF000000u | (dst[x] & 0xFFFFFF);
        }
    }
    image.width = h.width;
    image.height = h.height;
    image.bits = h.bits;
    // True even for a fully opaque icon, since the loop has given every pixel a meaningful top
    // byte.
    image.has_alpha = true;
    *out = std::move(image);
    return Ok();
}

DibResult DecodeIcoFile(const uint8_t *data, size_t size, int cx, int cy, DibImage *out, const DibLimits &limits)
{
    std::vector<IconEntry> entries;
    DibResult r = ParseIcoFile(data, size, &entries);
    if (!r)
        return r;
    // The index cannot be -1, because a directory without images has already failed to parse. Its
    // offset and length were checked against the file there too.
    const IconEntry &e = entries[(size_t)ChooseIconEntry(entries, cx, cy)];
    return DecodeIconImage(data + e.offset, e.bytes, out, limits);
}

}  // namespace wince
