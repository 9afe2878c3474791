// The DIB reader: every depth in both row orders from DIBs built here byte
// by byte, run-length data, lying and truncated files, icon images and
// directories, and the bitmap and icon of a module built from a real
// resource script (dibfixture.rc, its files written by make_dib_fixtures.py).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

#include "coredll/gdi/dib.h"
#include "testing/testsupport.h"

using wince::DibImage;
using wince::DibResult;
using wince::IconEntry;

namespace {

// The compression values that say the layout's masks tell where each channel lies; the second one
// counts an alpha mask among them.
constexpr uint32_t kBitfields = 3;
constexpr uint32_t kAlphaBitfields = 6;

// Low byte first, as DIB fields are stored. Bits above the low 16 are dropped, so an int can be
// passed as it is.
void Put16(std::vector<uint8_t> *b, uint32_t v)
{
    b->push_back((uint8_t)v);
    b->push_back((uint8_t)(v >> 8));
}
void Put32(std::vector<uint8_t> *b, uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
// Overwrites four bytes in place, low byte first, and does not grow the vector: at + 3 has to lie
// inside it. The damage functions below use it to patch single header fields of a finished image.
void Set32(std::vector<uint8_t> *b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        (*b)[at + i] = (uint8_t)(v >> (8 * i));
}

// Entry i is the grey i, i, i, so a decoded colour gives its index away: index 128 becomes
// 0x808080.
std::vector<uint32_t> Gray256()
{
    std::vector<uint32_t> p;
    for (uint32_t i = 0; i < 256; ++i)
        p.push_back(i * 0x010101);
    return p;
}

// What a DIB is made of. raw holds the pixel values as stored (palette
// indexes or packed pixels), top row first.
struct DibLayout {
    // The size of the info header, which also picks its form in BuildDib: 12 writes the core
    // header with 16-bit sizes, larger values the 40-byte fields and then whatever the size adds.
    // The tables below fill this struct by position, so the order of the fields matters.
    int header = 40;
    int width = 0;
    int bits = 0;
    uint32_t compression = 0;
    std::vector<uint32_t> palette;  // 0xRRGGBB
    // Red, green, blue, then alpha if there is one. With a 40-byte header they follow the header;
    // with a larger one they are part of it.
    std::vector<uint32_t> masks;
    std::vector<std::vector<uint32_t>> raw;
    int clr_used = -1;  // -1: the palette's size
};

// One stored row, padded to 4 bytes; indexes are packed from the high bits.
void PackRow(const std::vector<uint32_t> &values, int bits, std::vector<uint8_t> *out)
{
    // Padding is counted from the row's own start, because the data before it need not be a
    // multiple of 4 long. A core header with two 3-byte colours ends at 18, so its first 1-bit row
    // runs from 18 to 22.
    const size_t start = out->size();
    if (bits < 8) {
        int used = 0;
        for (uint32_t v : values) {
            // A new byte is begun whenever the last one is full. The row 1, 0, 1 at 1 bit becomes
            // 0xA0 and three padding bytes; 0, 2, 15 at 4 bits becomes 0x02 0xF0 and two. A value
            // wider than the depth would spill into its neighbours.
            if (used == 0)
                out->push_back(0);
            out->back() |= (uint8_t)(v << (8 - bits - used));
            used = (used + bits) % 8;
        }
    } else {
        // Whole-byte pixels go low byte first: 0x123456 at 24 bits is stored as 56 34 12, and
        // three such pixels make 9 bytes, padded to 12.
        for (uint32_t v : values)
            for (int i = 0; i < bits / 8; ++i)
                out->push_back((uint8_t)(v >> (8 * i)));
    }
    while ((out->size() - start) % 4)
        out->push_back(0);
}

// The packed DIB of a layout; *bits_at tells where its bits start.
std::vector<uint8_t> BuildDib(const DibLayout &s, bool top_down, size_t *bits_at = nullptr)
{
    std::vector<uint8_t> b;
    const int height = (int)s.raw.size();
    // The height is written as it is here, whatever top_down says, while the row loop below still
    // obeys it. A core layout therefore has to be built with top_down false, or header and rows
    // disagree.
    if (s.header == 12) {
        Put32(&b, 12);
        Put16(&b, s.width);
        Put16(&b, height);
        Put16(&b, 1);
        Put16(&b, s.bits);
    } else {
        Put32(&b, s.header);
        Put32(&b, s.width);
        // A negative height is how the header marks rows stored from the top down.
        Put32(&b, top_down ? -height : height);
        Put16(&b, 1);
        Put16(&b, s.bits);
        Put32(&b, s.compression);
        // The image size, left 0 here; RleDib patches it at offset 20 once it knows the length of
        // its stream.
        Put32(&b, 0);
        Put32(&b, 2835);
        Put32(&b, 2835);
        // An explicit clr_used is written even when it disagrees with the palette, which is still
        // stored whole. That is how a 256-entry table goes with a count of 0.
        Put32(&b, s.clr_used >= 0 ? s.clr_used : (uint32_t)s.palette.size());
        Put32(&b, 0);
        std::vector<uint32_t> m = s.masks;
        // Missing masks become 0, so the loop below can index four of them. The header size
        // decides how many are written: 52 takes three, since 40 + 4 * 3 is not below 52, and 56
        // or more takes four.
        m.resize(4, 0);
        if (s.header > 40)
            for (int i = 0; i < 4 && 40 + 4 * i < s.header; ++i)
                Put32(&b, m[i]);
        // Fills the rest of a long header with zeros, so that its length matches the size in its
        // first field. For 40 bytes it changes nothing.
        b.resize(s.header, 0);
        // Written just as given, without filling up to three, so a test can leave the masks
        // incomplete.
        if (s.header == 40)
            for (uint32_t v : s.masks)
                Put32(&b, v);
    }
    // Colours are stored blue, green, red. The core header's entries are 3 bytes long, the others
    // have a fourth, zero byte.
    for (uint32_t c : s.palette) {
        b.push_back((uint8_t)c);
        b.push_back((uint8_t)(c >> 8));
        b.push_back((uint8_t)(c >> 16));
        if (s.header != 12)
            b.push_back(0);
    }
    // Taken after the masks and the colour table, so it is the offset of the first stored row from
    // the start of the DIB.
    if (bits_at)
        *bits_at = b.size();
    // raw is top row first. Bottom-up storage reverses it: with two rows, r = 0 writes raw[1].
    for (int r = 0; r < height; ++r)
        PackRow(s.raw[top_down ? r : height - 1 - r], s.bits, &b);
    return b;
}

// Puts the 14-byte file header in front of a packed DIB: signature, file size, a reserved field
// and the offset of the bits. bits_at counts from the start of the DIB, so the header's 14 bytes
// are added: 1064 becomes 1078.
std::vector<uint8_t> AsBmpFile(const std::vector<uint8_t> &dib, size_t bits_at)
{
    std::vector<uint8_t> f = {'B', 'M'};
    Put32(&f, (uint32_t)(14 + dib.size()));
    Put32(&f, 0);
    Put32(&f, (uint32_t)(14 + bits_at));
    f.insert(f.end(), dib.begin(), dib.end());
    return f;
}

struct DepthCase {
    const char *name;
    DibLayout layout;
    // What the reader should give: 0x00RRGGBB without alpha, premultiplied 0xAARRGGBB with it.
    // Narrow channels are scaled to 8 bits, so a 5-bit 16 becomes 0x84 and a 6-bit 32 becomes
    // 0x82. Premultiplying turns 0x80FF0000 into 0x80800000, and 0x40404040 into 0x40101010, as 64
    // * 64 / 255 is about 16.
    std::vector<uint32_t> want;  // top row first
    // Whether the result carries alpha, which is not the same as having an alpha mask: when the
    // mask finds 0 in every pixel, the image counts as opaque and this is false.
    bool has_alpha;
    bool bottom_up_only;  // the core header has no top-down form
};

// 3 x 2 images: a width of 3 leaves padding in every row of every depth.
const DepthCase kDepthCases[] = {
    {"Bits1", {40, 3, 1, 0, {0x102030, 0xF0E0D0}, {}, {{1, 0, 1}, {0, 1, 1}}},
     {0xF0E0D0, 0x102030, 0xF0E0D0, 0x102030, 0xF0E0D0, 0xF0E0D0}, false, false},
    // Three colours used: the indexes past them are black.
    {"Bits4ShortTable", {40, 3, 4, 0, {0x111111, 0x222222, 0x333333}, {}, {{0, 2, 15}, {1, 3, 0}}},
     {0x111111, 0x333333, 0, 0x222222, 0, 0x111111}, false, false},
    // 0 colours used is 256 for 8 bits.
    {"Bits8FullTable", {40, 3, 8, 0, Gray256(), {}, {{0, 255, 128}, {1, 2, 3}}, 0},
     {0, 0xFFFFFF, 0x808080, 0x010101, 0x020202, 0x030303}, false, false},
    {"Bits16Rgb555", {40, 3, 16, 0, {}, {}, {{0x7C00, 0x03E0, 0x001F}, {0x4210, 0x7FFF, 0}}},
     {0xFF0000, 0x00FF00, 0x0000FF, 0x848484, 0xFFFFFF, 0}, false, false},
    {"Bits16Masks565", {40, 3, 16, kBitfields, {}, {0xF800, 0x07E0, 0x001F}, {{0xF800, 0x07E0, 0x001F}, {0x8410, 0xFFFF, 0}}},
     {0xFF0000, 0x00FF00, 0x0000FF, 0x848284, 0xFFFFFF, 0}, false, false},
    {"Bits16Masks565InA52ByteHeader",
     {52, 3, 16, kBitfields, {}, {0xF800, 0x07E0, 0x001F}, {{0xF800, 0x07E0, 0x001F}, {0x8410, 0xFFFF, 0}}},
     {0xFF0000, 0x00FF00, 0x0000FF, 0x848284, 0xFFFFFF, 0}, false, false},
    {"Bits16Alpha1555InA56ByteHeader",
     {56, 3, 16, kBitfields, {}, {0x7C00, 0x03E0, 0x001F, 0x8000}, {{0xFC00, 0x03E0, 0x801F}, {0xFFFF, 0x8000, 0}}},
     {0xFFFF0000, 0, 0xFF0000FF, 0xFFFFFFFF, 0xFF000000, 0}, true, false},
    {"Bits24", {40, 3, 24, 0, {}, {}, {{0x123456, 0xABCDEF, 0xFF0000}, {0x00FF00, 0x0000FF, 0x010203}}},
     {0x123456, 0xABCDEF, 0xFF0000, 0x00FF00, 0x0000FF, 0x010203}, false, false},
    // The fourth byte of a 32-bit BI_RGB pixel is unused.
    {"Bits32Rgb", {40, 3, 32, 0, {}, {}, {{0xFF123456, 0x80ABCDEF, 0x00FF0000}, {0x1200FF00, 0x0000FF, 0x010203}}},
     {0x123456, 0xABCDEF, 0xFF0000, 0x00FF00, 0x0000FF, 0x010203}, false, false},
    // A V5 header naming the alpha byte: premultiplied output.
    {"Bits32RgbWithV5Alpha",
     {124, 3, 32, 0, {}, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, {{0x80FF0000, 0xFF00FF00, 0x000000FF}, {0x40404040, 0xFFFFFFFF, 0}}},
     {0x80800000, 0xFF00FF00, 0, 0x40101010, 0xFFFFFFFF, 0}, true, false},
    // Masks after a 40-byte header, red in the low byte.
    {"Bits32MasksBgr",
     {40, 3, 32, kBitfields, {}, {0x0000FF, 0x00FF00, 0xFF0000}, {{0x0000FF, 0xFF0000, 0x563412}, {0xFF00FF00, 0, 0xFFFFFF}}},
     {0xFF0000, 0x0000FF, 0x123456, 0x00FF00, 0, 0xFFFFFF}, false, false},
    {"Bits32AlphaBitfields",
     {40, 3, 32, kAlphaBitfields, {}, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, {{0xFF112233, 0x00FFFFFF, 0x80FFFFFF}, {0xFF000000, 0xFF0000FF, 0}}},
     {0xFF112233, 0, 0x80808080, 0xFF000000, 0xFF0000FF, 0}, true, false},
    // An alpha mask over pixels whose alpha is 0 everywhere: opaque.
    {"Bits32V4MasksZeroAlphaIsOpaque",
     {108, 3, 32, kBitfields, {}, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, {{0x112233, 0x445566, 0x778899}, {0xAABBCC, 0xDDEEFF, 0}}},
     {0x112233, 0x445566, 0x778899, 0xAABBCC, 0xDDEEFF, 0}, false, false},
    {"CoreHeaderBits1", {12, 3, 1, 0, {0x0000FF, 0xFFFF00}, {}, {{1, 1, 0}, {0, 0, 1}}},
     {0xFFFF00, 0xFFFF00, 0x0000FF, 0x0000FF, 0x0000FF, 0xFFFF00}, false, true},
    {"CoreHeaderBits24", {12, 3, 24, 0, {}, {}, {{0x123456, 0xABCDEF, 0xFF0000}, {0x00FF00, 0x0000FF, 0x010203}}},
     {0x123456, 0xABCDEF, 0xFF0000, 0x00FF00, 0x0000FF, 0x010203}, false, true},
};

class DepthTest : public ::testing::TestWithParam<DepthCase> {};

// Checks one decode against its case. The ASSERT leaves this helper but not the test that called
// it, so a failure on the packed DIB does not keep the file form from being tried.
void ExpectImage(const DepthCase &c, const DibResult &r, const DibImage &img)
{
    ASSERT_TRUE(r.ok) << r.error;
    // Fixed numbers, as the layouts in kDepthCases are 3 x 2; a case of another size would need
    // them taken from its layout.
    EXPECT_EQ(3, img.width);
    EXPECT_EQ(2, img.height);
    // The depth reported is that of the source, not of the 32-bit pixels it was decoded to.
    EXPECT_EQ(c.layout.bits, img.bits);
    EXPECT_EQ(c.has_alpha, img.has_alpha);
    EXPECT_EQ(c.want, img.pixels);
}

}  // namespace

TEST_P(DepthTest, DecodesEveryRowOrderAsPackedDibAndFile)
{
    const DepthCase &c = GetParam();
    for (bool top_down : {false, true}) {
        if (top_down && c.bottom_up_only)
            continue;
        SCOPED_TRACE(top_down ? "top-down" : "bottom-up");
        size_t bits_at = 0;
        std::vector<uint8_t> dib = BuildDib(c.layout, top_down, &bits_at);
        DibImage img;
        // img is passed by reference and the decoder has run by the time the helper's body starts,
        // so the helper sees the decoded pixels whatever order the arguments are evaluated in.
        ExpectImage(c, wince::DecodePackedDib(dib.data(), dib.size(), &img), img);
        std::vector<uint8_t> file = AsBmpFile(dib, bits_at);
        DibImage from_file;
        ExpectImage(c, wince::DecodeBmpFile(file.data(), file.size(), &from_file), from_file);
    }
}

// The case's name becomes part of the test's name, so gtest needs it to be unique in its table and
// made of letters, digits and underscores. The same goes for the other tables here.
INSTANTIATE_TEST_SUITE_P(Dib, DepthTest, ::testing::ValuesIn(kDepthCases),
                         [](const ::testing::TestParamInfo<DepthCase> &i) { return std::string(i.param.name); });

namespace {

// 3 x 20 at 8 bits, bottom-up, as a file: 14 + 40 + 1024 bytes of headers
// and table, then 20 rows of 4 bytes.
constexpr size_t kBaseBits = 14 + 40 + 1024;
// The valid file that each case of kBadCases damages: 1078 bytes up to the bits and 80 of rows,
// 1158 in all. Row y starts with index y, so a pixel tells which row it came from, and the colour
// count of 0 stands for the full 256.
std::vector<uint8_t> BaseFile()
{
    DibLayout s{40, 3, 8, 0, Gray256(), {}, {}, 0};
    for (int y = 0; y < 20; ++y)
        s.raw.push_back({(uint32_t)y, 1, 2});
    size_t bits_at = 0;
    std::vector<uint8_t> dib = BuildDib(s, false, &bits_at);
    return AsBmpFile(dib, bits_at);
}

// One way to spoil the base file. damage edits the bytes in place and may shorten them; reason is
// a part of the error text, not the whole of it.
struct BadCase {
    const char *name;
    std::function<void(std::vector<uint8_t> *)> damage;
    const char *reason;
};

// The offsets are into the file, 14 more than in the DIB: 10 is the offset of the bits, 14 the
// header size, 18 the width, 22 the height, 26 the planes, 28 the depth, 30 the compression and 46
// the colour count. In the first case 4 * 12 + 2 bytes leave twelve whole rows and two of the
// three pixels of row 12, counted from 0 in stored order.
const BadCase kBadCases[] = {
    {"HeaderSaysMoreRows", [](std::vector<uint8_t> *f) { f->resize(kBaseBits + 4 * 12 + 2); },
     "the file ends inside row 12 of 20"},
    {"NoBitsAtAll", [](std::vector<uint8_t> *f) { f->resize(kBaseBits); }, "the file ends inside row 0 of 20"},
    {"OffsetPastTheEnd", [](std::vector<uint8_t> *f) { Set32(f, 10, (uint32_t)f->size() + 4); },
     "bfOffBits 1162 is past the end of the file (1158 bytes)"},
    {"OffsetInsideThePalette", [](std::vector<uint8_t> *f) { Set32(f, 10, 100); },
     "bfOffBits 100 points inside the headers and colour table, which end at 1078"},
    {"PalettePastTheEnd", [](std::vector<uint8_t> *f) { Set32(f, 46, 0x40000000); },
     "the colour table (1073741824 entries) runs past the end"},
    {"PaletteCutShort", [](std::vector<uint8_t> *f) { f->resize(600); }, "the colour table (256 entries) runs past"},
    {"ZeroWidth", [](std::vector<uint8_t> *f) { Set32(f, 18, 0); }, "width 0 is not positive"},
    {"NegativeWidth", [](std::vector<uint8_t> *f) { Set32(f, 18, (uint32_t)-3); }, "width -3 is not positive"},
    {"ZeroHeight", [](std::vector<uint8_t> *f) { Set32(f, 22, 0); }, "height is 0"},
    {"HeightIntMin", [](std::vector<uint8_t> *f) { Set32(f, 22, 0x80000000u); }, "height -2147483648"},
    {"TooWide", [](std::vector<uint8_t> *f) { Set32(f, 18, 16385); }, "16385 x 20 pixels is more than the limit"},
    {"TooTall", [](std::vector<uint8_t> *f) { Set32(f, 22, (uint32_t)-16385); }, "3 x 16385 pixels is more than"},
    {"TooManyPixels",
     [](std::vector<uint8_t> *f) {
         // Each side is below 16384, but the product is 100000000, above 67108864, so this reaches
         // the limit on the pixel count and not the one on the sides.
         Set32(f, 18, 10000);
         Set32(f, 22, 10000);
     },
     "10000 x 10000 pixels is more than the limit of 16384 a side and 67108864 in all"},
    // At the limit the header is believed only as far as the bytes go.
    {"AtTheLimitButShort",
     [](std::vector<uint8_t> *f) {
         // 16384 * 4096 is exactly 67108864, so the size passes and the refusal has to come from
         // the 80 bytes of bits, too few for one row of 16384.
         Set32(f, 18, 16384);
         Set32(f, 22, 4096);
     },
     "the file ends inside row 0 of 4096"},
    {"TwoPlanes", [](std::vector<uint8_t> *f) { (*f)[26] = 2; }, "planes is 2, not 1"},
    {"TwoBits", [](std::vector<uint8_t> *f) { (*f)[28] = 2; }, "unsupported bit depth 2"},
    {"ZeroBits", [](std::vector<uint8_t> *f) { (*f)[28] = 0; }, "unsupported bit depth 0"},
    {"UnknownCompression", [](std::vector<uint8_t> *f) { Set32(f, 30, 7); }, "unsupported compression 7 for 8 bits"},
    {"JpegCompression", [](std::vector<uint8_t> *f) { Set32(f, 30, 4); },
     "unsupported compression 4 (BI_JPEG) for 8 bits"},
    {"MasksOnEightBits", [](std::vector<uint8_t> *f) { Set32(f, 30, 3); },
     "unsupported compression 3 (BI_BITFIELDS) for 8 bits"},
    {"Rle4OnEightBits", [](std::vector<uint8_t> *f) { Set32(f, 30, 2); },
     "unsupported compression 2 (BI_RLE4) for 8 bits"},
    {"TopDownRle",
     [](std::vector<uint8_t> *f) {
         // Compression 1 is right for 8 bits, which leaves the negative height as the one thing to
         // refuse.
         Set32(f, 30, 1);
         Set32(f, 22, (uint32_t)-20);
     },
     "a top-down image cannot be run-length compressed"},
    {"UnknownHeaderSize", [](std::vector<uint8_t> *f) { Set32(f, 14, 64); }, "unsupported info header size 64"},
    {"HeaderPastTheEnd", [](std::vector<uint8_t> *f) { f->resize(40); }, "the info header (40 bytes) runs past the end"},
    {"NoSignature", [](std::vector<uint8_t> *f) { (*f)[1] = 'A'; }, "not a BMP file"},
    {"InsideTheFileHeader", [](std::vector<uint8_t> *f) { f->resize(13); }, "the file ends inside its 14-byte file header"},
    {"Empty", [](std::vector<uint8_t> *f) { f->clear(); }, "the file ends inside its 14-byte file header (0 bytes)"},
};

class BadFileTest : public ::testing::TestWithParam<BadCase> {};

}  // namespace

TEST_P(BadFileTest, IsRefusedWithItsReason)
{
    std::vector<uint8_t> f = BaseFile();
    GetParam().damage(&f);
    // An exact-size copy, so a read past the end shows under the sanitizers.
    std::vector<uint8_t> exact(f);
    DibImage img;
    // A marker the decoder must not touch: it shows that a failed decode does not write a
    // half-filled result.
    img.width = 99;
    DibResult r = wince::DecodeBmpFile(exact.data(), exact.size(), &img);
    EXPECT_FALSE(r.ok);
    // find looks for the reason anywhere in the message; on a failure the full message is printed.
    EXPECT_NE(std::string::npos, r.error.find(GetParam().reason)) << r.error;
    EXPECT_EQ(99, img.width) << "a refused file leaves the output alone";
    EXPECT_TRUE(img.pixels.empty());
}

INSTANTIATE_TEST_SUITE_P(Dib, BadFileTest, ::testing::ValuesIn(kBadCases),
                         [](const ::testing::TestParamInfo<BadCase> &i) { return std::string(i.param.name); });

// Shows that the undamaged file is accepted, so a refusal in BadFileTest comes from the damage and
// not from the file it started with.
TEST(DibTest, TheBaseFileOfTheBadCasesDecodes)
{
    std::vector<uint8_t> f = BaseFile();
    DibImage img;
    DibResult r = wince::DecodeBmpFile(f.data(), f.size(), &img);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(0x000000u, img.pixels[0]);          // the top row, stored last
    // Pixels are one array, top row first, so row y starts at y * width. Index 19 in the grey
    // table is 0x131313.
    EXPECT_EQ(0x131313u, img.pixels[19 * 3]);     // the bottom row, stored first
    EXPECT_EQ(0x020202u, img.pixels[19 * 3 + 2]);
}

TEST(DibTest, TheLastRowMayLackItsPadding)
{
    std::vector<uint8_t> f = BaseFile();
    f.resize(f.size() - 1);  // rows of 3 bytes padded to 4: the padding goes
    DibImage img;
    EXPECT_TRUE(wince::DecodeBmpFile(f.data(), f.size(), &img).ok);
    // The last stored row starts at 1154 and needs three bytes. 1157 bytes still hold them, 1156
    // do not. The message counts rows as stored, so row 19 is the top row of this bottom-up image.
    f.resize(f.size() - 1);  // now a pixel of the last row is missing
    DibResult r = wince::DecodeBmpFile(f.data(), f.size(), &img);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(std::string::npos, r.error.find("inside row 19 of 20")) << r.error;
}

TEST(DibTest, BitsStartWhereTheFileHeaderSays)
{
    // A gap between the colour table and the bits.
    DibLayout s{40, 3, 24, 0, {}, {}, {{0x010203, 0x040506, 0x070809}}};
    size_t bits_at = 0;
    std::vector<uint8_t> dib = BuildDib(s, false, &bits_at);
    // Six filler bytes between header and pixels, with the file's offset moved by the same six. A
    // reader that took the bits to follow the header directly would return 0xEEEEEE as the first
    // pixel.
    dib.insert(dib.begin() + (ptrdiff_t)bits_at, 6, 0xEE);
    std::vector<uint8_t> f = AsBmpFile(dib, bits_at + 6);
    DibImage img;
    DibResult r = wince::DecodeBmpFile(f.data(), f.size(), &img);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ((std::vector<uint32_t>{0x010203, 0x040506, 0x070809}), img.pixels);
}

// A 16-bit layout with masks that must be refused; the header size decides whether they lie inside
// the header or after it.
struct MaskCase {
    const char *name;
    int header;
    std::vector<uint32_t> masks;
    const char *reason;
};

// 0xF0F0 has a gap between two groups of set bits; 0x1F0000 and 0x10000 use bit 16 and up, which a
// 16-bit pixel does not have. In the last case one mask and one padded row leave 8 bytes after the
// header, where three masks need 12.
const MaskCase kMaskCases[] = {
    {"NotOneRun", 40, {0xF0F0, 0x0F00, 0x000F}, "the red mask 0x0000F0F0 is not one run of bits"},
    {"OutsideTheBits", 40, {0x1F0000, 0x07E0, 0x001F}, "the red mask 0x001F0000 lies outside 16-bit pixels"},
    {"AlphaOutsideTheBits", 56, {0xF800, 0x07E0, 0x001F, 0x10000}, "the alpha mask 0x00010000 lies outside"},
    {"MasksCutOff", 40, {0xF800}, "the colour masks run past the end of the data"},
};

class MaskTest : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MaskTest, BadMasksAreRefused)
{
    const MaskCase &c = GetParam();
    // One row of one pixel is enough, since the masks are what is refused.
    DibLayout s{c.header, 1, 16, kBitfields, {}, c.masks, {{0}}};
    std::vector<uint8_t> dib = BuildDib(s, false);
    DibImage img;
    DibResult r = wince::DecodePackedDib(dib.data(), dib.size(), &img);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(std::string::npos, r.error.find(c.reason)) << r.error;
}

