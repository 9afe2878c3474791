// Video-call forwarding's road in the process that owns a 480x800 screen,
// its publisher running, against the video-telephony stand-in answering at
// once (network delay 0):
//   BM_OpenTheForwardingSettings: a tap on the call-services page's Open
//     (the entry selected) until the forwarding settings sheet is up over
//     the options sheet and its thread idle (every window painted): the
//     query dialog, the stand-in's answer and the settings sheet.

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
#include "network.h"

namespace {

typedef int(WINAPI *PFN_CreateVTOpt)(HWND);

std::atomic<DWORD> g_ui{0};
PFN_CreateVTOpt g_create = nullptr;

// The host's UI thread: the options sheet, until it is cancelled.
void HostThread()
{
    MSG m;
    PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
    g_ui = GetCurrentThreadId();
    g_create(nullptr);
    while (GetMessageW(&m, nullptr, 0, 0) > 0)
        DispatchMessageW(&m);
}

size_t SheetCount()
{
    return wince::FindWindows(wince::WindowQuery().Class(u"PropSheet").TopLevel().Thread(g_ui)).size();
}

// Waits (up to five seconds) until the UI thread shows that many sheets
// and is idle.
bool WaitForSheets(size_t n)
{
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 5000) {
        if (SheetCount() == n && wince::WaitForThreadIdle(g_ui, 5000) && SheetCount() == n)
            return true;
        std::this_thread::yield();
    }
    return false;
}

void BM_OpenTheForwardingSettings(benchmark::State &state)
{
    HWND sheet = wince::WaitForUiWindow(wince::WindowQuery().Class(u"PropSheet"));
    wince::SheetState st;
    if (!sheet || !wince::ChooseTabText(sheet, u"Call services") || !wince::ReadSheet(sheet, &st) ||
        !wince::ChooseItem(GetDlgItem(st.page, 7206), 0)) {
        state.SkipWithError("no call-services page");
        return;
    }
    HWND open = GetDlgItem(st.page, 7205);
    for (auto _ : state) {
        if (!wince::Click(open) || !WaitForSheets(2)) {
            state.SkipWithError("the forwarding settings sheet did not come up");
            break;
        }
        state.PauseTiming();
        HWND settings = wince::FindWindows(wince::WindowQuery().Class(u"PropSheet").TopLevel().Thread(g_ui))[0];
        PostMessageW(settings, WM_COMMAND, IDCANCEL, 0);
        WaitForSheets(1);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenTheForwardingSettings)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char **argv)
{
    device::Store *s = benchfiles::ScreenBenchImage("cfpages_bench");
    if (!s)
        return 1;
    if (!vtnet::SetDelay(s, 0)) {
        fprintf(stderr, "cfpages_bench: cannot set the network's delay\n");
        return 1;
    }
    // The network the settings sheet shows: two conditions on.
    vtnet::NetworkState net;
    net.conditions[vtnet::kNoAns].active = true;
    net.conditions[vtnet::kNoAns].number = u"+493012345670";
    net.conditions[vtnet::kBusy].active = true;
    net.conditions[vtnet::kBusy].number = u"+491701234567";
    vtnet::SaveState(s, net);
    HMODULE talkres = LoadLibraryW(u"talkres.dll");
    g_create = talkres ? (PFN_CreateVTOpt)(void (*)(void))GetProcAddressW(talkres, u"CreateVTOpt") : nullptr;
    if (!g_create) {
        fprintf(stderr, "cfpages_bench: talkres.dll with CreateVTOpt is not in the image's \\Windows\n");
        return 1;
    }
    std::thread ui(HostThread);
    while (!g_ui)
        Sleep(1);
    WaitForSheets(1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    HWND sheet = wince::FindUiWindow(wince::WindowQuery().Class(u"PropSheet"));
    if (sheet)
        PostMessageW(sheet, WM_COMMAND, IDCANCEL, 0);
    WaitForSheets(0);
    PostThreadMessageW(g_ui, WM_QUIT, 0, 0);
    ui.join();
    FreeLibrary(talkres);
    wince::ReleaseScreen();
    return 0;
}
