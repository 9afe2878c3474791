// A full repaint of a 480x800 screen as a 15-control dialog draws it (the
// dialog's background, each control's background and frame, check boxes
// with their marks, a focus rectangle) through GDI's DCs, and the same
// fills and 1-pixel lines drawn straight with cairo in the same run: the
// difference is the GDI layer's overhead. Text is not in either yet.

#include <windows.h>

#include <benchmark/benchmark.h>

#include <cairo.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "benchfiles.h"
#include "device/store.h"

namespace {

constexpr int kWidth = 480, kHeight = 800;

// One control of the dialog: where it is, and whether it is a check box.
struct Control {
    RECT rc;
    bool check;
    bool focus;
};

std::vector<Control> Dialog()
{
    std::vector<Control> out;
    for (int i = 0; i < 15; ++i) {
        const int y = 60 + i * 46;
        out.push_back({{16, y, 464, y + 40}, i % 3 == 1, i == 4});
    }
    return out;
}

// Through GDI: a window DC per control (the viewport at the control's
// origin), as a paint handler would get one.
void PaintGdi(const std::vector<Control> &controls)
{
    HDC screen = GetDC(nullptr);
    RECT all = {0, 0, kWidth, kHeight};
    FillRect(screen, &all, GetSysColorBrush(COLOR_STATIC));
    for (const Control &c : controls) {
        const int w = c.rc.right - c.rc.left, h = c.rc.bottom - c.rc.top;
        SetViewportOrgEx(screen, c.rc.left, c.rc.top, nullptr);
        RECT bg = {0, 0, w, h};
        FillRect(screen, &bg, GetSysColorBrush(COLOR_WINDOW));
        SelectObject(screen, GetStockObject(BLACK_PEN));
        SelectObject(screen, GetStockObject(NULL_BRUSH));
        if (c.check) {
            Rectangle(screen, 4, 12, 30, 38);
            MoveToEx(screen, 9, 24, nullptr);
            LineTo(screen, 15, 31);
            LineTo(screen, 26, 16);
        } else {
            Rectangle(screen, 0, 0, w, h);
            MoveToEx(screen, 1, h - 2, nullptr);
            LineTo(screen, w - 1, h - 2);  // a shadow line
        }
        if (c.focus) {
            RECT f = {2, 2, w - 2, h - 2};
            DrawFocusRect(screen, &f);
        }
    }
    SetViewportOrgEx(screen, 0, 0, nullptr);
    ReleaseDC(nullptr, screen);
}

void Fill(cairo_t *cr, double x, double y, double w, double h)
{
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
}

void Line(cairo_t *cr, double x0, double y0, double x1, double y1)
{
    cairo_move_to(cr, x0 + 0.5, y0 + 0.5);
    cairo_line_to(cr, x1 + 0.5, y1 + 0.5);
    cairo_stroke(cr);
}

// The same drawing straight with cairo (antialiasing off, 1-pixel lines
// on pixel centres; the focus rectangle as a dashed XOR-free frame).
void PaintCairo(cairo_surface_t *surface, const std::vector<Control> &controls)
{
    cairo_t *cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr, 1);
    cairo_set_source_rgb(cr, 1, 1, 1);
    Fill(cr, 0, 0, kWidth, kHeight);
    for (const Control &c : controls) {
        const double x = c.rc.left, y = c.rc.top, w = c.rc.right - c.rc.left, h = c.rc.bottom - c.rc.top;
        cairo_set_source_rgb(cr, 1, 1, 1);
        Fill(cr, x, y, w, h);
        cairo_set_source_rgb(cr, 0, 0, 0);
        if (c.check) {
            cairo_rectangle(cr, x + 4.5, y + 12.5, 25, 25);
            cairo_stroke(cr);
            Line(cr, x + 9, y + 24, x + 15, y + 31);
            Line(cr, x + 15, y + 31, x + 26, y + 16);
        } else {
            cairo_rectangle(cr, x + 0.5, y + 0.5, w - 1, h - 1);
            cairo_stroke(cr);
            Line(cr, x + 1, y + h - 2, x + w - 1, y + h - 2);
        }
        if (c.focus) {
            const double dash[] = {1, 1};
            cairo_set_dash(cr, dash, 2, 0);
            cairo_rectangle(cr, x + 2.5, y + 2.5, w - 5, h - 5);
            cairo_stroke(cr);
            cairo_set_dash(cr, nullptr, 0, 0);
        }
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
}

void BM_RepaintDialogThroughGdi(benchmark::State &state)
{
    const std::vector<Control> controls = Dialog();
    for (auto _ : state)
        PaintGdi(controls);
    HDC screen = GetDC(nullptr);
    if (GetDeviceCaps(screen, HORZRES) != kWidth)
        state.SkipWithError("the screen is not 480x800");
    ReleaseDC(nullptr, screen);
}
BENCHMARK(BM_RepaintDialogThroughGdi)->Unit(benchmark::kMicrosecond);

void BM_RepaintDialogStraightWithCairo(benchmark::State &state)
{
    const std::vector<Control> controls = Dialog();
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    for (auto _ : state)
        PaintCairo(surface, controls);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_RepaintDialogStraightWithCairo)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv)
{
    std::string dir;
    if (!getenv("HANDSET_IMAGE")) {
        dir = benchfiles::MakeTempDir("gdi_bench");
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