INSTANTIATE_TEST_SUITE_P(Dib, MaskTest, ::testing::ValuesIn(kMaskCases),
                         [](const ::testing::TestParamInfo<MaskCase> &i) { return std::string(i.param.name); });

namespace {

// A run-length DIB: header and 4-colour table, then the stream as given.
std::vector<uint8_t> RleDib(int bits, int width, int height, const std::vector<uint8_t> &stream)
{
    // Without raw rows BuildDib writes a height of 0 and stops after the colour table, at byte 56,
    // which is where the stream has to begin. A depth other than 8 gets the 4-bit compression, 2.
    DibLayout s{40, width, bits, bits == 8 ? 1u : 2u, {0x101010, 0x0000FF, 0x00FF00, 0xFF0000}, {}, {}};
    std::vector<uint8_t> dib = BuildDib(s, false);
    // Puts in the real height and the stream's length at their offsets in the info header. This
    // has to follow BuildDib, which takes the height from the empty raw.
    Set32(&dib, 8, (uint32_t)height);
    Set32(&dib, 20, (uint32_t)stream.size());
    dib.insert(dib.end(), stream.begin(), stream.end());
    return dib;
}

// The table of RleDib by index. C0 is not black, so a pixel the stream skips shows up as colour 0
// and cannot be mistaken for zeroed memory.
constexpr uint32_t C0 = 0x101010, C1 = 0x0000FF, C2 = 0x00FF00, C3 = 0xFF0000;

}  // namespace

