/*
 * Turns dialog templates of a loaded module into pixel pictures and PNG files.
 * WriteTemplatePictures goes first through DrawTemplates, which registers the window classes and
 * then has DrawTemplate make, paint and destroy one dialog at a time. The resulting Shots are
 * encoded and written one by one, and ContactSheet shrinks the same Shots into one grid that is
 * written last. The classes must be registered before the first dialog is made, since creating a
 * dialog normally fails on an unknown class.
 */
#include "layoutpictures.h"

#include <algorithm>
#include <cstring>

#include "device/text.h"
#include "fileio.h"
#include "device/png.h"
#include "hostclasses.h"
#include "windowpicture.h"

namespace handset {
namespace {

struct DeviceScreen {
    int width, height, bar;  // bar: the navigation bar's (and menu bar's) height
};

// The device's screens (DESIGN 4a), 96 dpi first, then 192 dpi.
const DeviceScreen kScreens[] = {
    {240, 320, 26}, {320, 240, 26}, {240, 240, 26}, {480, 640, 52}, {640, 480, 52}, {480, 800, 52}, {800, 480, 52},
};

// Around the dialog, where the shell's bars and other windows would be.
const COLORREF kOutside = RGB(0x40, 0x40, 0x40);

// FALSE leaves each message to the dialog manager's default handling.
INT_PTR CALLBACK QuietDialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// A hidden window of the screen's size that the dialog is made in, so a
// child-style template has its parent and nothing reaches the screen.
HWND MakeScreenWindow(const TemplateScreen &s)
{
    return CreateWindowExW(0, WC_STATIC, u"", WS_POPUP, 0, 0, s.width, s.height, nullptr, nullptr, nullptr,
                           nullptr);
}

std::vector<std::u16string> ClassesOf(const std::vector<wince::ModuleDialog> &all)
{
    // Names may repeat, one entry per control. Predefined classes, given by ordinal, are left out,
    // as are templates that did not parse.
    std::vector<std::u16string> out;
    for (const wince::ModuleDialog &d : all)
        if (d.parsed)
            for (const wince::DlgItem &it : d.dialog.items)
                if (!it.window_class.is_ordinal)
                    out.push_back(it.window_class.name);
    return out;
}

// The mean of the source pixels under one sheet pixel, per channel.
uint32_t AreaAverage(const Shot &s, double x0, double y0, double x1, double y1)
{
    // Source pixels touched only in part count in full. At a scale of 0.55 sheet pixel 1 covers
    // 1.82 to 3.64, so columns 1, 2 and 3 are averaged. The range holds at least one pixel unless
    // it starts beyond the picture's edge.
    const int ix0 = (int)x0, iy0 = (int)y0;
    const int ix1 = std::min(s.width, std::max(ix0 + 1, (int)(x1 + 0.999)));
    const int iy1 = std::min(s.height, std::max(iy0 + 1, (int)(y1 + 0.999)));
    uint64_t r = 0, g = 0, b = 0, n = 0;
    for (int y = iy0; y < iy1; ++y)
        for (int x = ix0; x < ix1; ++x) {
            const uint32_t p = s.pixels[(size_t)y * s.width + x];
            r += (p >> 16) & 0xFF, g += (p >> 8) & 0xFF, b += p & 0xFF, ++n;
        }
    // Nothing was covered, so there is nothing to divide by.
    if (!n)
        return 0;
    return (uint32_t)(((r / n) << 16) | ((g / n) << 8) | (b / n));
}

}  // namespace

TemplateScreen ScreenFor(int cx, int cy)
{
    TemplateScreen t;
    // An exact match must be tried first: 240x320 is too high for its own screen's work area (320
    // - 2 * 26 = 268) and would otherwise land on 480x640 at y 52.
    for (const DeviceScreen &s : kScreens)
        if (s.width == cx && s.height == cy) {
            t.width = cx, t.height = cy;
            return t;
        }
    // Room is left for a bar at the top and one at the bottom. For 480x696 the 480x640 screen
    // leaves only 536 rows, while 480x800 leaves exactly 696, so the dialog sits there at y 52.
    // The order of kScreens decides when several would do.
    for (const DeviceScreen &s : kScreens)
        if (cx <= s.width && cy <= s.height - 2 * s.bar) {
            t.width = s.width, t.height = s.height, t.y = s.bar;
            return t;
        }
    // At least 1x1, because ContactSheet divides by the width and height of the picture made from
    // this.
    t.width = std::max(cx, 1), t.height = std::max(cy, 1);
    return t;
}

bool DrawTemplate(HMODULE module, const wince::ModuleDialog &d, Shot *out, std::string *why)
{
    const std::string name = wince::ResNameText(d.name);
    LPCWSTR id = d.name.is_ordinal ? MAKEINTRESOURCEW(d.name.ordinal) : (LPCWSTR)d.name.name.c_str();
    // The resource memory belongs to the module, so nothing is freed here, but the module must
    // stay loaded while tpl is in use.
    HRSRC res = FindResourceW(module, id, RT_DIALOG);
    HGLOBAL mem = res ? LoadResource(module, res) : nullptr;
    const DLGTEMPLATE *tpl = mem ? (const DLGTEMPLATE *)LockResource(mem) : nullptr;
    if (!tpl) {
        *why = "template " + name + " cannot be loaded from the module";
        return false;
    }
    const TemplateScreen screen = ScreenFor(d.dialog.cx, d.dialog.cy);
    // The host has no border and sits at 0,0, so a position means the same for a child dialog,
    // placed relative to its parent, and for a popup, placed on the screen.
    HWND host = MakeScreenWindow(screen);
    if (!host) {
        *why = "cannot make the screen window for template " + name + " (error " +
               std::to_string(GetLastError()) + ")";
        return false;
    }
    HWND dlg = CreateDialogIndirectParamW(module, tpl, host, QuietDialogProc, 0);
    if (!dlg) {
        *why = "template " + name + " does not make a dialog (error " + std::to_string(GetLastError()) + ")";
        DestroyWindow(host);
        return false;
    }
    SetWindowPos(dlg, nullptr, screen.x, screen.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    Picture pic(screen.width, screen.height);
    bool ok = pic.ok();
    if (ok) {
        RECT all = {0, 0, screen.width, screen.height};
        pic.Fill(all, kOutside);
        // DrawWindowTree gets the dialog's client origin relative to the host's. A caption or
        // border moves that origin away from screen.x and screen.y, so it is measured rather than
        // assumed.
        POINT host_origin = {0, 0}, dlg_origin = {0, 0};
        ClientToScreen(host, &host_origin);
        ClientToScreen(dlg, &dlg_origin);
        DrawWindowTree(pic.dc(), dlg, dlg_origin.x - host_origin.x, dlg_origin.y - host_origin.y);
        out->name = name;
        out->template_width = d.dialog.cx;
        out->template_height = d.dialog.cy;
        out->width = pic.width();
        out->height = pic.height();
        // Copied out, because pic ends with this function while the Shot lives on.
        out->pixels.assign(pic.pixels(), pic.pixels() + (size_t)pic.width() * pic.height());
    } else {
        *why = "template " + name + ": " + pic.why();
    }
    DestroyWindow(dlg);
    DestroyWindow(host);
    return ok;
}

bool ContactSheet(const std::vector<Shot> &shots, Shot *out, std::string *why)
{
    const int columns = 8, cell = 176, pad = 12, label = 22;
    // Rounded up, and one row even without shots: 8 shots take one row, 9 take two.
    const int rows = std::max<int>(1, (int)((shots.size() + columns - 1) / columns));
    const int cw = cell + pad, ch = cell + label + pad;
    Picture sheet(pad + columns * cw, pad + rows * ch);
    if (!sheet.ok()) {
        *why = "the contact sheet: " + sheet.why();
        return false;
    }
    RECT all = {0, 0, sheet.width(), sheet.height()};
    sheet.Fill(all, RGB(0xF4, 0xF4, 0xF4));
    uint32_t *bits = const_cast<uint32_t *>(sheet.pixels());
    for (size_t i = 0; i < shots.size(); ++i) {
        const Shot &s = shots[i];
        // A cell with its gap is 188 wide and 210 high, so the ninth shot (i = 8) starts the
        // second row at 12,222.
        const int cx = pad + (int)(i % columns) * cw, cy = pad + (int)(i / columns) * ch;
        // Small pictures are never enlarged. One of 240x320 gets 176 / 320 = 0.55 and becomes
        // 132x176.
        const double scale = std::min(1.0, std::min((double)cell / s.width, (double)cell / s.height));
        const int w = std::max(1, (int)(s.width * scale)), h = std::max(1, (int)(s.height * scale));
        // Centred across the cell but set on its bottom edge, so the label follows directly below
        // whatever the height.
        const int x0 = cx + (cell - w) / 2, y0 = cy + (cell - h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                bits[(size_t)(y0 + y) * sheet.width() + x0 + x] =
                    AreaAverage(s, x / scale, y / scale, (x + 1) / scale, (y + 1) / scale);
        // A frame around the picture, so a white screen has its edge.
        HPEN pen = CreatePen(PS_SOLID, 1, RGB(0x90, 0x90, 0x90));
        HGDIOBJ old_pen = SelectObject(sheet.dc(), pen);
        HGDIOBJ old_brush = SelectObject(sheet.dc(), GetStockObject(NULL_BRUSH));
        // Rectangle leaves out its right and bottom edge, so the line runs one pixel outside the
        // picture on all four sides and covers none of it. The null brush keeps the inside as
        // drawn.
        Rectangle(sheet.dc(), x0 - 1, y0 - 1, x0 + w + 1, y0 + h + 1);
        // The old objects go back first, as a pen must not be deleted while it is selected into a
        // DC.
        SelectObject(sheet.dc(), old_brush);
        SelectObject(sheet.dc(), old_pen);
        DeleteObject(pen);
        RECT text = {cx - pad / 2, cy + cell + 3, cx + cell + pad / 2, cy + cell + label};
        DrawLabel(sheet.dc(), text,
                  device::ToUtf16(s.name + "  " + std::to_string(s.template_width) + "x" +
                                  std::to_string(s.template_height)),
                  14,
                  RGB(0x20, 0x20, 0x20));
    }
    out->name = "contact-sheet";
    out->width = sheet.width();
    out->height = sheet.height();
    out->pixels.assign(sheet.pixels(), sheet.pixels() + (size_t)sheet.width() * sheet.height());
    return true;
}

bool DrawTemplates(HMODULE module, const std::vector<wince::ModuleDialog> &all,
                   const std::vector<const wince::ModuleDialog *> &drawn, std::vector<Shot> *out, std::string *why)
{
    // The host phone application's own classes draw the controls; a class
    // it does not know (another module's template) gets a placeholder.
    phoneapp::RegisterHostClasses();
    RegisterPlaceholderClasses(ClassesOf(all));
    out->clear();
    for (const wince::ModuleDialog *d : drawn) {
        // The entry is added before drawing, so after a failure *out ends with the one that could
        // not be drawn.
        out->emplace_back();
        if (!DrawTemplate(module, *d, &out->back(), why))
            return false;
    }
    return true;
}

bool WriteTemplatePictures(HMODULE module, const std::vector<wince::ModuleDialog> &all,
                           const std::vector<const wince::ModuleDialog *> &drawn, const std::string &dir,
                           std::string *why)
{
    // All templates are drawn before the first file is written, so one that cannot be drawn leaves
    // the folder untouched.
    std::vector<Shot> shots;
    if (!DrawTemplates(module, all, drawn, &shots, why))
        return false;
    std::string png;
    for (const Shot &s : shots) {
        // The rows are packed without padding, four bytes a pixel, hence the stride of width * 4.
        if (!device::EncodePng(s.pixels.data(), s.width, s.height, s.width * 4, &png, why)) {
            *why = "cannot encode " + s.name + ".png: " + *why;
            return false;
        }
        if (!WriteFileReplacing(dir + "/" + s.name + ".png", png, why))
            return false;
    }
    Shot sheet;
    if (!ContactSheet(shots, &sheet, why))
        return false;
    if (!device::EncodePng(sheet.pixels.data(), sheet.width, sheet.height, sheet.width * 4, &png, why)) {
        *why = "cannot encode contact-sheet.png: " + *why;
        return false;
    }
    return WriteFileReplacing(dir + "/contact-sheet.png", png, why);
}

}  // namespace handset
