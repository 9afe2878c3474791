// The dial road's costs, measured as the host meets them:
//
//   BM_PreprocessCallerIdOff   PreprocessDialRequestEx with SendCallID 0, the
//                              worker window on the host's UI thread and
//                              dpext.dll loaded (goal: median <= 30 us)
//   BM_PreprocessCallerIdOffBusyLog  the same while another thread of the
//                              process writes debug output without pause
//                              (the event writer commits all the while);
//                              events_per_s is that thread's rate
//   BM_PreprocessContact/N     the caller-ID branch, N contacts in the image,
//                              a number that matches (the call is placed)
//   BM_PreprocessStranger/N    the same with a number that does not match
//                              (goal: median <= 150 us at 10,000; at 100,000
//                              no more than twice that)
//   BM_RelayPairEightThreads   8 threads x 10,000 RelayPair on objects whose
//                              worker window belongs to the host's UI thread;
//                              checks every answer, every message once, the
//                              reference counts
//
// Each request is timed on its own; the counters p50_us and p99_us are the
// median and the 99th percentile of those times.
//
//   build/bin/dialroad_bench

#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <dialpreproc.h>
#include <objbase.h>
#include <pimstore.h>

#include "device/eventlog.h"
#include "device/store.h"
#include "pimstore/contacts.h"
#include "workerrelay.h"
#include "workerwindow.h"

