// Fuzz target of the DIB reader: the same bytes as a BMP file, a packed DIB,
// an icon group, an .ico file and an icon image. Each either decodes into
// an image whose pixels match its size or is refused with a reason; nothing
// is read outside the bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "gdi/dib.h"

namespace {

// Small limits keep the inputs that claim a huge run-length image quick.
const wince::DibLimits kLimits = {1024, 1 << 20};

void Check(const wince::DibResult &r, const wince::DibImage &img)
{
    if (!r.ok) {
        if (r.error.empty())
            abort();
        return;
    }
    if (!r.error.empty() || img.width <= 0 || img.height <= 0 || img.width > kLimits.max_side ||
        img.height > kLimits.max_side || img.pixels.size() != (size_t)img.width * img.height)
        abort();
    if (!img.has_alpha)
        for (uint32_t p : img.pixels)
            if (p >> 24)
                abort();
}

void CheckEntries(const wince::DibResult &r, const std::vector<wince::IconEntry> &entries, size_t size, bool file)
{
    if (!r.ok) {
        if (r.error.empty() || !entries.empty())
            abort();
        return;
    }
    if (entries.empty())
        abort();
    for (const wince::IconEntry &e : entries) {
        if (e.width < 1 || e.width > 256 || e.height < 1 || e.height > 256)
            abort();
        if (file && (e.offset > size || e.bytes > size - e.offset))
            abort();
    }
    const int chosen = wince::ChooseIconEntry(entries, 32, 32);
    if (chosen < 0 || (size_t)chosen >= entries.size())
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    wince::DibImage img;
    Check(wince::DecodeBmpFile(data, size, &img, kLimits), img);
    Check(wince::DecodePackedDib(data, size, &img, kLimits), img);
    Check(wince::DecodeIconImage(data, size, &img, kLimits), img);
    std::vector<wince::IconEntry> entries;
    CheckEntries(wince::ParseIconGroup(data, size, &entries), entries, size, false);
    CheckEntries(wince::ParseIcoFile(data, size, &entries), entries, size, true);
    Check(wince::DecodeIcoFile(data, size, 16, 16, &img, kLimits), img);
    return 0;
}
