// Registry benchmarks: what a read, a write and the settings functions of
// talkres cost on an image in a fresh folder on local disk: a query through
// an open handle, the open-query-close and create-query-close rounds of the
// settings readers, a query after another connection's write (the cache
// dropped), a query between debug outputs, a write, GetVTOptSetting and
// IsVTRegistered; beside the cached query, the same lookup in an in-process
// hash map (folding the name as the cache does), so the two compare within
// one run; full enumeration passes over a key of 10,000 values and one of
// 10,000 subkeys.
//
// talkres's GetVTOptSetting, VTRegister and IsVTRegistered are called
// through LoadLibraryW + GetProcAddressW, as the host does.
//
// Run with --benchmark_repetitions=N and read the median aggregate. The image
// folder is made under $BENCH_TMPDIR, else $TMPDIR, else /tmp; keep it off
// tmpfs, since the figures are meant for local disk.

#include <benchmark/benchmark.h>
#include <windows.h>

#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <memory>
#include <string>
#include <unordered_map>

#include "device/eventlog.h"
#include "device/store.h"
#include "device/text.h"
#include "handset/hostrecords.h"

namespace {

// The records and exports of talkres as the host declares them.
using host::GetVTOptSettingFn;
using host::IsVTRegisteredFn;
using host::VTOptSetting;
using host::VTRegisterFn;

GetVTOptSettingFn g_get_opt = nullptr;
IsVTRegisteredFn g_is_registered = nullptr;
VTRegisterFn g_register = nullptr;
std::string g_image;

// --- The image ---------------------------------------------------------------

int RemoveEntry(const char *path, const struct stat *, int, struct FTW *) { return remove(path); }

void RemoveImage()
{
    if (!g_image.empty())
        nftw(g_image.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

bool MakeImage()
{
    const char *base = getenv("BENCH_TMPDIR");
    if (!base || !*base)
        base = getenv("TMPDIR");
    if (!base || !*base)
        base = "/tmp";
    std::string tmpl = std::string(base) + "/registry-bench-XXXXXX";
    if (!mkdtemp(&tmpl[0])) {
        fprintf(stderr, "cannot make an image folder under %s\n", base);
        return false;
    }
    g_image = tmpl;
    device::SwitchImage(g_image);
    atexit(RemoveImage);
    return true;
}

// The values the settings functions read, as a provisioned device has them.
void Provision()
{
    HKEY k;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Velmor\\Phone", 0, nullptr, 0, 0, nullptr, &k, nullptr) !=
        ERROR_SUCCESS) {
        fprintf(stderr, "cannot create the phone key in %s\n", g_image.c_str());
        exit(1);
    }
    const struct {
        LPCWSTR name;
        DWORD value;
    } dwords[] = {{u"bShowCallTime", 1}, {u"bShowPhoneNum_Name", 0}, {u"bMirrorCamera", 1},
                  {u"bAcceptVideoCallMuteVideo", 1}, {u"bMakeVideoCallMuteVideo", 0}, {u"MuteVideo", 2},
                  {u"ViewMode", 1}, {u"BenchValue", 42}};
    for (const auto &d : dwords)
        RegSetValueExW(k, d.name, 0, REG_DWORD, (const BYTE *)&d.value, 4);
    const WCHAR pic[] = u"\\My Documents\\My Pictures\\mute.jpg";
    RegSetValueExW(k, u"PicFileName", 0, REG_SZ, (const BYTE *)pic, sizeof pic);
    RegCloseKey(k);
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"System\\GDI\\Rotation", 0, nullptr, 0, 0, nullptr, &k, nullptr) ==
        ERROR_SUCCESS) {
        DWORD angle = 90;
        RegSetValueExW(k, u"Angle", 0, REG_DWORD, (const BYTE *)&angle, 4);
        RegCloseKey(k);
    }
}

void BindTalkres()
{
    HMODULE m = LoadLibraryW(u"talkres.dll");
    if (!m)
        return;
    g_get_opt = (GetVTOptSettingFn)(void (*)())GetProcAddressW(m, u"GetVTOptSetting");
    g_is_registered = (IsVTRegisteredFn)(void (*)())GetProcAddressW(m, u"IsVTRegistered");
    g_register = (VTRegisterFn)(void (*)())GetProcAddressW(m, u"VTRegister");
}

HKEY OpenPhoneKey()
{
    HKEY k = nullptr;
    RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Velmor\\Phone", 0, 0, &k);
    return k;
}

// --- Benchmarks ----------------------------------------------------------------

// Where most of an iteration is set-up (another write, a debug output, the
// request to test), only the measured part is timed, by the wall clock
// (these benchmarks use manual time), and the iteration count is fixed:
// pausing the library's timers costs more than a cached query, and with a
// tiny timed part the library would run millions of iterations.
template <typename F>
void TimePart(benchmark::State &state, F f)
{
    auto t0 = std::chrono::steady_clock::now();
    f();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
}

