// The video-telephony stand-in's own cost: a forwarding query and an update
// from Velmor3GVT_GetCF / Velmor3GVT_SetCF to the WM_CFRESULT in the
// caller's queue, with the simulated network's delay set to 0, so what is
// measured is the library's thread, the network's state in the image and the
// completion's way back.
//
//   build/bin/vtservices_bench

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <velmor3gvt.h>
#include <windows.h>

#include <string>

#include "device/store.h"
#include "network.h"

namespace {

struct Library {
    Library()
    {
        char tmpl[] = "/tmp/vtservices-bench-XXXXXX";
        dir = mkdtemp(tmpl);
        setenv("HANDSET_IMAGE", dir.c_str(), 1);
        device::Store *store = device::Store::Get();
        vtnet::SetDelay(store, 0);
        vtnet::NetworkState state;
        state.conditions[vtnet::kBusy].active = true;
        state.conditions[vtnet::kBusy].number = u"+49 30 1234";
        vtnet::SaveState(store, state);
        lib = LoadLibraryW(u"Velmor3GVT.dll");
        get_cf = (PFN_VELMOR3GVT_GETCF)(void (*)())GetProcAddressW(lib, u"Velmor3GVT_GetCF");
        set_cf = (PFN_VELMOR3GVT_SETCF)(void (*)())GetProcAddressW(lib, u"Velmor3GVT_SetCF");
        WNDCLASSW wc = {};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"VTServicesBench";
        RegisterClassW(&wc);
        hwnd = CreateWindowExW(0, u"VTServicesBench", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    }
    // Waits for the completion in this thread's queue.
    WPARAM Wait()
    {
        MSG m;
        while (GetMessageW(&m, hwnd, 0, 0) > 0)
            if (m.message == WM_CFRESULT)
                return m.wParam;
        return 0;
    }
    std::string dir;
    HMODULE lib = nullptr;
    PFN_VELMOR3GVT_GETCF get_cf = nullptr;
    PFN_VELMOR3GVT_SETCF set_cf = nullptr;
    HWND hwnd = nullptr;
};

Library &TheLibrary()
{
    static Library *library = new Library();
    return *library;
}

void BM_QueryRoundTrip(benchmark::State &state)
{
    Library &l = TheLibrary();
    VideoCFRequest request = {};
    request.hwndNotify = l.hwnd;
    request.uNotifyMsg = WM_CFRESULT;
    request.AllCall.bSelected = request.Busy.bSelected = request.NoAns.bSelected = request.Unavailable.bSelected = 1;
    for (auto _ : state) {
        l.get_cf(&request);
        if (l.Wait() != CF_QUERY_DONE)
            state.SkipWithError("the query failed");
    }
}
BENCHMARK(BM_QueryRoundTrip)->Unit(benchmark::kMicrosecond);

void BM_UpdateRoundTrip(benchmark::State &state)
{
    Library &l = TheLibrary();
    VideoCFRequest request = {};
    request.hwndNotify = l.hwnd;
    request.uNotifyMsg = WM_CFRESULT;
    request.NoAns.bSelected = 1;
    request.NoAns.bActive = 1;
    request.dwNoAnsTime = 20;
    std::u16string number = u"0800 123";
    number.copy(request.NoAns.szNumber, CF_NUMBER_UNITS - 1);
    for (auto _ : state) {
        l.set_cf(&request);
        if (l.Wait() != CF_SET_DONE)
            state.SkipWithError("the update failed");
    }
}
BENCHMARK(BM_UpdateRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
