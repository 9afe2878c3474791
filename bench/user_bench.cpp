// The window system's message paths: SendMessageW on the owner thread (a
// call), to a window of another thread (a round trip through its
// GetMessageW), and eight threads sending to one window of a UI thread, each
// call answered and each message seen once by the window.

#include <windows.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "coredll/automation/automation.h"

namespace {

constexpr UINT WM_BENCH = WM_USER + 365;
std::atomic<uint64_t> g_seen{0};

LRESULT CALLBACK BenchProc(HWND h, UINT msg, WPARAM w, LPARAM l)
{
    if (msg == WM_BENCH) {
        g_seen.fetch_add(1, std::memory_order_relaxed);
        return (LRESULT)(w ^ (WPARAM)l);
    }
    return DefWindowProcW(h, msg, w, l);
}

HWND MakeWindow()
{
    return CreateWindowExW(0, u"BenchWnd", nullptr, WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
}

// A UI thread owning one window, running its message loop.
class UiThread {
public:
    UiThread()
    {
        std::atomic<bool> ready{false};
        thread_ = std::thread([&] {
            hwnd_ = MakeWindow();
            tid_ = GetCurrentThreadId();
            ready = true;
            MSG m;
            while (GetMessageW(&m, nullptr, 0, 0) > 0)
                DispatchMessageW(&m);
        });
        while (!ready)
            std::this_thread::yield();
        wince::WaitForThreadIdle(tid_, 5000);
    }
    ~UiThread()
    {
        PostThreadMessageW(tid_, WM_QUIT, 0, 0);
        thread_.join();
    }
    HWND hwnd() const { return hwnd_; }

private:
    std::thread thread_;
    HWND hwnd_ = nullptr;
    DWORD tid_ = 0;
};

void BM_SendSameThread(benchmark::State &state)
{
    HWND h = MakeWindow();
    WPARAM i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(SendMessageW(h, WM_BENCH, ++i, 1));
    DestroyWindow(h);
}
BENCHMARK(BM_SendSameThread);

void BM_SendOtherThreadRoundTrip(benchmark::State &state)
{
    UiThread ui;
    WPARAM i = 0;
    bool wrong = false;
    for (auto _ : state) {
        ++i;
        if (SendMessageW(ui.hwnd(), WM_BENCH, i, 3) != (LRESULT)(i ^ 3))
            wrong = true;
    }
    if (wrong)
        state.SkipWithError("a send got a wrong answer");
}
BENCHMARK(BM_SendOtherThreadRoundTrip)->UseRealTime();

void BM_PostOtherThread(benchmark::State &state)
{
    UiThread ui;
    uint64_t before = g_seen.load();
    int64_t n = 0;
    for (auto _ : state) {
        // A full queue (10000 posted messages) refuses more until the
        // window catches up.
        while (!PostMessageW(ui.hwnd(), WM_BENCH, 1, 1))
            std::this_thread::yield();
        ++n;
    }
    // Counted once the window has seen them all.
    while (g_seen.load() - before < (uint64_t)n)
        std::this_thread::yield();
    state.SetItemsProcessed(n);
}
BENCHMARK(BM_PostOtherThread)->UseRealTime();

// Eight threads send to one window of a UI thread: each call's answer is
// checked and the window must see every message once.
void BM_EightSendersOneWindow(benchmark::State &state)
{
    constexpr int kSenders = 8;
    const int each = (int)state.range(0);
    UiThread ui;
    int64_t total = 0;
    std::atomic<int> wrong{0};
    for (auto _ : state) {
        uint64_t before = g_seen.load();
        std::vector<std::thread> senders;
        for (int t = 0; t < kSenders; ++t)
            senders.emplace_back([&, t] {
                for (int i = 0; i < each; ++i)
                    if (SendMessageW(ui.hwnd(), WM_BENCH, (WPARAM)i, t) != (LRESULT)((WPARAM)i ^ (WPARAM)t))
                        wrong++;
            });
        for (auto &s : senders)
            s.join();
        if (g_seen.load() - before != (uint64_t)kSenders * each)
            state.SkipWithError("the window did not see every message once");
        total += (int64_t)kSenders * each;
    }
    if (wrong)
        state.SkipWithError("a send got a wrong answer");
    state.SetItemsProcessed(total);
}
BENCHMARK(BM_EightSendersOneWindow)->Arg(2000)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    // A scratch image: the message trace looks at the image's settings.
    char dir[] = "/tmp/user-bench-XXXXXX";
    if (!getenv("HANDSET_IMAGE") && mkdtemp(dir))
        setenv("HANDSET_IMAGE", dir, 1);
    WNDCLASSW wc = {};
    wc.lpfnWndProc = BenchProc;
    wc.lpszClassName = u"BenchWnd";
    RegisterClassW(&wc);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