TEST(DibTest, Rle8RunsAbsoluteRunsDeltaAndEndOfBitmap)
{
    std::vector<uint8_t> stream = {
        6, 1, 0, 0,              // bottom row: six of colour 1, cut at the row's end; end of line
        0, 3, 2, 3, 1, 0, 0, 0,  // absolute 2 3 1, padded to 16 bits; end of line
        1, 2, 0, 2, 2, 0, 1, 3,  // one of colour 2, skip two, one of colour 3
        0, 1,                    // end of bitmap
    };
    std::vector<uint8_t> dib = RleDib(8, 4, 3, stream);
    DibImage img;
    DibResult r = wince::DecodePackedDib(dib.data(), dib.size(), &img);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(8, img.bits);
    // Top row first, so the stream's third line comes first here: C2, two pixels skipped by the
    // delta, C3. The middle row got three pixels and its fourth stays C0; the bottom row keeps
    // four of its six.
    EXPECT_EQ((std::vector<uint32_t>{C2, C0, C0, C3, C2, C3, C1, C0, C1, C1, C1, C1}), img.pixels);
}

// In a run the two nibbles take turns: 4, 0x12 gives 1, 2, 1, 2 in the bottom row. The absolute
// run of three reads the nibbles 3, 1, 2 and ignores the fourth; its two bytes already end on a
// 16-bit boundary, so no padding follows. The top row's last pixel is never written and stays
// colour 0.
TEST(DibTest, Rle4AlternatesTheNibbles)
{
    std::vector<uint8_t> stream = {4, 0x12, 0, 0, 0, 3, 0x31, 0x20, 0, 1};
    std::vector<uint8_t> dib = RleDib(4, 4, 2, stream);
    DibImage img;
    DibResult r = wince::DecodePackedDib(dib.data(), dib.size(), &img);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ((std::vector<uint32_t>{C3, C1, C2, C0, C1, C2, C1, C2}), img.pixels);
}

