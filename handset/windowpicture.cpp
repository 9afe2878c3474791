#include "windowpicture.h"

#include <algorithm>

#include "device/text.h"
#include "device/png.h"

// Declared by the controls' headers once they print themselves; the values
// are the system's.
#ifndef WM_PRINTCLIENT
#define WM_PRINTCLIENT 0x0318
#endif
#ifndef PRF_CLIENT
#define PRF_CLIENT 0x00000004
#endif

namespace handset {

Picture::Picture(int width, int height) : width_(std::max(width, 0)), height_(std::max(height, 0))
{
    if (width_ == 0 || height_ == 0) {
        why_ = "a picture of " + std::to_string(width) + "x" + std::to_string(height) + " pixels has no pixels";
        return;
    }
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = width_;
    bi.bmiHeader.biHeight = -height_;  // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    HDC dc = CreateCompatibleDC(nullptr);
    void *bits = nullptr;
    HBITMAP bitmap = dc ? CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    if (!dc || !bitmap || !bits) {
        why_ = "GDI refused a " + std::to_string(width_) + "x" + std::to_string(height_) +
               " memory picture (error " + std::to_string(GetLastError()) + ")";
        if (bitmap)
            DeleteObject(bitmap);
        if (dc)
            DeleteDC(dc);
        return;
    }
    dc_ = dc;
    bitmap_ = bitmap;
    bits_ = static_cast<uint32_t *>(bits);
    old_ = SelectObject(dc_, bitmap_);
}

Picture::~Picture()
{
    if (!dc_)
        return;
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
}

void Picture::Fill(const RECT &r, COLORREF colour)
{
    if (!dc_)
        return;
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc_, &r, brush);
    DeleteObject(brush);
}

bool Picture::Png(std::string *out, std::string *why) const
{
    if (!dc_) {
        *why = why_;
        return false;
    }
    return device::EncodePng(bits_, width_, height_, width_ * 4, out, why);
}