void BM_QueryDwordOpenHandle(benchmark::State &state)
{
    HKEY k = OpenPhoneKey();
    DWORD v = 0, size = 4, type = 0;
    for (auto _ : state) {
        size = 4;
        LONG r = RegQueryValueExW(k, u"BenchValue", nullptr, &type, (BYTE *)&v, &size);
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(v);
    }
    if (v != 42)
        state.SkipWithError("the stored value did not read back");
    RegCloseKey(k);
}
BENCHMARK(BM_QueryDwordOpenHandle);

// The floor a cached query is measured against: the same value name looked
// up in an in-process hash map of the key's values, its name folded first
// (the cache compares folded names too) and the data copied out.
void BM_QueryBaselineHashMap(benchmark::State &state)
{
    struct Stored {
        uint32_t type;
        std::string data;
    };
    std::unordered_map<std::u16string, Stored> values;
    const DWORD stored = 42;
    for (const char16_t *name : {u"bshowcalltime", u"bshowphonenum_name", u"bmirrorcamera",
                                 u"bacceptvideocallmutevideo", u"bmakevideocallmutevideo", u"mutevideo", u"viewmode",
                                 u"benchvalue", u"picfilename"})
        values[name] = Stored{REG_DWORD, std::string((const char *)&stored, 4)};
    std::u16string folded;
    DWORD v = 0, size = 4, type = 0;
    for (auto _ : state) {
        const char16_t *name = u"BenchValue";
        benchmark::DoNotOptimize(name);
        folded.clear();
        // ASCII folded inline and the rest by the table, as the cache's
        // folding does.
        for (const char16_t *p = name; *p; ++p)
            folded.push_back(*p < 0x80 ? (char16_t)(*p >= u'A' && *p <= u'Z' ? *p + 32 : *p)
                                       : (char16_t)device::FoldCodePoint(*p));
        auto it = values.find(folded);
        size = 4;
        if (it != values.end() && it->second.data.size() <= size) {
            type = it->second.type;
            memcpy(&v, it->second.data.data(), it->second.data.size());
            size = (DWORD)it->second.data.size();
        }
        benchmark::DoNotOptimize(v);
        benchmark::DoNotOptimize(type);
    }
    if (v != 42)
        state.SkipWithError("the stored value did not read back");
}
BENCHMARK(BM_QueryBaselineHashMap);

// The round of a settings reader: reach the key (open- or create-access),
// one query, close.
void ReachQueryClose(benchmark::State &state, bool create)
{
    DWORD v = 0;
    for (auto _ : state) {
        HKEY k;
        LONG r = create ? RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Velmor\\Phone", 0, nullptr, 0, 0, nullptr,
                                          &k, nullptr)
                        : RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Velmor\\Phone", 0, 0, &k);
        if (r == ERROR_SUCCESS) {
            DWORD size = 4;
            RegQueryValueExW(k, u"BenchValue", nullptr, nullptr, (BYTE *)&v, &size);
            RegCloseKey(k);
        }
        benchmark::DoNotOptimize(v);
    }
    if (v != 42)
        state.SkipWithError("the stored value did not read back");
}

void BM_OpenQueryClose(benchmark::State &state) { ReachQueryClose(state, false); }
BENCHMARK(BM_OpenQueryClose);

void BM_CreateQueryClose(benchmark::State &state) { ReachQueryClose(state, true); }
BENCHMARK(BM_CreateQueryClose);

// Another connection (as another process would) writes a value before each
// query, so every query finds its value cache dropped and reads the database.
void BM_QueryAfterOtherProcessWrite(benchmark::State &state)
{
    std::string error;
    std::unique_ptr<device::Store> other(device::Store::Open(g_image, &error));
    int64_t phone = 0;
    if (!other || other->FindChild(device::kRootLocalMachine, u"Software", &phone) != device::Status::Ok ||
        other->FindChild(phone, u"Velmor", &phone) != device::Status::Ok ||
        other->FindChild(phone, u"Phone", &phone) != device::Status::Ok) {
        state.SkipWithError("cannot open a second connection");
        return;
    }
    HKEY k = OpenPhoneKey();
    DWORD v = 0, n = 0;
    for (auto _ : state) {
        ++n;
        other->SetValue(phone, u"BenchOther", REG_DWORD, &n, 4);
        TimePart(state, [&] {
            DWORD size = 4;
            RegQueryValueExW(k, u"BenchValue", nullptr, nullptr, (BYTE *)&v, &size);
        });
        benchmark::DoNotOptimize(v);
    }
    RegCloseKey(k);
    if (v != 42)
        state.SkipWithError("the stored value did not read back");
}
BENCHMARK(BM_QueryAfterOtherProcessWrite)->UseManualTime()->Iterations(20000);

// A debug output written to the event log between queries: the log is not
// registry data, so the query stays a cache lookup.
void BM_QueryBetweenDebugOutputs(benchmark::State &state)
{
    HKEY k = OpenPhoneKey();
    DWORD v = 0;
    for (auto _ : state) {
        OutputDebugStringW(u"bench");
        device::FlushEvents();
        TimePart(state, [&] {
            DWORD size = 4;
            RegQueryValueExW(k, u"BenchValue", nullptr, nullptr, (BYTE *)&v, &size);
        });
        benchmark::DoNotOptimize(v);
    }
    RegCloseKey(k);
}
BENCHMARK(BM_QueryBetweenDebugOutputs)->UseManualTime()->Iterations(20000);