struct RleBadCase {
    const char *name;
    int bits;
    std::vector<uint8_t> stream;
    const char *reason;
};

// Streams for a 4 x 2 image, with rows counted from the bottom. The first ends its line and so
// stands in row 1 with nothing left to read; the second promises five indexes and has two; the
// third has one of a delta's two bytes.
const RleBadCase kRleBadCases[] = {
    {"EndsBeforeTheLastRow", 8, {2, 1, 0, 0}, "the compressed data ends in row 1 of 2"},
    {"EndsInsideAnAbsoluteRun", 8, {0, 5, 1, 2}, "ends inside an absolute run in row 0"},
    {"EndsInsideADelta", 4, {0, 2, 1}, "ends inside a delta in row 0"},
    {"Empty", 4, {}, "the compressed data ends in row 0 of 2"},
};

class RleBadTest : public ::testing::TestWithParam<RleBadCase> {};

TEST_P(RleBadTest, IsRefused)
{
    const RleBadCase &c = GetParam();
    std::vector<uint8_t> dib = RleDib(c.bits, 4, 2, c.stream);
    DibImage img;
    DibResult r = wince::DecodePackedDib(dib.data(), dib.size(), &img);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(std::string::npos, r.error.find(c.reason)) << r.error;
}

INSTANTIATE_TEST_SUITE_P(Dib, RleBadTest, ::testing::ValuesIn(kRleBadCases),
                         [](const ::testing::TestParamInfo<RleBadCase> &i) { return std::string(i.param.name); });

