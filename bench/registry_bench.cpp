// Registry costs as the settings functions see them: a cached query, the
// create-query-close round of a settings reader, a query after another
// process's write (the cache dropped), a query between debug outputs, and a
// write (one BEGIN IMMEDIATE transaction).
//
//   build/bin/registry_bench

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <windows.h>

#include <memory>
#include <string>

#include "device/eventlog.h"
#include "device/store.h"

namespace {

const WCHAR kPhone[] = TEXT("Software\\Velmor\\Phone");

struct Image {
    Image()
    {
        char tmpl[] = "/tmp/registry-bench-XXXXXX";
        dir = mkdtemp(tmpl);
        setenv("HANDSET_IMAGE", dir.c_str(), 1);
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, kPhone, 0, nullptr, 0, 0, nullptr, &key, nullptr);
        DWORD v = 1;
        RegSetValueExW(key, TEXT("bShowCallTime"), 0, REG_DWORD, (const BYTE *)&v, 4);
    }
    std::string dir;
    HKEY key = nullptr;
};

Image &TheImage()
{
    static Image *image = new Image();
    return *image;
}

DWORD Query(HKEY key)
{
    DWORD v = 0, size = 4;
    RegQueryValueExW(key, TEXT("bShowCallTime"), nullptr, nullptr, (BYTE *)&v, &size);
    return v;
}

void BM_QueryCached(benchmark::State &state)
{
    HKEY key = TheImage().key;
    for (auto _ : state)
        benchmark::DoNotOptimize(Query(key));
}
BENCHMARK(BM_QueryCached);

void BM_CreateQueryClose(benchmark::State &state)
{
    TheImage();
    for (auto _ : state) {
        HKEY k;
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, kPhone, 0, nullptr, 0, 0, nullptr, &k, nullptr);
        benchmark::DoNotOptimize(Query(k));
        RegCloseKey(k);
    }
}
BENCHMARK(BM_CreateQueryClose);

// Another connection (as another process would) writes a setting before each
// query, so every query finds its cache dropped and reads the database.
void BM_QueryAfterOtherProcessWrite(benchmark::State &state)
{
    HKEY key = TheImage().key;
    std::string error;
    std::unique_ptr<device::Store> other(device::Store::Open(TheImage().dir, &error));
    int64_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        other->SetSetting("bench.counter", std::to_string(++n));
        state.ResumeTiming();
        benchmark::DoNotOptimize(Query(key));
    }
}
BENCHMARK(BM_QueryAfterOtherProcessWrite);

// A debug output written to the log between queries.
void BM_QueryBetweenDebugOutputs(benchmark::State &state)
{
    HKEY key = TheImage().key;
    for (auto _ : state) {
        state.PauseTiming();
        OutputDebugStringW(TEXT("bench"));
        device::FlushEvents();
        state.ResumeTiming();
        benchmark::DoNotOptimize(Query(key));
    }
}
BENCHMARK(BM_QueryBetweenDebugOutputs);

void BM_SetValue(benchmark::State &state)
{
    HKEY key = TheImage().key;
    DWORD v = 0;
    for (auto _ : state) {
        ++v;
        RegSetValueExW(key, TEXT("VTCallSession"), 0, REG_DWORD, (const BYTE *)&v, 4);
    }
}
BENCHMARK(BM_SetValue);

}  // namespace

BENCHMARK_MAIN();
