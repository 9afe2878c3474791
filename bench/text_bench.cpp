// The text layer's costs (Google Benchmark): DrawTextW's layout engine
// drawing a 40-character line with DT_WORD_ELLIPSIS into a rectangle too
// small for it on a 480x800 RGB24 surface, and the same line measured only
// (DT_CALCRECT). Run: build/bin/text_bench

#include <benchmark/benchmark.h>
#include <cairo.h>

#include "coredll/gdi/font.h"
#include "coredll/gdi/text.h"

namespace {

const char16_t kLine[] = u"Forward incoming calls to +49 30 1234567";  // 40 characters
static_assert(sizeof(kLine) / sizeof(kLine[0]) == 41, "a 40-character line");

std::shared_ptr<const wince::gdi::RealizedFont> Font()
{
    wince::gdi::FontRequest r;
    r.lfHeight = -21;  // Tahoma 8 points at 192 dpi
    r.lfFaceName = u"Tahoma";
    return wince::gdi::RealizeFont(r, 192);
}

void BM_DrawTextWordEllipsis(benchmark::State &state)
{
    cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 480, 800);
    cairo_t *cr = cairo_create(s);
    auto f = Font();
    wince::gdi::TextStyle style;
    for (auto _ : state) {
        RECT r = {20, 300, 220, 340};
        benchmark::DoNotOptimize(wince::gdi::DrawTextLayout(cr, *f, style, kLine, 40, &r,
                                                            DT_SINGLELINE | DT_VCENTER | DT_WORD_ELLIPSIS));
    }
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}
BENCHMARK(BM_DrawTextWordEllipsis)->Unit(benchmark::kMicrosecond);

void BM_CalcRectWordEllipsis(benchmark::State &state)
{
    auto f = Font();
    wince::gdi::TextStyle style;
    for (auto _ : state) {
        RECT r = {20, 300, 220, 340};
        benchmark::DoNotOptimize(wince::gdi::DrawTextLayout(nullptr, *f, style, kLine, 40, &r,
                                                            DT_SINGLELINE | DT_WORD_ELLIPSIS | DT_CALCRECT));
    }
}
BENCHMARK(BM_CalcRectWordEllipsis)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