// The second end of line moves past the last row, so the image is complete without 0, 1. Compare
// EndsBeforeTheLastRow, where the data stops one row earlier and is refused.
TEST(DibTest, RleEndsAfterTheLastRowWithoutEndOfBitmap)
{
    std::vector<uint8_t> dib = RleDib(8, 2, 2, {2, 1, 0, 0, 2, 2, 0, 0});
    DibImage img;
    DibResult r = wince::DecodePackedDib(dib.data(), dib.size(), &img);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ((std::vector<uint32_t>{C2, C2, C1, C1}), img.pixels);
}

// Icons -------------------------------------------------------------------

namespace {

// An icon image: the colour DIB with its height doubled, then the mask rows
// (top row first, 1 = transparent).
std::vector<uint8_t> IconImage(const DibLayout &colour, const std::vector<std::vector<uint32_t>> &mask)
{
    std::vector<uint8_t> img = BuildDib(colour, false);
    // The header of an icon image counts colour and mask rows together, so two colour rows give a
    // height of 4.
    Set32(&img, 8, (uint32_t)(2 * colour.raw.size()));
    // Goes from the last row down to row 0, as the mask is stored bottom-up like the colours. The
    // test and the decrement are one step, because an unsigned r could not go below 0.
    for (size_t r = mask.size(); r-- > 0;)
        PackRow(mask[r], 1, &img);
    return img;
}

// Builds an .ico file from pairs of side length and image: a 6-byte header, one 16-byte entry per
// image, then the images. The side goes into one byte for the width and one for the height, so the
// images have to be square.
std::vector<uint8_t> IcoFile(const std::vector<std::pair<int, std::vector<uint8_t>>> &images)
{
    std::vector<uint8_t> f;
    Put16(&f, 0);
    Put16(&f, 1);
    Put16(&f, (uint32_t)images.size());
    // The first image follows the whole directory: at 22 with one image, at 38 with two.
    uint32_t offset = (uint32_t)(6 + 16 * images.size());
    for (const auto &i : images) {
        f.push_back((uint8_t)i.first);
        f.push_back((uint8_t)i.first);
        f.push_back(0);
        f.push_back(0);
        Put16(&f, 1);
        Put16(&f, 0);  // no depth: the image's own is read
        Put32(&f, (uint32_t)i.second.size());
        Put32(&f, offset);
        offset += (uint32_t)i.second.size();
    }
    // The same order as in the loop above; another order would make the offsets in the entries
    // wrong.
    for (const auto &i : images)
        f.insert(f.end(), i.second.begin(), i.second.end());
    return f;
}

// The small colour image the icon tests share: three colours, with index 0 at the bottom right. As
// an icon image with a two-row mask it takes 40 + 12 + 8 + 8 = 68 bytes.
const DibLayout kTwoByTwo4{40, 2, 4, 0, {0x000000, 0xFFFFFF, 0x336699}, {}, {{1, 2}, {2, 0}}};

}  // namespace

