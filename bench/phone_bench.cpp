// The phone's Talk key, measured as the user meets it:
//
//   BM_TalkToDialled   from the Talk key reaching the phone's window (with a
//                      number in the accumulator) until the phone service
//                      has dialled the call (its call.dialled event), with
//                      dialhook as the registered preprocessor and dpext
//                      loaded, on a fresh image (goal: median <= 20 ms)
//
// Each call is timed on its own (manual time); the counters p50_ms and
// p99_ms are the median and the 99th percentile. Between calls the phone
// ends the call and the next number is typed (not timed).
//
//   build/bin/phone_bench

#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <dialpreproc.h>

#include "coredll/automation/automation.h"
#include "device/store.h"
#include "phoneapp/phone.h"

namespace {

using Clock = std::chrono::steady_clock;

bool NewImage()
{
    char tmpl[] = "/tmp/phone-bench-XXXXXX";
    const char *dir = mkdtemp(tmpl);
    if (!dir)
        return false;
    device::SwitchImage(dir);
    HKEY k;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, DIALPREPROC_KEY, 0, nullptr, 0, 0, nullptr, &k, nullptr) != 0)
        return false;
    const char16_t dll[] = u"dialhook.dll";
    RegSetValueExW(k, DIALPREPROC_VALUE, 0, REG_SZ, (const BYTE *)dll, sizeof dll);
    RegCloseKey(k);
    return true;
}

void BM_TalkToDialled(benchmark::State &state)
{
    if (!NewImage()) {
        state.SkipWithError("cannot make an image");
        return;
    }
    std::mutex mu;
    std::condition_variable cv;
    int dialled = 0;
    phoneapp::Phone phone;
    phone.set_call_observer([&](const device::CallRow &, bool taken) {
        if (taken)
            return;
        std::lock_guard<std::mutex> lock(mu);
        ++dialled;
        cv.notify_all();
    });
    std::string why;
    if (!phone.Start(&why)) {
        state.SkipWithError(("the phone does not start: " + why).c_str());
        return;
    }
    std::vector<double> ms;
    for (auto _ : state) {
        for (const char *d = "0301234567"; *d; ++d)
            wince::PressKey(phone.window(), (BYTE)*d);
        int before;
        {
            std::lock_guard<std::mutex> lock(mu);
            before = dialled;
        }
        const auto start = Clock::now();
        // As the screen's owner delivers a key: posted to the focus window.
        PostMessageW(phone.window(), WM_KEYDOWN, VK_TTALK, 1);
        PostMessageW(phone.window(), WM_KEYUP, VK_TTALK, (LPARAM)0xC0000001u);
        bool got;
        {
            std::unique_lock<std::mutex> lock(mu);
            got = cv.wait_for(lock, std::chrono::seconds(5), [&] { return dialled > before; });
        }
        const double took = std::chrono::duration<double>(Clock::now() - start).count();
        if (!got) {
            state.SkipWithError("the call was not dialled within 5 s");
            break;
        }
        state.SetIterationTime(took);
        ms.push_back(took * 1000);
        // The call set up, then ended (not timed).
        phoneapp::PhoneState s;
        for (int i = 0; i < 5000 && !(phone.Snapshot(&s) && s.in_call); i++)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        wince::PressKey(phone.window(), VK_TEND);
    }
    phone.Stop();
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}
BENCHMARK(BM_TalkToDialled)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace

BENCHMARK_MAIN();
