// A rotation of a 480x800 screen to 800x480 and back with a maximized
// dialog of 15 controls open, in the process that owns the screen (its
// publisher running): each iteration is one SetScreenSize, timed until every
// window has been repainted (the UI threads idle, the shell's included).

#include <windows.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "benchscreen.h"
#include "coredll/automation/automation.h"
#include "coredll/platform.h"
#include "device/store.h"

namespace {

std::atomic<DWORD> g_ui{0};
std::atomic<HWND> g_dialog{nullptr};

// The dialog's thread: a maximized dialog with 15 controls of the standard
// classes, and its message loop.
void DialogThread()
{
    HWND d = CreateWindowExW(0, WC_DIALOG, u"Rotation", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    const char16_t *classes[] = {u"static", u"button", u"edit"};
    for (int i = 0; i < 15; ++i)
        CreateWindowExW(0, classes[i % 3], u"Control", WS_CHILD | WS_VISIBLE, 16, 10 + i * 40, 400, 32, d,
                        (HMENU)(INT_PTR)(100 + i), nullptr, nullptr);
    ShowWindow(d, SW_MAXIMIZE);
    g_dialog = d;
    g_ui = GetCurrentThreadId();
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0)
        DispatchMessageW(&m);
    DestroyWindow(d);
}

void BM_RotateWithADialogOpen(benchmark::State &state)
{
    bool wide = false;
    for (auto _ : state) {
        wide = !wide;
        if (!wince::SetScreenSize(wide ? 800 : 480, wide ? 480 : 800)) {
            state.SkipWithError(wince::LastAutomationError().c_str());
            break;
        }
    }
}
BENCHMARK(BM_RotateWithADialogOpen)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char **argv)
{
    device::Store *s = benchfiles::ScreenBenchImage("rotation_bench");
    if (!s)
        return 1;
    std::thread ui(DialogThread);
    while (!g_ui)
        Sleep(1);
    wince::WaitForThreadIdle(g_ui, 5000);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PostThreadMessageW(g_ui, WM_QUIT, 0, 0);
    ui.join();
    wince::ReleaseScreen();
    return 0;
}