TEST(IconTest, TheAndMaskMakesPixelsTransparent)
{
    std::vector<uint8_t> img = IconImage(kTwoByTwo4, {{0, 1}, {0, 0}});
    DibImage out;
    DibResult r = wince::DecodeIconImage(img.data(), img.size(), &out);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(2, out.width);
    EXPECT_EQ(2, out.height);
    EXPECT_EQ(4, out.bits);
    EXPECT_TRUE(out.has_alpha);
    // The mask's one set bit, at the top right, makes that pixel 0. The bottom right is opaque
    // black, 0xFF000000, so it stays distinct from a transparent one.
    EXPECT_EQ((std::vector<uint32_t>{0xFFFFFFFF, 0, 0xFF336699, 0xFF000000}), out.pixels);
}

TEST(IconTest, ThirtyTwoBitsUseAlphaUnlessItIsZeroEverywhere)
{
    DibLayout alpha{40, 2, 32, 0, {}, {}, {{0xFF112233, 0x80FF0000}, {0x00FFFFFF, 0xFF000000}}};
    std::vector<uint8_t> img = IconImage(alpha, {{1, 1}, {1, 1}});  // the mask is not used
    DibImage out;
    DibResult r = wince::DecodeIconImage(img.data(), img.size(), &out);
    ASSERT_TRUE(r.ok) << r.error;
    // The mask is set everywhere and would have blanked the image; the pixels' own alpha is used
    // instead, and the colours are premultiplied: 0xFF at alpha 0x80 becomes 0x80.
    EXPECT_EQ((std::vector<uint32_t>{0xFF112233, 0x80800000, 0, 0xFF000000}), out.pixels);

    // With alpha 0 in every pixel the mask decides again: its set bits give 0, the others become
    // opaque.
    DibLayout none{40, 2, 32, 0, {}, {}, {{0x112233, 0xFF0000}, {0xFFFFFF, 0}}};
    img = IconImage(none, {{0, 1}, {1, 0}});
    r = wince::DecodeIconImage(img.data(), img.size(), &out);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ((std::vector<uint32_t>{0xFF112233, 0, 0, 0xFF000000}), out.pixels);
}

struct IconBadCase {
    const char *name;
    std::function<void(std::vector<uint8_t> *)> damage;
    const char *reason;
};

// Offsets into the image itself: 8 is the height and 16 the compression. Of the 68 bytes, 63 leave
// the first mask row one padding byte short. 57 leave the second colour row its pixel byte but not
// its padding, which is refused here, as the mask follows it, though the last row of a BMP may
// lack it.
const IconBadCase kIconBadCases[] = {
    {"MaskCutShort", [](std::vector<uint8_t> *b) { b->resize(b->size() - 5); }, "the file ends inside AND mask row 0 of 2"},
    {"ColourRowsCutShort", [](std::vector<uint8_t> *b) { b->resize(40 + 12 + 5); },
     "the file ends inside colour row 1 of 2"},
    {"OddHeight", [](std::vector<uint8_t> *b) { Set32(b, 8, 3); }, "icon image height 3 is not twice"},
    {"TopDown", [](std::vector<uint8_t> *b) { Set32(b, 8, (uint32_t)-4); }, "an icon image cannot be top-down"},
    {"Png",
     [](std::vector<uint8_t> *b) {
         static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
         // Overwrites the header size and the width, so the reason expected here means that the
         // signature is recognised before the header size is judged.
         memcpy(b->data(), sig, 8);
     },
     "PNG-compressed icon images are not supported"},
    {"Rle", [](std::vector<uint8_t> *b) { Set32(b, 16, 2); }, "a run-length compressed icon image is not supported"},
};

class IconBadTest : public ::testing::TestWithParam<IconBadCase> {};

TEST_P(IconBadTest, IsRefused)
{
    std::vector<uint8_t> img = IconImage(kTwoByTwo4, {{0, 1}, {0, 0}});
    GetParam().damage(&img);
    // Shrinking a vector keeps its old storage, so reads past the new end could go unnoticed in
    // img itself.
    std::vector<uint8_t> exact(img);
    DibImage out;
    DibResult r = wince::DecodeIconImage(exact.data(), exact.size(), &out);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(std::string::npos, r.error.find(GetParam().reason)) << r.error;
}

INSTANTIATE_TEST_SUITE_P(Icon, IconBadTest, ::testing::ValuesIn(kIconBadCases),
                         [](const ::testing::TestParamInfo<IconBadCase> &i) { return std::string(i.param.name); });

namespace {

// The size asked for and the index in kEntries that should be chosen.
struct ChooseCase {
    const char *name;
    int cx, cy;
    int want;
};

// 16 at 4 bits, 32 at 4 bits, 32 at 32 bits, 48 at 8 bits, 20 x 40 at 8.
const std::vector<IconEntry> kEntries = {
    {16, 16, 16, 4, 0, 1, 0}, {32, 32, 16, 4, 0, 2, 0}, {32, 32, 0, 32, 0, 3, 0},
    {48, 48, 0, 8, 0, 4, 0},  {20, 40, 0, 8, 0, 5, 0},
};

// Two entries are 32 x 32, and the 32-bit one at index 2 wins over the 4-bit one. 24 takes 32
// rather than 16 or 48. For 18 x 36 the 32 x 32 entries are too low, and 20 x 40 is closer than 48
// x 48. For 0 x 0 the first entry's 16 x 16 is used.
const ChooseCase kChooseCases[] = {
    {"ExactSizeDeepestColour", 32, 32, 2},
    {"ExactSmallest", 16, 16, 0},
    {"ClosestLarger", 24, 24, 2},
    {"ClosestLargerInBothSides", 18, 36, 4},
    {"LargestWhenNoneIsLarger", 64, 64, 3},
    {"ZeroTakesTheFirstEntrysSize", 0, 0, 0},
};

class ChooseTest : public ::testing::TestWithParam<ChooseCase> {};

}  // namespace

