// Bitmaps and icons from modules and from the device's files, decoded by
// the bounds-checked reader (gdi/dib.h): LoadBitmapW, LoadImageW, LoadIconW,
// DestroyIcon, DrawIconEx and DrawIcon, and the system's icons.
//
// A loaded bitmap is a bitmap of the screen's layout holding the decoded
// colours (an image with alpha is stored with its colours as they were
// before premultiplying, since a blit copies colours and ignores alpha);
// GetObjectW reports the source's depth. An icon keeps premultiplied ARGB
// and is composited with cairo, so its mask or alpha leaves the background
// where it is transparent.
//
// The system's icons (IDI_HAND, IDI_QUESTION, IDI_EXCLAMATION,
// IDI_ASTERISK, IDI_APPLICATION) are drawn here, once per size, as the
// simple round and triangular glyphs of the device's message boxes. They
// are permanent handles: DestroyIcon on one succeeds and leaves it.

#include <windows.h>

#include <cairo.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>

#include "gdi/dc.h"
#include "gdi/dib.h"
#include "gdi/gdiobj.h"
#include "platform.h"

using namespace wince;
using namespace wince::gdi;

namespace {

// The largest file the loaders read; a bigger one is no image of a device.
constexpr std::streamoff kMaxFileBytes = 256ll << 20;

template <class T>
T *Fail(DWORD error)
{
    SetLastError(error);
    return nullptr;
}

// The bytes of a device file; false with ERROR_FILE_NOT_FOUND when there is
// no such file, ERROR_INVALID_DATA when it is too large to be an image.
bool ReadDeviceFile(LPCWSTR path, std::vector<uint8_t> *out)
{
    if (!path || !path[0]) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    std::string host = HostPathOf(std::u16string(path, wcslen(path)));
    std::ifstream in;
    if (!host.empty())
        in.open(host, std::ios::binary | std::ios::ate);
    if (host.empty() || !in.is_open()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    std::streamoff size = in.tellg();
    if (size < 0 || size > kMaxFileBytes) {
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    out->resize((size_t)size);
    in.seekg(0);
    if (size > 0 && !in.read((char *)out->data(), size)) {
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    return true;
}

// A resource's bytes; false (FindResourceW's error) when it is not there.
bool ResourceBytes(HMODULE module, LPCWSTR name, LPCWSTR type, const uint8_t **data, size_t *size)
{
    HRSRC r = FindResourceW(module, name, type);
    if (!r)
        return false;
    HGLOBAL g = LoadResource(module, r);
    *data = (const uint8_t *)LockResource(g);
    *size = SizeofResource(module, r);
    if (!*data) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return false;
    }
    return true;
}

// Nearest-neighbour resampling, for a bitmap loaded at a size of its own.
void Resample(DibImage *img, int cx, int cy)
{
    if (cx <= 0 || cy <= 0 || (cx == img->width && cy == img->height))
        return;
    std::vector<uint32_t> out((size_t)cx * cy);
    for (int y = 0; y < cy; ++y) {
        const int sy = (int)((long long)y * img->height / cy);
        for (int x = 0; x < cx; ++x)
            out[(size_t)y * cx + x] = img->pixels[(size_t)sy * img->width + (int)((long long)x * img->width / cx)];
    }
    img->pixels.swap(out);
    img->width = cx;
    img->height = cy;
}

HBITMAP BitmapOf(DibImage &img, int cx, int cy)
{
    if (img.has_alpha) {
        for (uint32_t &p : img.pixels) {
            const uint32_t a = p >> 24;
            if (a == 0 || a == 255)
                continue;
            auto un = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
            p = un((p >> 16) & 0xFF) << 16 | un((p >> 8) & 0xFF) << 8 | un(p & 0xFF);
        }
    }
    Resample(&img, cx, cy);
    HBITMAP hb = CreateBitmapFromPixels(img.width, img.height, img.pixels.data(), img.width * 4);
    if (hb) {
        auto b = ObjectAs<BitmapObject>(hb, HandleKind::Bitmap);
        if (b)
            b->source_bits = img.bits;
    }
    return hb;
}

HICON IconFromImage(DibImage &&img, int cx, int cy, bool permanent)
{
    auto icon = std::make_shared<IconObject>();
    icon->width = img.width;
    icon->height = img.height;
    icon->cx = cx > 0 ? cx : img.width;
    icon->cy = cy > 0 ? cy : img.height;
    icon->argb = std::move(img.pixels);
    if (permanent) {
        icon->stock = true;
        return (HICON)AllocHandle(HandleKind::Icon, icon, true);
    }
    return (HICON)AllocObject(icon);
}

// The icon group `name` of a module, its image for cx by cy decoded.
bool ModuleIcon(HMODULE module, LPCWSTR name, int cx, int cy, DibImage *out)
{
    const uint8_t *group;
    size_t group_size;
    if (!ResourceBytes(module, name, RT_GROUP_ICON, &group, &group_size))
        return false;
    std::vector<IconEntry> entries;
    if (!ParseIconGroup(group, group_size, &entries)) {
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    const int pick = ChooseIconEntry(entries, cx, cy);
    const uint8_t *image;
    size_t image_size;
    if (pick < 0 || !ResourceBytes(module, MAKEINTRESOURCEW(entries[(size_t)pick].id), RT_ICON, &image, &image_size))
        return false;
    if (!DecodeIconImage(image, image_size, out)) {
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    return true;
}

// The system's icons, drawn with cairo -----------------------------------

void Circle(cairo_t *cr, double n, double r, double g, double b)
{
    cairo_arc(cr, n / 2, n / 2, n * 0.45, 0, 2 * M_PI);
    cairo_set_source_rgb(cr, r, g, b);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, r * 0.6, g * 0.6, b * 0.6);
    cairo_set_line_width(cr, std::max(1.0, n / 32));
    cairo_stroke(cr);
}

void Dot(cairo_t *cr, double x, double y, double radius)
{
    cairo_arc(cr, x, y, radius, 0, 2 * M_PI);
    cairo_fill(cr);
}

void DrawSystemGlyph(cairo_t *cr, int id, double n)
{
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    const double stroke = n * 0.11;
    switch (id) {
    case 32513:  // a white cross on red
        Circle(cr, n, 0.85, 0.1, 0.1);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_set_line_width(cr, stroke);
        cairo_move_to(cr, n * 0.33, n * 0.33);
        cairo_line_to(cr, n * 0.67, n * 0.67);
        cairo_move_to(cr, n * 0.67, n * 0.33);
        cairo_line_to(cr, n * 0.33, n * 0.67);
        cairo_stroke(cr);
        break;
    case 32514:  // a white question mark on blue
        Circle(cr, n, 0.15, 0.35, 0.8);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_set_line_width(cr, stroke);
        cairo_arc(cr, n * 0.5, n * 0.38, n * 0.13, M_PI, 2.4 * M_PI);
        cairo_line_to(cr, n * 0.5, n * 0.6);
        cairo_stroke(cr);
        Dot(cr, n * 0.5, n * 0.74, stroke * 0.65);
        break;
    case 32515:  // a black exclamation mark on a yellow triangle
        cairo_move_to(cr, n * 0.5, n * 0.06);
        cairo_line_to(cr, n * 0.96, n * 0.92);
        cairo_line_to(cr, n * 0.04, n * 0.92);
        cairo_close_path(cr);
        cairo_set_source_rgb(cr, 1, 0.82, 0.1);
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, 0.45, 0.35, 0);
        cairo_set_line_width(cr, std::max(1.0, n / 32));
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_line_width(cr, stroke);
        cairo_move_to(cr, n * 0.5, n * 0.36);
        cairo_line_to(cr, n * 0.5, n * 0.62);
        cairo_stroke(cr);
        Dot(cr, n * 0.5, n * 0.77, stroke * 0.65);
        break;
    case 32516:  // a white "i" on blue
        Circle(cr, n, 0.15, 0.35, 0.8);
        cairo_set_source_rgb(cr, 1, 1, 1);
        Dot(cr, n * 0.5, n * 0.28, stroke * 0.7);
        cairo_set_line_width(cr, stroke);
        cairo_move_to(cr, n * 0.5, n * 0.44);
        cairo_line_to(cr, n * 0.5, n * 0.74);
        cairo_stroke(cr);
        break;
    default:  // IDI_APPLICATION: a window with a title bar
        cairo_rectangle(cr, n * 0.1, n * 0.15, n * 0.8, n * 0.7);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_line_width(cr, std::max(1.0, n / 32));
        cairo_stroke(cr);
        cairo_rectangle(cr, n * 0.1, n * 0.15, n * 0.8, n * 0.15);
        cairo_set_source_rgb(cr, 0, 0, 0.5);
        cairo_fill(cr);
        break;
    }
}

HICON SystemIcon(LPCWSTR name, int size)
{
    if (!IS_INTRESOURCE(name))
        return Fail<HICON__>(ERROR_RESOURCE_NAME_NOT_FOUND);
    const int id = (int)(ULONG_PTR)name;
    if (id < 32512 || id > 32516)
        return Fail<HICON__>(ERROR_RESOURCE_NAME_NOT_FOUND);
    if (size <= 0)
        size = GetSystemMetrics(SM_CXICON);
    static std::mutex mu;
    static auto *made = new std::map<std::pair<int, int>, HICON>();  // never freed: permanent handles
    std::lock_guard<std::mutex> lock(mu);
    HICON &slot = (*made)[{id, size}];
    if (slot)
        return slot;
    cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t *cr = cairo_create(s);
    DrawSystemGlyph(cr, id, size);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    DibImage img;
    img.width = img.height = size;
    img.has_alpha = true;
    img.pixels.resize((size_t)size * size);
    const unsigned char *data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < size; ++y)
        memcpy(&img.pixels[(size_t)y * size], data + (size_t)y * stride, (size_t)size * 4);
    cairo_surface_destroy(s);
    slot = IconFromImage(std::move(img), size, size, true);
    return slot;
}

}  // namespace

extern "C" {

HBITMAP LoadBitmapW(HINSTANCE hInstance, LPCWSTR name)
{
    const uint8_t *data;
    size_t size;
    if (!ResourceBytes((HMODULE)hInstance, name, RT_BITMAP, &data, &size))
        return nullptr;
    DibImage img;
    if (!DecodePackedDib(data, size, &img))
        return Fail<HBITMAP__>(ERROR_INVALID_DATA);
    return BitmapOf(img, 0, 0);
}

HANDLE LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy, UINT flags)
{
    if (type != IMAGE_BITMAP && type != IMAGE_ICON)
        return Fail<void>(ERROR_INVALID_PARAMETER);
    if (cx < 0 || cy < 0)
        return Fail<void>(ERROR_INVALID_PARAMETER);
    if (type == IMAGE_ICON && (flags & LR_DEFAULTSIZE)) {
        if (!cx)
            cx = GetSystemMetrics(SM_CXICON);
        if (!cy)
            cy = GetSystemMetrics(SM_CYICON);
    }
    DibImage img;
    if (flags & LR_LOADFROMFILE) {
        std::vector<uint8_t> file;
        if (!ReadDeviceFile(name, &file))
            return nullptr;
        DibResult r = type == IMAGE_BITMAP ? DecodeBmpFile(file.data(), file.size(), &img)
                                           : DecodeIcoFile(file.data(), file.size(), cx, cy, &img);
        if (!r)
            return Fail<void>(ERROR_INVALID_DATA);
    } else if (type == IMAGE_BITMAP) {
        if (!hInst)
            return Fail<void>(ERROR_RESOURCE_NAME_NOT_FOUND);  // no OBM_ bitmaps here
        const uint8_t *data;
        size_t size;
        if (!ResourceBytes((HMODULE)hInst, name, RT_BITMAP, &data, &size))
            return nullptr;
        if (!DecodePackedDib(data, size, &img))
            return Fail<void>(ERROR_INVALID_DATA);
    } else {
        if (!hInst)
            return SystemIcon(name, cx);
        if (!ModuleIcon((HMODULE)hInst, name, cx, cy, &img))
            return nullptr;
    }
    if (type == IMAGE_BITMAP)
        return BitmapOf(img, cx, cy);
    return IconFromImage(std::move(img), cx, cy, false);
}

HICON LoadIconW(HINSTANCE hInstance, LPCWSTR name)
{
    const int cx = GetSystemMetrics(SM_CXICON), cy = GetSystemMetrics(SM_CYICON);
    if (!hInstance)
        return SystemIcon(name, cx);
    DibImage img;
    if (!ModuleIcon((HMODULE)hInstance, name, cx, cy, &img))
        return nullptr;
    return IconFromImage(std::move(img), cx, cy, false);
}

BOOL DestroyIcon(HICON hIcon)
{
    auto icon = ObjectAs<IconObject>(hIcon, HandleKind::Icon);
    if (!icon) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (icon->stock)
        return TRUE;
    return FreeObject((uintptr_t)hIcon, HandleKind::Icon) ? TRUE : FALSE;
}

BOOL DrawIconEx(HDC hdc, int x, int y, HICON hIcon, int cx, int cy, UINT, HBRUSH background, UINT flags)
{
    auto icon = ObjectAs<IconObject>(hIcon, HandleKind::Icon);
    if (!icon) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!DcOf(hdc))
        return FALSE;
    if (!(flags & DI_NORMAL)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (cx <= 0)
        cx = (flags & DI_DEFAULTSIZE) ? GetSystemMetrics(SM_CXICON) : icon->cx;
    if (cy <= 0)
        cy = (flags & DI_DEFAULTSIZE) ? GetSystemMetrics(SM_CYICON) : icon->cy;
    const RECT r = {x, y, x + cx, y + cy};
    if (background)
        FillRect(hdc, &r, background);

    // DI_IMAGE alone draws the colours opaque, DI_MASK alone the mask.
    std::vector<uint32_t> pixels;
    const std::vector<uint32_t> *src = &icon->argb;
    if ((flags & DI_NORMAL) != DI_NORMAL) {
        pixels = icon->argb;
        for (uint32_t &p : pixels) {
            const uint32_t a = p >> 24;
            if (flags & DI_MASK)
                p = a >= 128 ? 0xFF000000u : 0xFFFFFFFFu;
            else if (a != 255)
                p = a == 0 ? 0xFF000000u
                           : 0xFF000000u | std::min<uint32_t>(255, ((p >> 16) & 0xFF) * 255 / a) << 16 |
                                 std::min<uint32_t>(255, ((p >> 8) & 0xFF) * 255 / a) << 8 |
                                 std::min<uint32_t>(255, (p & 0xFF) * 255 / a);
        }
        src = &pixels;
    }
    CairoDraw draw(hdc);
    cairo_t *cr = draw.cr();
    if (!cr)
        return TRUE;  // nothing of the DC is visible
    cairo_surface_t *img = cairo_image_surface_create_for_data((unsigned char *)src->data(), CAIRO_FORMAT_ARGB32,
                                                               icon->width, icon->height, icon->width * 4);
    cairo_save(cr);
    cairo_rectangle(cr, x, y, cx, cy);
    cairo_clip(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, (double)cx / icon->width, (double)cy / icon->height);
    cairo_set_source_surface(cr, img, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(img);
    draw.Touch(r);
    return TRUE;
}

BOOL DrawIcon(HDC hDC, int X, int Y, HICON hIcon)
{
    return DrawIconEx(hDC, X, Y, hIcon, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE);
}

}  // extern "C"
