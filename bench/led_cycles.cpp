// Reliability run of the blinking LED: TurnOnLED / TurnOffLED pairs in a row,
// through talkres.dll as the host calls them. Prints the time per pair and
// what is left behind: the process's threads (/proc/self/task), the open
// handles by kind, the LED's state and the thread and device events, which
// must pair up. Exits 1 when anything is left behind.
//
//   led_cycles [PAIRS]      default 1000; a second phase of PAIRS pairs
//                           waits for each thread's first command, so every
//                           pair opens and closes the device.
//
// Runs on HANDSET_IMAGE, or on a fresh temporary image.

#include <windows.h>

#include <ftw.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "coredll/platform.h"
#include "device/devicestate.h"
#include "device/eventlog.h"
#include "device/store.h"

namespace {

typedef HANDLE(WINAPI *TurnOnLEDFn)(void);
typedef BOOL(WINAPI *TurnOffLEDFn)(void);

std::string Handles(const std::map<std::string, int> &h)
{
    std::string s;
    for (const auto &kv : h)
        s += (s.empty() ? "" : " ") + kv.first + "=" + std::to_string(kv.second);
    return s.empty() ? "none" : s;
}

size_t Count(device::Store *store, const char *kind)
{
    return device::ReadEvents(store, 0, kind).size();
}

struct Phase {
    const char *name;
    int pairs;
    bool wait_first_command;
};

int RemoveEntry(const char *path, const struct stat *, int, struct FTW *) { return remove(path); }

}  // namespace

int main(int argc, char **argv)
{
    int pairs = argc > 1 ? atoi(argv[1]) : 1000;
    if (pairs <= 0) {
        fprintf(stderr, "usage: led_cycles [PAIRS]\n");
        return 2;
    }
    std::string temp;
    if (!getenv("HANDSET_IMAGE")) {
        char tmpl[] = "/tmp/led-cycles-XXXXXX";
        if (!mkdtemp(tmpl))
            return 1;
        temp = tmpl;
        setenv("HANDSET_IMAGE", tmpl, 1);
    }
    device::Store *store = device::Store::Get();
    if (!store) {
        fprintf(stderr, "led_cycles: cannot open the image\n");
        return 1;
    }
    HMODULE talkres = LoadLibraryW(u"talkres.dll");
    auto turn_on = (TurnOnLEDFn)(void (*)())GetProcAddressW(talkres, u"TurnOnLED");
    auto turn_off = (TurnOffLEDFn)(void (*)())GetProcAddressW(talkres, u"TurnOffLED");
    if (!turn_on || !turn_off) {
        fprintf(stderr, "led_cycles: talkres.dll or its LED exports are missing\n");
        return 1;
    }
    // The event writer's thread starts with the first event; start it first.
    OutputDebugStringW(u"led_cycles");
    device::FlushEvents();
    const int threads_before = wince::ProcessThreadCount();
    const auto handles_before = wince::OpenHandles();

    const Phase phases[] = {{"immediate", pairs, false}, {"first command", pairs, true}};
    int failures = 0;
    for (const Phase &phase : phases) {
        std::vector<double> us;
        us.reserve(phase.pairs);
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < phase.pairs; ++i) {
            auto t0 = std::chrono::steady_clock::now();
            if (!turn_on())
                ++failures;
            if (phase.wait_first_command) {
                for (int spin = 0; spin < 10000 && device::LedState(store) != "blink1"; ++spin)
                    Sleep(0);
            }
            turn_off();
            us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
        }
        double total_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::sort(us.begin(), us.end());
        double mean = 0;
        for (double v : us)
            mean += v;
        mean /= us.size();
        printf("%-14s %5d pairs  %8.1f ms  mean %7.1f us  median %7.1f us  p99 %7.1f us  max %7.1f us\n",
               phase.name, phase.pairs, total_ms, mean, us[us.size() / 2], us[(us.size() * 99) / 100], us.back());
    }

    // A joined thread can still be listed by the kernel for a moment after the
    // join returns; give the last one up to a second to be reaped.
    int threads_after = wince::ProcessThreadCount();
    for (int i = 0; i < 100 && threads_after != threads_before; ++i) {
        Sleep(10);
        threads_after = wince::ProcessThreadCount();
    }
    const auto handles_after = wince::OpenHandles();
    const std::string led = device::LedState(store);
    size_t creates = Count(store, "thread.create"), ends = Count(store, "thread.end");
    size_t opens = 0;
    for (const auto &e : device::ReadEvents(store, 0, "led.open"))
        opens += e.details.find("handle=") != std::string::npos;
    size_t closes = Count(store, "led.close"), commands = Count(store, "led.command");
    printf("threads        before %d  after %d\n", threads_before, threads_after);
    printf("handles        before %s  after %s\n", Handles(handles_before).c_str(), Handles(handles_after).c_str());
    printf("events         thread.create %zu  thread.end %zu  led.open %zu  led.close %zu  led.command %zu\n", creates,
           ends, opens, closes, commands);
    printf("led            %s\n", led.c_str());

    bool clean = threads_after == threads_before && handles_after == handles_before && led == "off" &&
                 creates == ends && opens == closes && failures == 0;
    printf("result         %s\n", clean ? "nothing left behind" : "LEFT BEHIND");
    FreeLibrary(talkres);
    if (!temp.empty()) {
        device::FlushEvents();
        nftw(temp.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
    return clean ? 0 : 1;
}