namespace {

using Clock = std::chrono::steady_clock;

void NewImage()
{
    char tmpl[] = "/tmp/dialroad-bench-XXXXXX";
    const char *dir = mkdtemp(tmpl);
    if (!dir) {
        fprintf(stderr, "dialroad_bench: cannot make an image folder under /tmp\n");
        exit(1);
    }
    device::SwitchImage(dir);
}

void SetString(HKEY root, LPCWSTR path, LPCWSTR name, const std::u16string &data)
{
    HKEY k;
    RegCreateKeyExW(root, path, 0, nullptr, 0, 0, nullptr, &k, nullptr);
    RegSetValueExW(k, name, 0, REG_SZ, (const BYTE *)data.c_str(), (DWORD)(data.size() + 1) * 2);
    RegCloseKey(k);
}

void SetSendCallId(DWORD v)
{
    HKEY k;
    RegCreateKeyExW(HKEY_CURRENT_USER, u"ControlPanel\\Phone", 0, nullptr, 0, 0, nullptr, &k, nullptr);
    RegSetValueExW(k, u"SendCallID", 0, REG_DWORD, (const BYTE *)&v, 4);
    RegCloseKey(k);
}

void RegisterServer(REFCLSID clsid, const std::u16string &server)
{
    WCHAR guid[40];
    StringFromGUID2(clsid, guid, 40);
    std::u16string key = std::u16string(u"CLSID\\") + guid + u"\\InprocServer32";
    SetString(HKEY_CLASSES_ROOT, key.c_str(), nullptr, server);
}

// A fresh image with n contacts (+49 30 1000000, +49 30 1000001, ...), the
// contacts class registered, the host's worker window up and dialhook
// loaded with dpext.dll.
struct Road {
    explicit Road(int contacts, DWORD send_call_id)
    {
        NewImage();
        RegisterServer(CLSID_Application, u"pimstore.dll");
        SetSendCallId(send_call_id);
        std::vector<pim::Contact> book(contacts);
        for (int i = 0; i < contacts; ++i) {
            book[i].name = u"Contact " + std::u16string(1, (char16_t)(u'A' + i % 26));
            std::string n = "+49 30 " + std::to_string(1000000 + i);
            book[i].numbers.push_back({"mobile", std::u16string(n.begin(), n.end())});
        }
        if (contacts)
            pim::AddContacts(book);
        ui.Start();
        hook = LoadLibraryW(u"dialhook.dll");
        preprocess = (PFN_PREPROCESSDIALREQUESTEX)GetProcAddressW(hook, u"PreprocessDialRequestEx");
        device::FlushEvents();
    }
    ~Road()
    {
        FreeLibrary(hook);
        ui.Stop();
        device::FlushEvents();
    }
    phoneapp::HostUiThread ui;
    HMODULE hook = nullptr;
    PFN_PREPROCESSDIALREQUESTEX preprocess = nullptr;
};

void Percentiles(benchmark::State &state, std::vector<double> &us)
{
    if (us.empty())
        return;
    std::sort(us.begin(), us.end());
    state.counters["p50_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

void RunRequests(benchmark::State &state, Road &road, const std::u16string &number)
{
    if (!road.preprocess) {
        state.SkipWithError("dialhook.dll is not loadable");
        return;
    }
    PHONEMAKECALLINFO rec;
    memset(&rec, 0, sizeof(rec));
    rec.cbSize = 28;
    rec.dwFlags = PMCF_DEFAULT;
    rec.pszDestAddress = number.c_str();
    std::vector<double> us;
    us.reserve(1 << 16);
    DWORD id = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        benchmark::DoNotOptimize(road.preprocess(++id, number.c_str(), 0, &rec));
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    Percentiles(state, us);
}

void BM_PreprocessCallerIdOff(benchmark::State &state)
{
    Road road(0, 0);
    RunRequests(state, road, u"+49 30 1000000");
}
BENCHMARK(BM_PreprocessCallerIdOff)->Unit(benchmark::kMicrosecond);

void BM_PreprocessCallerIdOffBusyLog(benchmark::State &state)
{
    Road road(0, 0);
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> events{0};
    auto t0 = Clock::now();
    std::thread noisy([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            OutputDebugStringW(u"another thread's debug output, written all the while");
            events.fetch_add(1, std::memory_order_relaxed);
        }
    });
    RunRequests(state, road, u"+49 30 1000000");
    stop = true;
    noisy.join();
    state.counters["events_per_s"] =
        (double)events.load() / std::chrono::duration<double>(Clock::now() - t0).count();
}
BENCHMARK(BM_PreprocessCallerIdOffBusyLog)->Unit(benchmark::kMicrosecond);

void BM_PreprocessContact(benchmark::State &state)
{
    Road road((int)state.range(0), 1);
    RunRequests(state, road, u"030 " + std::u16string(u"1000") + u"777");  // national form of contact 777
}
BENCHMARK(BM_PreprocessContact)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_PreprocessStranger(benchmark::State &state)
{
    Road road((int)state.range(0), 1);
    RunRequests(state, road, u"+49 89 5550123");
}
BENCHMARK(BM_PreprocessStranger)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// What the worker window saw: (wparam, lparam) of each 1389, from the log.
std::vector<std::pair<uint32_t, uint32_t>> PairsSeen()
{
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const auto &e : device::ReadEvents(device::Store::Get(), 0, "worker.message")) {
        unsigned code = 0, w = 0, l = 0;
        if (sscanf(e.details.c_str(), "code=%u wparam=%u lparam=%u", &code, &w, &l) == 3 && code == 1389)
            out.emplace_back(w, l);
    }
    return out;
}

void BM_RelayPairEightThreads(benchmark::State &state)
{
    const int kThreads = 8, kCalls = 10000;
    NewImage();
    RegisterServer(CLSID_WorkerRelay, u"\\Windows\\matchpad.dll");
    device::Store::Get()->SetSetting("worker.answer.1389", "0x1389");
    // Every message is checked in the log afterwards: the log keeps all of
    // them (80,000 a round), not only the default's newest 100,000.
    device::Store::Get()->SetSetting("retention.events", "10000000");
    phoneapp::HostUiThread ui;
    ui.Start();
    std::atomic<long> wrong_answers{0}, wrong_counts{0};
    std::vector<double> us;
    std::mutex us_mu;
    size_t rounds = 0;
    for (auto _ : state) {
        ++rounds;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                CoInitializeEx(nullptr, COINIT_MULTITHREADED);
                IWorkerRelay *relay = nullptr;
                if (FAILED(CoCreateInstance(CLSID_WorkerRelay, nullptr, CLSCTX_INPROC_SERVER, IID_IWorkerRelay,
                                            (void **)&relay))) {
                    wrong_counts += kCalls;
                    CoUninitialize();
                    return;
                }
                std::vector<double> mine;
                mine.reserve(kCalls);
                for (int i = 0; i < kCalls; ++i) {
                    relay->AddRef();
                    auto t0 = Clock::now();
                    HRESULT hr = relay->RelayPair((DWORD)t + 1, (DWORD)i + 1);
                    mine.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
                    if (hr != 0x1389)
                        ++wrong_answers;
                    if (relay->Release() != 1)
                        ++wrong_counts;
                }
                if (relay->Release() != 0)
                    ++wrong_counts;
                CoUninitialize();
                std::lock_guard<std::mutex> lock(us_mu);
                us.insert(us.end(), mine.begin(), mine.end());
            });
        }
        for (auto &th : threads)
            th.join();
    }
    ui.Stop();
    std::vector<std::pair<uint32_t, uint32_t>> seen = PairsSeen();
    std::set<std::pair<uint32_t, uint32_t>> distinct(seen.begin(), seen.end());
    state.counters["calls"] = (double)kThreads * kCalls * rounds;
    state.counters["seen"] = (double)seen.size();
    state.counters["distinct"] = (double)distinct.size();
    state.counters["wrong_answers"] = (double)wrong_answers;
    state.counters["wrong_counts"] = (double)wrong_counts;
    // Every round sends the same pairs: each is seen once a round.
    if (wrong_answers || wrong_counts || seen.size() != (size_t)kThreads * kCalls * rounds ||
        distinct.size() != (size_t)kThreads * kCalls)
        state.SkipWithError("a relay was answered wrongly, a message lost or doubled, or a count off");
    Percentiles(state, us);
}
BENCHMARK(BM_RelayPairEightThreads)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
