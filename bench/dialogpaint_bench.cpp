// A full repaint of a 480x800 screen showing a real 15-control dialog
// (statics, push buttons, check boxes, a radio button, an edit, a drop-down
// list): the dialog is made from its template by the dialog manager,
// hidden, and drawn whole into a memory DC the way handset layouts --png
// draws a template (the background, then every control painting itself
// through WM_ERASEBKGND and WM_PRINTCLIENT). Beside it, the same fills,
// 1-pixel lines and texts drawn straight with cairo over FreeType's Tahoma
// in the same run: the difference is what GDI, USER and the controls add.
//
//   build/bin/dialogpaint_bench   (bench/run runs it with the others;
//                                  DIALOGPAINT_PNG=FILE keeps the picture)

#include <windows.h>

#include <benchmark/benchmark.h>

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>
#include <string>
#include <vector>

#include "benchfiles.h"
#include "coredll/dialogs/dlgbuilder.h"
#include "coredll/dialogs/dlgtemplate.h"
#include "device/store.h"
#include "device/text.h"
#include "fileio.h"
#include "windowpicture.h"

namespace {

constexpr int kWidth = 480, kHeight = 800;

enum class Kind { Static, Button, DefButton, Check, Radio, Edit, Combo };

struct Control {
    Kind kind;
    int x, y, w, h;
    const char *text;
};

// The dialog, in pixels of the 192-dpi screen.
const Control kControls[] = {
    {Kind::Static, 16, 16, 448, 40, "Video call forwarding"},
    {Kind::Check, 16, 72, 448, 44, "Forward all video calls"},
    {Kind::Static, 16, 124, 140, 40, "Number:"},
    {Kind::Edit, 164, 120, 300, 48, "+49 30 1234567"},
    {Kind::Check, 16, 184, 448, 44, "Forward when busy"},
    {Kind::Check, 16, 236, 448, 44, "Forward when not answered"},
    {Kind::Static, 16, 292, 140, 40, "Delay:"},
    {Kind::Combo, 164, 288, 300, 48, "20 seconds"},
    {Kind::Check, 16, 352, 448, 44, "Forward when unreachable"},
    {Kind::Radio, 16, 404, 448, 44, "Ask the network each time"},
    {Kind::Check, 16, 456, 448, 44, "Show the forwarding icon"},
    {Kind::Static, 16, 512, 448, 80, "The network keeps these settings; changing them takes a few seconds."},
    {Kind::DefButton, 16, 720, 140, 56, "OK"},
    {Kind::Button, 170, 720, 140, 56, "Retry"},
    {Kind::Button, 324, 720, 140, 56, "Cancel"},
};
static_assert(sizeof kControls / sizeof kControls[0] == 15, "a 15-control dialog");

// The class atom and the style of each kind of control.
struct KindStyle {
    WORD atom;
    DWORD style;
};
KindStyle StyleOf(Kind k)
{
    switch (k) {
    case Kind::Static: return {wince::kAtomStatic, SS_LEFT};
    case Kind::Button: return {wince::kAtomButton, WS_TABSTOP | BS_PUSHBUTTON};
    case Kind::DefButton: return {wince::kAtomButton, WS_TABSTOP | BS_DEFPUSHBUTTON};
    case Kind::Check: return {wince::kAtomButton, WS_TABSTOP | BS_AUTOCHECKBOX};
    case Kind::Radio: return {wince::kAtomButton, WS_TABSTOP | BS_AUTORADIOBUTTON};
    case Kind::Edit: return {wince::kAtomEdit, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL};
    case Kind::Combo: return {wince::kAtomComboBox, WS_TABSTOP | CBS_DROPDOWNLIST};
    }
    return {wince::kAtomStatic, 0};
}

void AddControls(wince::DlgTemplateBuilder *b)
{
    for (size_t i = 0; i < 15; ++i) {
        const Control &c = kControls[i];
        const KindStyle k = StyleOf(c.kind);
        const WORD id = c.kind == Kind::DefButton ? (WORD)IDOK : (WORD)(100 + i);
        // A drop-down list's height includes its open list.
        const int h = c.kind == Kind::Combo ? c.h * 4 : c.h;
        b->Item(k.atom, id, WS_CHILD | WS_VISIBLE | k.style, (short)c.x, (short)c.y, (short)c.w, (short)h,
                device::ToUtf16(c.text));
    }
}

INT_PTR CALLBACK FillProc(HWND dlg, UINT msg, WPARAM, LPARAM)
{
    if (msg != WM_INITDIALOG)
        return FALSE;
    // What a user would see: boxes ticked, a delay chosen.
    CheckDlgButton(dlg, 101, BST_CHECKED);
    CheckDlgButton(dlg, 105, BST_CHECKED);
    HWND combo = GetDlgItem(dlg, 107);
    for (const char16_t *t : {u"5 seconds", u"10 seconds", u"20 seconds", u"30 seconds"})
        SendMessageW(combo, CB_ADDSTRING, 0, (LPARAM)t);
    SendMessageW(combo, CB_SETCURSEL, 2, 0);
    return TRUE;
}

struct Dialog {
    HWND host = nullptr, dlg = nullptr;
    Dialog()
    {
        wince::DlgTemplateBuilder b(WS_POPUP | DS_SETFONT | 0x8000 /* DS_USEPIXELS */, 0, 0, 0, kWidth, kHeight,
                                    u"Forwarding", u"Tahoma", 9);
        AddControls(&b);
        host = CreateWindowExW(0, WC_STATIC, u"", WS_POPUP, 0, 0, kWidth, kHeight, nullptr, nullptr, nullptr,
                               nullptr);
        dlg = CreateDialogIndirectParamW(nullptr, (LPCDLGTEMPLATEW)b.Template(), host, FillProc, 0);
    }
    ~Dialog()
    {
        if (dlg)
            DestroyWindow(dlg);
        if (host)
            DestroyWindow(host);
    }
};

void BM_DialogRepaintIntoMemoryDc(benchmark::State &state)
{
    Dialog d;
    handset::Picture pic(kWidth, kHeight);
    if (!d.dlg || !pic.ok()) {
        state.SkipWithError("the dialog or the picture could not be made");
        return;
    }
    int children = 0;
    for (HWND c = GetWindow(d.dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        ++children;
    for (auto _ : state)
        handset::DrawWindowTree(pic.dc(), d.dlg, 0, 0);
    state.counters["controls"] = children;
    // The figure counts only when the controls drew: the pixels that differ
    // from the dialog's background.
    int drawn = 0;
    const uint32_t background = pic.At(kWidth - 1, kHeight / 2);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            drawn += pic.At(x, y) != background;
    state.counters["drawn_pixels"] = drawn;
    if (drawn == 0)
        state.SkipWithError("the dialog drew nothing but its background");
    // DIALOGPAINT_PNG=FILE keeps the picture, to look at what was measured.
    if (const char *file = getenv("DIALOGPAINT_PNG")) {
        std::string png, why;
        if (!pic.Png(&png, &why) || !handset::WriteFileReplacing(file, png, &why))
            state.SkipWithError(why.c_str());
    }
}
BENCHMARK(BM_DialogRepaintIntoMemoryDc)->Unit(benchmark::kMicrosecond);

void Fill(cairo_t *cr, double x, double y, double w, double h, double grey)
{
    cairo_set_source_rgb(cr, grey, grey, grey);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
}

void Frame(cairo_t *cr, double x, double y, double w, double h)
{
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_rectangle(cr, x + 0.5, y + 0.5, w - 1, h - 1);
    cairo_stroke(cr);
}

void Text(cairo_t *cr, double x, double y, const char *t)
{
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, t);
}

// The drawing the controls do for this dialog, straight on a cairo image
// surface: the background, each control's face, frame, marks and text.
void PaintCairo(cairo_t *cr)
{
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr, 1);
    Fill(cr, 0, 0, kWidth, kHeight, 1);
    for (const Control &c : kControls) {
        const double base = c.y + c.h / 2.0 + 8;  // the baseline of a centred 24-pixel line
        switch (c.kind) {
        case Kind::Static:
            Fill(cr, c.x, c.y, c.w, c.h, 1);
            Text(cr, c.x, c.y + 24, c.text);
            break;
        case Kind::Button:
        case Kind::DefButton:
            Fill(cr, c.x, c.y, c.w, c.h, 0.85);
            Frame(cr, c.x, c.y, c.w, c.h);
            if (c.kind == Kind::DefButton)
                Frame(cr, c.x + 1, c.y + 1, c.w - 2, c.h - 2);
            Text(cr, c.x + c.w / 2.0 - 16, base, c.text);
            break;
        case Kind::Check:
        case Kind::Radio:
            Fill(cr, c.x, c.y, c.w, c.h, 1);
            Frame(cr, c.x + 2, c.y + 10, 24, 24);
            cairo_move_to(cr, c.x + 7.5, c.y + 22.5);
            cairo_line_to(cr, c.x + 12.5, c.y + 28.5);
            cairo_line_to(cr, c.x + 22.5, c.y + 15.5);
            cairo_stroke(cr);
            Text(cr, c.x + 34, base, c.text);
            break;
        case Kind::Edit:
        case Kind::Combo:
            Fill(cr, c.x, c.y, c.w, c.h, 1);
            Frame(cr, c.x, c.y, c.w, c.h);
            Text(cr, c.x + 6, base, c.text);
            if (c.kind == Kind::Combo) {
                cairo_move_to(cr, c.x + c.w - 30, c.y + 20);
                cairo_line_to(cr, c.x + c.w - 14, c.y + 20);
                cairo_line_to(cr, c.x + c.w - 22, c.y + 30);
                cairo_close_path(cr);
                cairo_fill(cr);
            }
            break;
        }
    }
}

void BM_SameDrawingStraightWithCairo(benchmark::State &state)
{
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&lib) != 0 || FT_New_Face(lib, "/usr/share/wine/fonts/tahoma.ttf", 0, &face) != 0) {
        state.SkipWithError("Tahoma (fonts-wine) cannot be opened");
        if (lib)
            FT_Done_FreeType(lib);
        return;
    }
    cairo_font_face_t *font = cairo_ft_font_face_create_for_ft_face(face, 0);
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    for (auto _ : state) {
        cairo_t *cr = cairo_create(surface);
        cairo_set_font_face(cr, font);
        cairo_set_font_size(cr, 24);
        PaintCairo(cr);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
    }
    cairo_surface_destroy(surface);
    cairo_font_face_destroy(font);
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
}
BENCHMARK(BM_SameDrawingStraightWithCairo)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv)
{
    if (!getenv("HANDSET_IMAGE")) {
        std::string dir = benchfiles::MakeTempDir("dialogpaint_bench");
        if (!dir.empty())
            setenv("HANDSET_IMAGE", dir.c_str(), 1);
    }
    if (device::Store *s = device::Store::Get())
        s->SetSetting("screen.size", "480x800");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