TEST_P(ChooseTest, PicksTheEntry)
{
    EXPECT_EQ(GetParam().want, wince::ChooseIconEntry(kEntries, GetParam().cx, GetParam().cy));
}

INSTANTIATE_TEST_SUITE_P(Icon, ChooseTest, ::testing::ValuesIn(kChooseCases),
                         [](const ::testing::TestParamInfo<ChooseCase> &i) { return std::string(i.param.name); });

// Callers that use the result as an index need a directory with at least one entry.
TEST(IconTest, ChoosingFromNothingIsMinusOne) { EXPECT_EQ(-1, wince::ChooseIconEntry({}, 32, 32)); }

TEST(IconTest, AnIcoFileOfTwoSizesDecodesTheOneAsked)
{
    DibLayout big = kTwoByTwo4;
    big.width = 4;
    // Rows that differ, so that a wrong row order shows in the pixels checked below. Palette and
    // depth are those of the small image.
    big.raw = {{1, 1, 1, 1}, {2, 2, 2, 2}, {0, 0, 0, 0}, {1, 2, 1, 2}};
    std::vector<uint8_t> small_img = IconImage(kTwoByTwo4, {{0, 1}, {0, 0}});
    std::vector<uint8_t> big_img = IconImage(big, {{1, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}});
    std::vector<uint8_t> ico = IcoFile({{2, small_img}, {4, big_img}});

    std::vector<IconEntry> entries;
    DibResult r = wince::ParseIcoFile(ico.data(), ico.size(), &entries);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ(4, entries[1].bits) << "an entry without a depth takes the image's";
    // The second image lies after the 6-byte header, two entries of 16 bytes and the first image:
    // 6 + 32 + 68 = 106.
    EXPECT_EQ(6u + 32 + small_img.size(), entries[1].offset);

    DibImage out;
    // Neither image is 3 x 3, so the next larger one, 4 x 4, is expected.
    r = wince::DecodeIcoFile(ico.data(), ico.size(), 3, 3, &out);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(4, out.width);
    EXPECT_EQ(0u, out.pixels[0]);
    EXPECT_EQ(0xFFFFFFFFu, out.pixels[1]);
    // Index 13 is row 3, column 1, which holds colour 2. Pixels 0 and 15 are the two corners that
    // the mask makes transparent.
    EXPECT_EQ(0xFF336699u, out.pixels[13]);
    EXPECT_EQ(0u, out.pixels[15]);
    r = wince::DecodeIcoFile(ico.data(), ico.size(), 2, 2, &out);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(2, out.width);
}

namespace {

struct DirBadCase {
    const char *name;
    // Picks both the input and the parser: true is an .ico file, false an icon group as stored in
    // a module's resources.
    bool file;
    std::function<void(std::vector<uint8_t> *)> damage;
    const char *reason;
};

// 0 is the reserved word, 2 the type and 4 the count; in the file's first entry 6 + 8 is the
// image's size and 6 + 12 its offset. The undamaged file has 90 bytes, its image of 68 at 22.
// 0xFFFFFFF0 + 68 wraps to 52 in 32 bits, which would look like a valid end. Offset 2 stays within
// the file, since 2 + 68 is 70, but overlaps the directory.
const DirBadCase kDirBadCases[] = {
    {"ShortHeader", true, [](std::vector<uint8_t> *d) { d->resize(5); }, "the icon directory ends after 5 bytes"},
    {"Reserved", true, [](std::vector<uint8_t> *d) { (*d)[0] = 1; }, "not an icon directory (reserved word 1)"},
    {"Cursor", true, [](std::vector<uint8_t> *d) { (*d)[2] = 2; }, "a cursor directory, not an icon"},
    {"OtherType", false, [](std::vector<uint8_t> *d) { (*d)[2] = 9; }, "not an icon directory (type 9)"},
    {"NoImages", false, [](std::vector<uint8_t> *d) { (*d)[4] = 0; }, "the icon directory lists no images"},
    {"EntriesPastTheEnd", false, [](std::vector<uint8_t> *d) { (*d)[4] = 200; },
     "the icon directory's 200 entries run past the end"},
    {"ImagePastTheEnd", true, [](std::vector<uint8_t> *d) { Set32(d, 6 + 8, 1000); },
     "entry 0's image (1000 bytes at offset 22)"},
    {"ImageOffsetPastTheEnd", true, [](std::vector<uint8_t> *d) { Set32(d, 6 + 12, 0xFFFFFFF0u); },
     "lies outside the file's"},
    {"ImageOverTheDirectory", true, [](std::vector<uint8_t> *d) { Set32(d, 6 + 12, 2); }, "at offset 2"},
};

class DirBadTest : public ::testing::TestWithParam<DirBadCase> {};

}  // namespace

TEST_P(DirBadTest, IsRefused)
{
    const DirBadCase &c = GetParam();
    std::vector<uint8_t> d;
    if (c.file) {
        d = IcoFile({{2, IconImage(kTwoByTwo4, {{0, 0}, {0, 0}})}});
    } else {
        // A group with one entry. Its entries have 14 bytes, not 16, because they end in a 16-bit
        // resource id, here 7, where a file has a 32-bit offset. The 100 is the image's size,
        // which has no image behind it here.
        d = {0, 0, 1, 0, 1, 0, 2, 2, 0, 0, 1, 0, 4, 0, 100, 0, 0, 0, 7, 0};
    }
    c.damage(&d);
    std::vector<uint8_t> exact(d);
    std::vector<IconEntry> entries;
    DibResult r = c.file ? wince::ParseIcoFile(exact.data(), exact.size(), &entries)
                         : wince::ParseIconGroup(exact.data(), exact.size(), &entries);
    EXPECT_FALSE(r.ok);
    // A refused directory must not leave a part of its entries in the output.
    EXPECT_TRUE(entries.empty());
    EXPECT_NE(std::string::npos, r.error.find(c.reason)) << r.error;
}

INSTANTIATE_TEST_SUITE_P(Icon, DirBadTest, ::testing::ValuesIn(kDirBadCases),
                         [](const ::testing::TestParamInfo<DirBadCase> &i) { return std::string(i.param.name); });