namespace {

POINT ClientOrigin(HWND hwnd)
{
    POINT p = {0, 0};
    ClientToScreen(hwnd, &p);
    return p;
}

bool IsDialog(HWND hwnd)
{
    WCHAR name[32] = {};
    GetClassNameW(hwnd, name, 32);
    return std::u16string((const char16_t *)name) == u"Dialog";
}

// One window at (x, y) in the DC's coordinates, then its children; the
// clip the caller set stays in force and is narrowed to the window.
void DrawOne(HDC dc, HWND hwnd, int x, int y, bool root)
{
    RECT client = {};
    GetClientRect(hwnd, &client);
    const int saved = SaveDC(dc);
    SetViewportOrgEx(dc, x, y, nullptr);
    IntersectClipRect(dc, 0, 0, client.right, client.bottom);
    if (root && IsDialog(hwnd)) {
        // The dialog's background as its procedure (or the default one)
        // answers it; the dialog's own WM_ERASEBKGND may paint it again.
        HBRUSH brush = (HBRUSH)SendMessageW(hwnd, WM_CTLCOLORDLG, (WPARAM)dc, (LPARAM)hwnd);
        FillRect(dc, &client, brush ? brush : GetSysColorBrush(COLOR_WINDOW));
    }
    SendMessageW(hwnd, WM_ERASEBKGND, (WPARAM)dc, 0);
    SendMessageW(hwnd, WM_PRINTCLIENT, (WPARAM)dc, PRF_CLIENT);
    RestoreDC(dc, saved);

    // The children from the bottom of the z order up, so the ones above
    // cover the ones below, each within this window's client area.
    HWND first = GetWindow(hwnd, GW_CHILD);
    if (!first)
        return;
    const POINT origin = ClientOrigin(hwnd);
    const int outer = SaveDC(dc);
    SetViewportOrgEx(dc, x, y, nullptr);
    IntersectClipRect(dc, 0, 0, client.right, client.bottom);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    for (HWND c = GetWindow(first, GW_HWNDLAST); c; c = GetWindow(c, GW_HWNDPREV)) {
        if (!(GetWindowLongW(c, GWL_STYLE) & WS_VISIBLE))
            continue;
        const POINT at = ClientOrigin(c);
        DrawOne(dc, c, x + at.x - origin.x, y + at.y - origin.y, false);
    }
    RestoreDC(dc, outer);
}

// Tahoma of a character height in pixels, antialiased.
HFONT TahomaOf(int pixel_height)
{
    LOGFONTW lf = {};
    lf.lfHeight = -pixel_height;
    lf.lfWeight = FW_NORMAL;
    lf.lfQuality = ANTIALIASED_QUALITY;
    const char16_t face[] = u"Tahoma";
    std::copy(face, face + 7, (char16_t *)lf.lfFaceName);
    return CreateFontIndirectW(&lf);
}

struct Tint {
    const char16_t *cls;
    COLORREF fill, frame;
};

// The colours of the SVG layouts, lightened: phone buttons green, texts
// brown, everything else of the host purple.
const Tint kTints[] = {
    {u"MS_PHONE_BUTTON", RGB(0xCF, 0xE5, 0xCB), RGB(0x3B, 0x6E, 0x34)},
    {u"MS_PHONE_TEXT", RGB(0xE5, 0xDA, 0xD3), RGB(0x6B, 0x4F, 0x3F)},
    {nullptr, RGB(0xE9, 0xDB, 0xE6), RGB(0x76, 0x50, 0x6C)},
};

// The keys of the dial pads (ids 23041-23052) are blue.
const Tint kKeyTint = {u"MS_PHONE_BUTTON", RGB(0xC9, 0xD6, 0xE5), RGB(0x35, 0x55, 0x7A)};

const Tint &TintOf(const std::u16string &cls, int id)
{
    if (cls == u"MS_PHONE_BUTTON" && id >= 23041 && id <= 23052)
        return kKeyTint;
    for (const Tint &t : kTints)
        if (!t.cls || cls == t.cls)
            return t;
    return kTints[0];
}

// The label of a placeholder in the largest size that fits the box, on one
// line, two (class, id) or three (the class broken after its first '_');
// at the smallest size the id alone, or nothing when even that does not fit.
void LabelPlaceholder(HDC dc, const RECT &box, const std::u16string &cls, int id, COLORREF colour)
{
    const std::u16string number = device::ToUtf16(std::to_string(id));
    std::vector<std::vector<std::u16string>> layouts = {{cls + u" " + number}, {cls, number}};
    const size_t cut = cls.find(u'_');
    if (cut != std::u16string::npos && cut + 1 < cls.size())
        layouts.push_back({cls.substr(0, cut + 1), cls.substr(cut + 1), number});
    const int w = box.right - box.left - 4, h = box.bottom - box.top - 2;
    const int largest = std::min(20, std::max(9, h / 2));
    constexpr int kSmallest = 7;
    const int mode = SetBkMode(dc, TRANSPARENT);
    const COLORREF before = SetTextColor(dc, colour);
    for (int px = largest; px >= kSmallest; --px) {
        HFONT font = TahomaOf(px);
        HGDIOBJ old = SelectObject(dc, font);
        TEXTMETRICW tm = {};
        GetTextMetricsW(dc, &tm);
        const int line = tm.tmHeight > 0 ? (int)tm.tmHeight : px;
        std::vector<std::vector<std::u16string>> tries = layouts;
        if (px == kSmallest)
            tries.push_back({number});
        for (const auto &lines : tries) {
            int widest = 0;
            for (const std::u16string &l : lines) {
                SIZE sz = {};
                GetTextExtentPoint32W(dc, (LPCWSTR)l.c_str(), (int)l.size(), &sz);
                widest = std::max(widest, (int)sz.cx);
            }
            const int tall = line * (int)lines.size();
            if (widest > w || tall > h)
                continue;
            int y = box.top + 1 + (h - tall) / 2;
            for (const std::u16string &l : lines) {
                RECT r = {box.left + 2, y, box.right - 2, y + line};
                DrawTextW(dc, (LPCWSTR)l.c_str(), (int)l.size(), &r, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
                y += line;
            }
            SelectObject(dc, old);
            DeleteObject(font);
            SetTextColor(dc, before);
            SetBkMode(dc, mode);
            return;
        }
        SelectObject(dc, old);
        DeleteObject(font);
    }
    SetTextColor(dc, before);
    SetBkMode(dc, mode);
}

// The box, its frame and its label: the class without MS_ and the id.
void PaintPlaceholder(HWND hwnd, HDC dc)
{
    WCHAR name[128] = {};
    GetClassNameW(hwnd, name, 128);
    const std::u16string cls = (const char16_t *)name;
    const Tint &tint = TintOf(cls, GetDlgCtrlID(hwnd));
    RECT r = {};
    GetClientRect(hwnd, &r);
    HBRUSH fill = CreateSolidBrush(tint.fill);
    FillRect(dc, &r, fill);
    DeleteObject(fill);
    HPEN pen = CreatePen(PS_SOLID, 1, tint.frame);
    HGDIOBJ old_pen = SelectObject(dc, pen);
    HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, r.left, r.top, r.right, r.bottom);
    SelectObject(dc, old_brush);
    SelectObject(dc, old_pen);
    DeleteObject(pen);
    LabelPlaceholder(dc, r, cls.compare(0, 3, u"MS_") == 0 ? cls.substr(3) : cls, GetDlgCtrlID(hwnd), tint.frame);
}

LRESULT CALLBACK PlaceholderProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_ERASEBKGND:
        return 1;  // the paint covers the whole box
    case WM_PRINTCLIENT:
        PaintPlaceholder(hwnd, (HDC)wParam);
        return 0;
    case WM_PAINT:
        if (wParam) {
            PaintPlaceholder(hwnd, (HDC)wParam);
        } else {
            PAINTSTRUCT ps;
            if (HDC dc = BeginPaint(hwnd, &ps))
                PaintPlaceholder(hwnd, dc);
            EndPaint(hwnd, &ps);
        }
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

}  // namespace

