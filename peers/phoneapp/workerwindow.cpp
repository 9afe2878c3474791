#include "workerwindow.h"

#include <string>

#include "device/eventlog.h"
#include "device/store.h"
#include "optionshost.h"

namespace phoneapp {
namespace {

// The longest dial string the log shows of a 1355 (a pointer from the
// sender's own thread; it stays valid while the sender waits).
const size_t kMaxLoggedDialString = 256;

// The host's own request to open the video-call options on its UI thread:
// lParam points to the caller's std::string for the cause of a failure.
const UINT kHostOpenOptions = WM_APP + 1;
// The host's own request to run a function on its UI thread: lParam points
// to the caller's std::function.
const UINT kHostRun = WM_APP + 2;

LRESULT CALLBACK WorkerWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == kHostOpenOptions)
        return RunVideoCallOptions(hwnd, (std::string *)lParam) ? 1 : 0;
    if (msg == kHostRun) {
        (*(const std::function<void()> *)lParam)();
        return 1;
    }
    bool ours = msg == kWorkerDialRequest || msg == kWorkerFormatNumber || msg == kWorkerImmediate ||
                msg == kWorkerRelayPair || msg == kWorkerRelayBuffer || msg == kWorkerRelaySignal;
    LRESULT answer = ours ? WorkerAnswer(msg) : DefWindowProcW(hwnd, msg, wParam, lParam);
    device::EventBuilder ev("worker.message");
    ev.Num("code", msg).Num("wparam", (int64_t)(uint32_t)wParam);
    if (msg == kWorkerDialRequest) {
        const WCHAR *dial = (const WCHAR *)lParam;
        if (dial) {
            size_t n = 0;
            while (n < kMaxLoggedDialString && dial[n])
                ++n;
            ev.Str("dial", std::u16string(dial, n));
        } else {
            ev.Raw("dial", "null");
        }
    } else if (msg == kWorkerImmediate) {
        ev.Num("value", (int64_t)(uint32_t)lParam);
    } else {
        ev.Num("lparam", (int64_t)(uint32_t)lParam);
    }
    ev.Num("answer", (int64_t)(int32_t)answer);
    if (msg == WM_DESTROY)
        PostQuitMessage(0);
    return answer;
}

bool RegisterWorkerClass()
{
    WNDCLASSW wc;
    memset(&wc, 0, sizeof(wc));
    if (GetClassInfoW(nullptr, DIALSTAGE_WORKER_CLASS_NAME, &wc))
        return true;
    wc.lpfnWndProc = WorkerWindowProc;
    wc.lpszClassName = DIALSTAGE_WORKER_CLASS_NAME;
    // Another host UI thread may register it at the same moment.
    return RegisterClassW(&wc) != 0 || GetClassInfoW(nullptr, DIALSTAGE_WORKER_CLASS_NAME, &wc);
}

}  // namespace

LRESULT WorkerAnswer(UINT message)
{
    device::Store *s = device::Store::Get();
    if (!s)
        return 0;
    int64_t v = s->SettingInt("worker.answer." + std::to_string(message), 0);
    // 32 bits, as the device's LRESULT: 0x80004005 is the failure HRESULT.
    return (LRESULT)(int32_t)(uint32_t)v;
}

bool HostUiThread::Start()
{
    if (thread_.joinable())
        return hwnd_ != nullptr;
    ready_ = false;
    thread_ = std::thread([this] { Run(); });
    std::unique_lock<std::mutex> lock(mu_);
    ready_cv_.wait(lock, [this] { return ready_; });
    if (!hwnd_) {
        lock.unlock();
        thread_.join();
        return false;
    }
    return true;
}

void HostUiThread::Run()
{
    HWND hwnd = nullptr;
    if (RegisterWorkerClass())
        hwnd = CreateWindowExW(0, DIALSTAGE_WORKER_CLASS_NAME, nullptr, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                               nullptr);
    {
        std::lock_guard<std::mutex> lock(mu_);
        hwnd_ = hwnd;
        tid_ = GetCurrentThreadId();
        ready_ = true;
    }
    ready_cv_.notify_all();
    if (!hwnd)
        return;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

bool HostUiThread::OpenVideoCallOptions(std::string *why)
{
    if (!hwnd_) {
        *why = "the host's UI thread is not running";
        return false;
    }
    return SendMessageW(hwnd_, kHostOpenOptions, 0, (LPARAM)why) == 1;
}

bool HostUiThread::RunOnThread(const std::function<void()> &fn)
{
    if (!hwnd_)
        return false;
    if (GetCurrentThreadId() == tid_) {
        fn();
        return true;
    }
    return SendMessageW(hwnd_, kHostRun, 0, (LPARAM)&fn) == 1;
}

void HostUiThread::Stop()
{
    if (!thread_.joinable())
        return;
    if (hwnd_)
        PostMessageW(hwnd_, WM_CLOSE, 0, 0);
    thread_.join();
    hwnd_ = nullptr;
    tid_ = 0;
}

}  // namespace phoneapp