// The module built from dibfixture.rc -------------------------------------

namespace {

// The formulas of make_dib_fixtures.py.
uint32_t Palette16(int i) { return (uint32_t)(i * 17) << 16 | (uint32_t)(255 - i * 17) << 8 | (uint32_t)(i * 5); }
// Columns 12 to 15 are transparent, the rest is opaque. (3, 5) takes entry 8 of the palette,
// 0x887728, and gives 0xFF887728.
uint32_t SmallIconPixel(int x, int y) { return x >= 12 ? 0 : 0xFF000000u | Palette16((x + y) % 16); }
uint32_t BigIconPixel(int x, int y)
{
    // The left half is opaque, the right half has alpha 128. mul premultiplies a channel with
    // rounding: at (31, 31) 248 becomes (248 * 128 + 127) / 255 = 124 and 0x40 becomes 32, so the
    // pixel is 0x807C7C20.
    const uint32_t a = x < 16 ? 255 : 128;
    auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
    return a << 24 | mul((uint32_t)x * 8) << 16 | mul((uint32_t)y * 8) << 8 | mul(0x40);
}

// Binary mode keeps the bytes as they are in the file. A file that cannot be opened gives an empty
// vector, so the decode that follows fails its test.
std::vector<uint8_t> FixtureFile(const std::string &name)
{
    std::ifstream in(std::string(DIB_FIXTURE_DIR) + "/" + name, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class DibModuleTest : public testing_support::FreshImageTest {
protected:
    void SetUp() override
    {
        FreshImageTest::SetUp();
        module_ = LoadLibraryW(u"dibfixture.dll");
        ASSERT_NE(nullptr, module_);
    }
    void TearDown() override
    {
        // A failed load leaves module_ null and TearDown still runs, so it has to be checked. The
        // module goes before the base class tears down what SetUp set up first.
        if (module_)
            FreeLibrary(module_);
        FreshImageTest::TearDown();
    }
    // Returns a copy of the resource's bytes, which stays valid after the module is freed, or an
    // empty vector when there is no such resource.
    std::vector<uint8_t> Resource(LPCWSTR type, WORD id)
    {
        HRSRC r = FindResourceW(module_, MAKEINTRESOURCEW(id), type);
        if (!r)
            return {};
        const uint8_t *p = (const uint8_t *)LockResource(LoadResource(module_, r));
        return std::vector<uint8_t>(p, p + SizeofResource(module_, r));
    }
    HMODULE module_ = nullptr;
};

}  // namespace

TEST_F(DibModuleTest, TheBitmapResourceIsThePackedDibOfTheFile)
{
    std::vector<uint8_t> res = Resource(RT_BITMAP, 1);
    ASSERT_FALSE(res.empty());
    DibImage img;
    // A bitmap resource has no 14-byte file header, so it goes through the packed form; the .bmp
    // file further down holds the same image with that header.
    DibResult r = wince::DecodePackedDib(res.data(), res.size(), &img);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(5, img.width);
    ASSERT_EQ(3, img.height);
    EXPECT_EQ(4, img.bits);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(Palette16((x + 2 * y) % 16), img.pixels[(size_t)y * 5 + x]) << x << "," << y;

    std::vector<uint8_t> file = FixtureFile("dibfixture4.bmp");
    DibImage from_file;
    r = wince::DecodeBmpFile(file.data(), file.size(), &from_file);
    ASSERT_TRUE(r.ok) << r.error;
    // Both ways must give the same pixels, which ties the resource to the file as well as to the
    // formula.
    EXPECT_EQ(img.pixels, from_file.pixels);
}

TEST_F(DibModuleTest, TheIconGroupPicksEachSizeAndItsImageDecodes)
{
    std::vector<uint8_t> group = Resource(RT_GROUP_ICON, 2);
    std::vector<IconEntry> entries;
    DibResult r = wince::ParseIconGroup(group.data(), group.size(), &entries);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(2u, entries.size());

    // The size asked for, the size and depth expected, and the formula for the pixels. 20 is in
    // neither entry, so the next larger, 32, is expected.
    struct {
        int ask, size, bits;
        uint32_t (*pixel)(int, int);
    } const cases[] = {{16, 16, 4, SmallIconPixel}, {32, 32, 32, BigIconPixel}, {20, 32, 32, BigIconPixel}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ask);
        // The cast would turn a -1 into a huge index; the check for two entries above rules out
        // the empty directory that gives it.
        const IconEntry &e = entries[(size_t)wince::ChooseIconEntry(entries, c.ask, c.ask)];
        EXPECT_EQ(c.size, e.width);
        EXPECT_EQ(c.bits, e.bits);
        // The group holds descriptions only; the image is a resource of its own, found by the
        // entry's id, and its length must match what the entry says.
        std::vector<uint8_t> image = Resource(RT_ICON, e.id);
        ASSERT_EQ(e.bytes, image.size());
        DibImage img;
        r = wince::DecodeIconImage(image.data(), image.size(), &img);
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(c.size, img.width);
        ASSERT_EQ(c.size, img.height);
        // ASSERT, not EXPECT, so that a wrong image stops at its first differing pixel rather than
        // reporting up to 1024 of them.
        for (int y = 0; y < c.size; ++y)
            for (int x = 0; x < c.size; ++x)
                ASSERT_EQ(c.pixel(x, y), img.pixels[(size_t)y * c.size + x]) << x << "," << y;
    }
}

TEST(DibFixtureFiles, TheIcoFileAndTheTopDownBitmapDecode)
{
    std::vector<uint8_t> ico = FixtureFile("dibfixture.ico");
    DibImage img;
    // No image is as large as 48, so the largest, 32, is expected; back() is then its bottom right
    // pixel.
    DibResult r = wince::DecodeIcoFile(ico.data(), ico.size(), 48, 48, &img);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(32, img.width);
    EXPECT_EQ(BigIconPixel(31, 31), img.pixels.back());
    r = wince::DecodeIcoFile(ico.data(), ico.size(), 16, 16, &img);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(SmallIconPixel(3, 5), img.pixels[5 * 16 + 3]);

    std::vector<uint8_t> bmp = FixtureFile("dibfixture24.bmp");
    r = wince::DecodeBmpFile(bmp.data(), bmp.size(), &img);
    ASSERT_TRUE(r.ok) << r.error;
    // Red grows by 0x50 a column, green by 0x64 a row, and blue stays 0x33. Reading the rows in
    // the wrong order would put the three with green 0x64 first.
    EXPECT_EQ((std::vector<uint32_t>{0x000033, 0x500033, 0xA00033, 0x006433, 0x506433, 0xA06433}), img.pixels);
}