void DrawLabel(HDC dc, const RECT &r, const std::u16string &text, int pixel_height, COLORREF colour)
{
    const int mode = SetBkMode(dc, TRANSPARENT);
    const COLORREF before = SetTextColor(dc, colour);
    // Smaller, down to two thirds of the size asked for, until the line fits.
    const int width = r.right - r.left;
    for (int px = pixel_height; px > 0; --px) {
        HFONT font = TahomaOf(px);
        HGDIOBJ old = SelectObject(dc, font);
        SIZE sz = {};
        GetTextExtentPoint32W(dc, (LPCWSTR)text.c_str(), (int)text.size(), &sz);
        if (sz.cx <= width || px * 3 <= pixel_height * 2) {
            RECT box = r;
            DrawTextW(dc, (LPCWSTR)text.c_str(), (int)text.size(), &box,
                      DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
            px = 0;
        }
        SelectObject(dc, old);
        DeleteObject(font);
    }
    SetTextColor(dc, before);
    SetBkMode(dc, mode);
}

void DrawWindowTree(HDC dc, HWND hwnd, int x, int y)
{
    if (dc && IsWindow(hwnd))
        DrawOne(dc, hwnd, x, y, true);
}

std::vector<std::u16string> UnregisteredClasses(const std::vector<std::u16string> &names)
{
    std::vector<std::u16string> out;
    for (const std::u16string &n : names) {
        WNDCLASSW wc;
        if (n.empty() || GetClassInfoW(nullptr, (LPCWSTR)n.c_str(), &wc))
            continue;
        if (std::find(out.begin(), out.end(), n) == out.end())
            out.push_back(n);
    }
    return out;
}

int RegisterPlaceholderClasses(const std::vector<std::u16string> &names)
{
    int registered = 0;
    for (const std::u16string &n : UnregisteredClasses(names)) {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = PlaceholderProc;
        wc.lpszClassName = (LPCWSTR)n.c_str();
        wc.hbrBackground = nullptr;
        registered += RegisterClassW(&wc) != 0;
    }
    return registered;
}

}  // namespace handset
