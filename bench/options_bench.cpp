// The video-call options sheet (talkres's CreateVTOpt) in the process that
// owns a 480x800 screen, its publisher running:
//   BM_OpenTheOptionsSheet: CreateVTOpt asked of the host's UI thread, until
//     the sheet is up and its thread idle (every window painted);
//   BM_RotateWithTheSheetOpen: 480x800 to 800x480 and back, one
//     SetScreenSize an iteration, until every window has repainted;
//   BM_TapACheckBox: an automation tap on the page's check box 1020 until
//     the thread is idle and the box repainted.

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

typedef int(WINAPI *PFN_CreateVTOpt)(HWND);

std::atomic<DWORD> g_ui{0};
std::atomic<HWND> g_host{nullptr};
PFN_CreateVTOpt g_create = nullptr;

LRESULT CALLBACK HostProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_APP)
        return g_create(h);
    return DefWindowProcW(h, msg, wp, lp);
}

// The host's UI thread: a window whose WM_APP opens the sheet.
void HostThread()
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = HostProc;
    wc.lpszClassName = u"OptionsBenchHost";
    RegisterClassW(&wc);
    g_host = CreateWindowExW(0, u"OptionsBenchHost", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    g_ui = GetCurrentThreadId();
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0)
        DispatchMessageW(&m);
}

HWND OpenSheet()
{
    PostMessageW(g_host, WM_APP, 0, 0);
    HWND sheet = nullptr;
    while (!(sheet = wince::FindUiWindow(wince::WindowQuery().Class(u"PropSheet"))))
        std::this_thread::yield();
    wince::WaitForThreadIdle(g_ui, 5000);
    return sheet;
}

void CloseSheet(HWND sheet)
{
    PostMessageW(sheet, WM_COMMAND, IDCANCEL, 0);
    while (IsWindow(sheet))
        Sleep(0);
    wince::WaitForThreadIdle(g_ui, 5000);
}

void BM_OpenTheOptionsSheet(benchmark::State &state)
{
    for (auto _ : state) {
        HWND sheet = OpenSheet();
        state.PauseTiming();
        CloseSheet(sheet);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenTheOptionsSheet)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_RotateWithTheSheetOpen(benchmark::State &state)
{
    HWND sheet = OpenSheet();
    bool wide = false;
    for (auto _ : state) {
        wide = !wide;
        if (!wince::SetScreenSize(wide ? 800 : 480, wide ? 480 : 800)) {
            state.SkipWithError(wince::LastAutomationError().c_str());
            break;
        }
    }
    if (!IsWindow(sheet))
        state.SkipWithError("the sheet closed on rotation");
    wince::SetScreenSize(480, 800);
    CloseSheet(sheet);
}
BENCHMARK(BM_RotateWithTheSheetOpen)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_TapACheckBox(benchmark::State &state)
{
    HWND sheet = OpenSheet();
    wince::SheetState st;
    if (!wince::ReadSheet(sheet, &st) || !GetDlgItem(st.page, 1020)) {
        state.SkipWithError("no display options page");
        return;
    }
    HWND box = GetDlgItem(st.page, 1020);
    for (auto _ : state) {
        if (!wince::Click(box)) {
            state.SkipWithError(wince::LastAutomationError().c_str());
            break;
        }
    }
    CloseSheet(sheet);
}
BENCHMARK(BM_TapACheckBox)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char **argv)
{
    device::Store *s = benchfiles::ScreenBenchImage("options_bench");
    if (!s)
        return 1;
    HMODULE talkres = LoadLibraryW(u"talkres.dll");
    g_create = talkres ? (PFN_CreateVTOpt)(void (*)(void))GetProcAddressW(talkres, u"CreateVTOpt") : nullptr;
    if (!g_create) {
        fprintf(stderr, "options_bench: talkres.dll with CreateVTOpt is not in the image's \\Windows\n");
        return 1;
    }
    std::thread ui(HostThread);
    while (!g_ui)
        Sleep(1);
    wince::WaitForThreadIdle(g_ui, 5000);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PostThreadMessageW(g_ui, WM_QUIT, 0, 0);
    ui.join();
    FreeLibrary(talkres);
    wince::ReleaseScreen();
    return 0;
}