void BM_SetDword(benchmark::State &state)
{
    HKEY k = OpenPhoneKey();
    DWORD v = 0;
    for (auto _ : state) {
        ++v;
        LONG r = RegSetValueExW(k, u"BenchCounter", 0, REG_DWORD, (const BYTE *)&v, 4);
        benchmark::DoNotOptimize(r);
    }
    RegCloseKey(k);
}
BENCHMARK(BM_SetDword);

void BM_GetVTOptSetting(benchmark::State &state)
{
    if (!g_get_opt) {
        state.SkipWithError("talkres.dll or its GetVTOptSetting is missing");
        return;
    }
    VTOptSetting s;
    for (auto _ : state) {
        memset(&s, 0, sizeof s);
        g_get_opt(&s);
        benchmark::DoNotOptimize(s);
    }
    if (s.MuteVideo != 2 || s.Angle != 90 || s.PicFileName[0] != u'\\')
        state.SkipWithError("the options did not read back");
}
BENCHMARK(BM_GetVTOptSetting);

// A test of a request that is there, as the host makes it: register (outside
// the timing), then read, test and consume (three writes).
void BM_IsVTRegistered(benchmark::State &state)
{
    if (!g_is_registered || !g_register) {
        state.SkipWithError("talkres.dll or its VTRegister and IsVTRegistered are missing");
        return;
    }
    int passed = 0;
    for (auto _ : state) {
        g_register(7);
        DWORD callnow = 0;
        BOOL r = FALSE;
        TimePart(state, [&] { r = g_is_registered(60000, &callnow); });
        passed += r && callnow == 7;
    }
    if (passed != (int)state.iterations())
        state.SkipWithError("a registered request did not pass the test");
}
BENCHMARK(BM_IsVTRegistered)->UseManualTime()->Iterations(20000);

// --- Enumeration -----------------------------------------------------------

constexpr int kEnumEntries = 10000;

// A key of kEnumEntries values (Value00000 ...) or subkeys (Key00000 ...)
// under Software\Velmor\Bench, made once.
HKEY EnumKey(bool subkeys)
{
    HKEY k = nullptr;
    LPCWSTR path = subkeys ? u"Software\\Velmor\\Bench\\ManyKeys" : u"Software\\Velmor\\Bench\\ManyValues";
    DWORD disposition = 0;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, 0, nullptr, &k, &disposition) != ERROR_SUCCESS)
        return nullptr;
    if (disposition == REG_CREATED_NEW_KEY) {
        for (int i = 0; i < kEnumEntries; ++i) {
            char buf[16];
            snprintf(buf, sizeof buf, subkeys ? "Key%05d" : "Value%05d", i);
            std::u16string name(buf, buf + strlen(buf));
            if (subkeys) {
                HKEY sub;
                if (RegCreateKeyExW(k, name.c_str(), 0, nullptr, 0, 0, nullptr, &sub, nullptr) == ERROR_SUCCESS)
                    RegCloseKey(sub);
            } else {
                DWORD v = (DWORD)i;
                RegSetValueExW(k, name.c_str(), 0, REG_DWORD, (const BYTE *)&v, 4);
            }
        }
    }
    return k;
}

// One full RegEnumValueW pass (name, type and data of every value) per
// iteration.
void BM_EnumValues10000(benchmark::State &state)
{
    HKEY k = EnumKey(false);
    int seen = 0;
    for (auto _ : state) {
        seen = 0;
        for (DWORD i = 0;; ++i) {
            WCHAR name[64];
            DWORD cch = 64, type = 0, v = 0, cb = 4;
            LONG r = RegEnumValueW(k, i, name, &cch, nullptr, &type, (BYTE *)&v, &cb);
            if (r != ERROR_SUCCESS)
                break;
            ++seen;
        }
    }
    RegCloseKey(k);
    if (seen != kEnumEntries)
        state.SkipWithError("the pass did not see every value");
}
BENCHMARK(BM_EnumValues10000)->Unit(benchmark::kMillisecond);

// One full RegEnumKeyExW pass per iteration.
void BM_EnumKeys10000(benchmark::State &state)
{
    HKEY k = EnumKey(true);
    int seen = 0;
    for (auto _ : state) {
        seen = 0;
        for (DWORD i = 0;; ++i) {
            WCHAR name[64];
            DWORD cch = 64;
            LONG r = RegEnumKeyExW(k, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
            if (r != ERROR_SUCCESS)
                break;
            ++seen;
        }
    }
    RegCloseKey(k);
    if (seen != kEnumEntries)
        state.SkipWithError("the pass did not see every subkey");
}
BENCHMARK(BM_EnumKeys10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    if (!MakeImage())
        return 1;
    Provision();
    BindTalkres();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    fprintf(stderr, "image: %s\n", g_image.c_str());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
