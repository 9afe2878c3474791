// Bitmaps and icons loaded from a module (dibfixture.dll) and from files of
// the device, blitted or drawn 1:1 into a memory DC and compared with what
// the DIB reader decodes from the same bytes.

#include <gtest/gtest.h>
#include <windows.h>

#include <aygshell.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "coredll/gdi/dib.h"
#include "coredll/platform.h"
#include "gdi_fixture.h"
#include "testing/testsupport.h"

namespace {

// Loads bitmaps and icons by the Win32 and aygshell calls, draws them into a DibDc and compares
// the pixels with an independent expectation. For bitmaps that is wince::DecodeBmpFile run on the
// same bytes; for icons it is the fixture's colour formula or the colour the background was
// cleared to. The bytes come from the fixture directory or are built by BmpFile, and Put must
// place them in the image's Windows directory before a load by path can find them. ExpectBlitted
// then does the comparison, and the caller still owns the bitmap afterwards.
std::vector<uint8_t> FixtureBytes(const std::string &name)
{
    std::ifstream in(std::string(DIB_FIXTURE_DIR) + "/" + name, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Appends the low `bytes` bytes of v, least significant first, as BMP headers need: 40 in 4 bytes
// gives 28 00 00 00 in hex. More than 4 bytes would shift a 32-bit value by its full width, which
// is undefined.
void Le(std::vector<uint8_t> *b, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b->push_back((uint8_t)(v >> (8 * i)));
}

// A BMP file of w x h at `bits`, each pixel a value of its own (a palette
// index, a 5-5-5 word or a colour), bottom-up unless top_down.
std::vector<uint8_t> BmpFile(int bits, int w, int h, bool top_down)
{
    // Palette entries: 2, 16 or 256 up to 8 bits, and 0 above that, so the deeper files carry no
    // palette.
    const int colours = bits <= 8 ? 1 << bits : 0;
    // BMP rows are padded to a multiple of 4 bytes. Seven pixels at 24 bits are 168 bits, (168 +
    // 31) / 32 = 6 words, so 24 bytes hold 21 bytes of pixels.
    const uint32_t stride = ((uint32_t)(w * bits + 31) / 32) * 4;
    std::vector<uint8_t> rows;
    for (int r = 0; r < h; ++r) {
        // The pixel value depends on the image row y and not on the stored row r, so both row
        // orders describe the same picture.
        const int y = top_down ? r : h - 1 - r;
        std::vector<uint8_t> row(stride, 0);
        for (int x = 0; x < w; ++x) {
            const uint32_t v = (uint32_t)(x * 7 + y * 13 + 1);
            switch (bits) {
            case 1:
            case 4:
            case 8: {
                const uint32_t i = v % (uint32_t)colours;
                const int bit = x * bits;
                // The leftmost pixel takes the highest bits. At 4 bits, x = 0 shifts by 4 and x =
                // 1 by 0, so both share byte 0. The OR relies on the row having started as zeros.
                row[(size_t)bit / 8] |= (uint8_t)(i << (8 - bits - bit % 8));
                break;
            }
            case 16: {
                // Red is in bits 10 to 14, green in 5 to 9, blue in 0 to 4. For v = 28 the parts
                // are 20, 12 and 28, which makes 0x519C.
                const uint32_t p = ((v * 3) & 31) << 10 | ((v * 5) & 31) << 5 | (v & 31);
                row[(size_t)x * 2] = (uint8_t)p, row[(size_t)x * 2 + 1] = (uint8_t)(p >> 8);
                break;
            }
            default:
                // Every byte of the pixel gets its own multiplier (33, 44, 55, then 66), so
                // swapped channels show up. At 32 bits the fourth byte is filled as well, though
                // ExpectBlitted compares just the colour bytes.
                for (int k = 0; k < bits / 8; ++k)
                    row[(size_t)x * (bits / 8) + k] = (uint8_t)(v * (k + 3) * 11);
                break;
            }
        }
        rows.insert(rows.end(), row.begin(), row.end());
    }
    std::vector<uint8_t> f{'B', 'M'};
    // Offset of the pixels: file header, info header, then 4 bytes for each palette entry. At 8
    // bits it is 54 + 1024 = 1078.
    const uint32_t head = 14 + 40 + (uint32_t)colours * 4;
    Le(&f, head + (uint32_t)rows.size(), 4);
    Le(&f, 0, 4);
    Le(&f, head, 4);
    Le(&f, 40, 4);
    Le(&f, (uint32_t)w, 4);
    // A negative height is how the format marks rows stored from the top down.
    Le(&f, (uint32_t)(top_down ? -h : h), 4);
    Le(&f, 1, 2);
    Le(&f, (uint32_t)bits, 2);
    Le(&f, 0, 4);
    Le(&f, (uint32_t)rows.size(), 4);
    Le(&f, 2835, 4);
    Le(&f, 2835, 4);
    Le(&f, (uint32_t)colours, 4);
    Le(&f, 0, 4);
    // An entry is stored blue, green, red, zero. Entry 3 is blue 111, green 222, red 15. As 37 is
    // odd, the blue values of 256 entries all differ, so a wrong index gives a wrong colour.
    for (int i = 0; i < colours; ++i)
        Le(&f, (uint32_t)(i * 37 % 256) | (uint32_t)(255 - i * 11 % 256) << 8 | (uint32_t)(i * 5 % 256) << 16, 4);
    f.insert(f.end(), rows.begin(), rows.end());
    return f;
}

class ImagesTest : public testing_support::FreshImageTest {
protected:
    void SetUp() override
    {
        FreshImageTest::SetUp();
        windows_ = image_dir() + "/root/Windows";
        std::filesystem::create_directories(windows_);
    }
    // Writes a file into the image's \Windows.
    void Put(const std::string &name, const std::vector<uint8_t> &bytes)
    {
        // Binary mode keeps the bytes unchanged. The stream closes when the method returns, so the
        // file is complete before a test loads it.
        std::ofstream out(windows_ + "/" + name, std::ios::binary);
        out.write((const char *)bytes.data(), (std::streamsize)bytes.size());
    }
    // Blits a bitmap 1:1 and checks every pixel against the image.
    void ExpectBlitted(HBITMAP bm, const wince::DibImage &img)
    {
        // GetObjectW returns the number of bytes it filled in. A failed ASSERT leaves only this
        // helper; the calling test goes on.
        BITMAP info = {};
        ASSERT_EQ((int)sizeof info, GetObjectW(bm, sizeof info, &info));
        ASSERT_EQ(img.width, info.bmWidth);
        ASSERT_EQ(img.height, info.bmHeight);
        EXPECT_EQ(img.bits, info.bmBitsPixel);
        DibDc d(img.width, img.height);
        HDC mem = CreateCompatibleDC(d.dc());
        // The previous bitmap is selected back before the DC goes, because a bitmap still selected
        // into a DC cannot be deleted by the caller.
        HGDIOBJ old = SelectObject(mem, bm);
        ASSERT_TRUE(BitBlt(d.dc(), 0, 0, img.width, img.height, mem, 0, 0, SRCCOPY));
        SelectObject(mem, old);
        DeleteDC(mem);
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) {
                // The decoder's pixels hold red in bits 16 to 23, with the top row first, while a
                // COLORREF holds red in its low byte. RGB() does the swap and drops what lies
                // above bit 23.
                const uint32_t p = img.pixels[(size_t)y * img.width + x];
                ASSERT_EQ(RGB(p >> 16, (p >> 8) & 0xFF, p & 0xFF), d.At(x, y)) << x << "," << y;
            }
    }
    std::string windows_;
};

TEST_F(ImagesTest, ABitmapResourceBlitsAsItsPixels)
{
    HMODULE m = LoadLibraryW(u"dibfixture.dll");
    ASSERT_NE(nullptr, m);
    std::vector<uint8_t> file = FixtureBytes("dibfixture4.bmp");
    wince::DibImage img;
    ASSERT_TRUE(wince::DecodeBmpFile(file.data(), file.size(), &img).ok);
    // Both loads run before the loop body starts, so two bitmaps of the one resource exist
    // together and the second must survive deletion of the first.
    for (HBITMAP bm : {LoadBitmapW(m, MAKEINTRESOURCEW(1)),
                       (HBITMAP)LoadImageW(m, MAKEINTRESOURCEW(1), IMAGE_BITMAP, 0, 0, 0)}) {
        ASSERT_NE(nullptr, bm);
        ExpectBlitted(bm, img);
        DeleteObject(bm);
    }
    SetLastError(0);
    EXPECT_EQ(nullptr, LoadBitmapW(m, MAKEINTRESOURCEW(99)));
    EXPECT_NE(0u, GetLastError());
    FreeLibrary(m);
}

TEST_F(ImagesTest, AFileOfEachDepthBlitsAsItsPixels)
{
    // With 7 x 5 pixels, none of the depths fills its last 4-byte group except 32 bits, so the row
    // padding is tested along with both row orders.
    struct Case {
        int bits;
        bool top_down;
    } const cases[] = {{1, false}, {4, false}, {8, true}, {16, false}, {24, true}, {32, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bits);
        std::vector<uint8_t> bytes = BmpFile(c.bits, 7, 5, c.top_down);
        // The file is stored in upper case and opened below in lower case, so the lookup has to
        // ignore case.
        const std::string name = "DEPTH" + std::to_string(c.bits) + ".BMP";
        Put(name, bytes);
        wince::DibImage img;
        ASSERT_TRUE(wince::DecodeBmpFile(bytes.data(), bytes.size(), &img).ok);
        const std::string digits = std::to_string(c.bits);
        const std::u16string path = u"\\Windows\\depth" + std::u16string(digits.begin(), digits.end()) + u".bmp";
        HBITMAP bm = (HBITMAP)LoadImageW(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
        ASSERT_NE(nullptr, bm) << GetLastError();
        ExpectBlitted(bm, img);
        DeleteObject(bm);
        bm = SHLoadDIBitmap(path.c_str());
        ASSERT_NE(nullptr, bm);
        ExpectBlitted(bm, img);
        DeleteObject(bm);
    }
    // The decoder's own top-down fixture, by a bare name.
    std::vector<uint8_t> fixture = FixtureBytes("dibfixture24.bmp");
    // The file goes into \Windows but is loaded without a directory, so a bare name must be looked
    // up there.
    Put("dibfixture24.bmp", fixture);
    wince::DibImage img;
    ASSERT_TRUE(wince::DecodeBmpFile(fixture.data(), fixture.size(), &img).ok);
    HBITMAP bm = (HBITMAP)LoadImageW(nullptr, u"DIBFIXTURE24.BMP", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
    ASSERT_NE(nullptr, bm);
    ExpectBlitted(bm, img);
    DeleteObject(bm);
}

TEST_F(ImagesTest, AMissingOrDamagedFileGivesNullAndTheReason)
{
    std::vector<uint8_t> good = BmpFile(8, 4, 4, false);
    // The whole file is 1078 + 16 = 1094 bytes, so half of it ends at 547, inside the palette and
    // before the first pixel.
    std::vector<uint8_t> truncated(good.begin(), good.begin() + (long)good.size() / 2);
    std::vector<uint8_t> lying = good;
    // The width starts at offset 14 + 4 = 18. Its top byte stays 0, so it reads as the positive
    // number 0x00FFFFFF.
    lying[18] = 0xFF, lying[19] = 0xFF, lying[20] = 0xFF;  // a width far past the bytes
    Put("TRUNC.BMP", truncated);
    Put("LYING.BMP", lying);
    Put("TEXT.BMP", std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'});
    // An empty file exists, so it must report bad data and not a missing file.
    Put("EMPTY.BMP", {});
    struct Case {
        LPCWSTR path;
        UINT type;
        DWORD error;
    } const cases[] = {
        {u"\\Windows\\nothere.bmp", IMAGE_BITMAP, ERROR_FILE_NOT_FOUND},
        {u"\\Nowhere\\x.bmp", IMAGE_BITMAP, ERROR_FILE_NOT_FOUND},
        {u"", IMAGE_BITMAP, ERROR_FILE_NOT_FOUND},
        {u"\\Windows\\trunc.bmp", IMAGE_BITMAP, ERROR_INVALID_DATA},
        {u"\\Windows\\lying.bmp", IMAGE_BITMAP, ERROR_INVALID_DATA},
        {u"\\Windows\\text.bmp", IMAGE_BITMAP, ERROR_INVALID_DATA},
        {u"\\Windows\\empty.bmp", IMAGE_BITMAP, ERROR_INVALID_DATA},
        {u"\\Windows\\text.bmp", IMAGE_ICON, ERROR_INVALID_DATA},
    };
    // Taken after the files are written and before the failing loads, so a handle left open by a
    // refused load changes the comparison at the end.
    const auto before = wince::OpenHandles();
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(c.path)));
        SetLastError(0);
        EXPECT_EQ(nullptr, LoadImageW(nullptr, c.path, c.type, 0, 0, LR_LOADFROMFILE));
        EXPECT_EQ(c.error, GetLastError());
    }
    SetLastError(0);
    EXPECT_EQ(nullptr, SHLoadDIBitmap(u"\\Windows\\trunc.bmp"));
    EXPECT_EQ((DWORD)ERROR_INVALID_DATA, GetLastError());
    EXPECT_EQ(before, wince::OpenHandles()) << "nothing left behind";
}

TEST_F(ImagesTest, AnIconDrawnWithItsMaskKeepsTheBackgroundWhereItIsTransparent)
{
    HMODULE m = LoadLibraryW(u"dibfixture.dll");
    ASSERT_NE(nullptr, m);
    // The 16 x 16 image: 4 bits, its right four columns masked out.
    HICON icon = (HICON)LoadImageW(m, MAKEINTRESOURCEW(2), IMAGE_ICON, 16, 16, 0);
    ASSERT_NE(nullptr, icon);
    // Other icons may be open too, so the later check compares with this count less one and not
    // with a fixed number.
    auto during = wince::OpenHandles();
    EXPECT_GE(during["icon"], 1);
    const COLORREF back = RGB(10, 200, 30);
    DibDc d(20, 20);
    d.Clear(back);
    ASSERT_TRUE(DrawIconEx(d.dc(), 2, 3, icon, 0, 0, 0, nullptr, DI_NORMAL));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const COLORREF p = d.At(2 + x, 3 + y);
            // Columns 12 to 15 are the masked ones; there the cleared background must show
            // through.
            if (x >= 12) {
                ASSERT_EQ(back, p) << x << "," << y;
            } else {
                // For x = 3, y = 5 the index is 8 and the colour is RGB(136, 119, 40).
                const int i = (x + y) % 16;  // the fixture's formula
                ASSERT_EQ(RGB(i * 17, 255 - i * 17, i * 5), p) << x << "," << y;
            }
        }
    // The icon covers x from 2 to 17 and y from 3 to 18, so these two points lie just outside it
    // and must be untouched.
    EXPECT_EQ(back, d.At(1, 1));
    EXPECT_EQ(back, d.At(18, 19));
    EXPECT_TRUE(DestroyIcon(icon));
    EXPECT_EQ(during["icon"] - 1, wince::OpenHandles()["icon"]);
    EXPECT_FALSE(DestroyIcon(icon));
    EXPECT_FALSE(DrawIconEx(d.dc(), 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
    FreeLibrary(m);
}

TEST_F(ImagesTest, AnIcoFileBlendsItsAlphaOverTheBackground)
{
    Put("FIX.ICO", FixtureBytes("dibfixture.ico"));
    HICON icon = (HICON)LoadImageW(nullptr, u"\\Windows\\fix.ico", IMAGE_ICON, 32, 32, LR_LOADFROMFILE);
    ASSERT_NE(nullptr, icon) << GetLastError();
    DibDc d(32, 32);
    d.Clear(RGB(0, 0, 0));
    ASSERT_TRUE(DrawIconEx(d.dc(), 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
    // Opaque on the left: the colours; alpha 128 on the right: half of them
    // over black.
    EXPECT_EQ(RGB(8 * 3, 8 * 5, 0x40), d.At(3, 5));
    // The source colour here is red 160 and blue 64. Over black only the share colour * 128 / 255
    // remains, about 80 and 32; the tolerance of 1 allows for rounding.
    const COLORREF half = d.At(20, 5);
    EXPECT_NEAR(20 * 8 * 128 / 255, GetRValue(half), 1);
    EXPECT_NEAR(0x40 * 128 / 255, GetBValue(half), 1);
    DestroyIcon(icon);
}

TEST_F(ImagesTest, TheSystemIconsDrawAndStay)
{
    const int size = GetSystemMetrics(SM_CXICON);
    for (LPCWSTR id : {IDI_HAND, IDI_QUESTION, IDI_EXCLAMATION, IDI_ASTERISK, IDI_APPLICATION}) {
        HICON icon = LoadIconW(nullptr, id);
        ASSERT_NE(nullptr, icon);
        EXPECT_EQ(icon, LoadIconW(nullptr, id)) << "one handle for each";
        DibDc d(size, size);
        d.Clear(RGB(1, 2, 3));
        ASSERT_TRUE(DrawIcon(d.dc(), 0, 0, icon));
        EXPECT_EQ(RGB(1, 2, 3), d.At(0, 0)) << "the corner is transparent";
        EXPECT_NE(RGB(1, 2, 3), d.At(size / 2, size / 2 + size / 8));
        // DestroyIcon reports success for a shared system icon but must leave the handle usable,
        // as the next draw checks.
        EXPECT_TRUE(DestroyIcon(icon));
        EXPECT_TRUE(DrawIcon(d.dc(), 0, 0, icon)) << "a system icon outlives DestroyIcon";
    }
    SetLastError(0);
    EXPECT_EQ(nullptr, LoadIconW(nullptr, MAKEINTRESOURCEW(7)));
    EXPECT_EQ((DWORD)ERROR_RESOURCE_NAME_NOT_FOUND, GetLastError());
}

}  // namespace
