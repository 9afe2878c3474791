// The host phone application's worker window, class DialStageWorkerCls: the
// window that dialhook and matchpad send their messages to. It lives on the
// host's UI thread, logs every message it receives (kind worker.message) and
// answers what the device settings say:
//
//   worker.answer.1355  dial request (2 takes it over)     default 0
//   worker.answer.1365  a number is being formatted         default 0
//   worker.answer.1375  immediate dialling asked            default 0
//   worker.answer.1389  RelayPair                           default 0 (S_OK)
//   worker.answer.1390  RelayBuffer                         default 0
//   worker.answer.1391  RelaySignal                         default 0
//
// An answer may be written as a signed or an unsigned 32-bit number
// (0x80004005 and -2147467259 are the same HRESULT).
#pragma once

#include <windows.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace phoneapp {

#define DIALSTAGE_WORKER_CLASS_NAME u"DialStageWorkerCls"

enum WorkerMessage : UINT {
    kWorkerDialRequest = WM_USER + 331,  // 1355: wParam first value, lParam the dial string
    kWorkerFormatNumber = WM_USER + 341,  // 1365
    kWorkerImmediate = WM_USER + 351,     // 1375: lParam the value
    kWorkerRelayPair = WM_USER + 365,     // 1389
    kWorkerRelayBuffer = WM_USER + 366,   // 1390
    kWorkerRelaySignal = WM_USER + 367,   // 1391
};

// The answer the worker window gives to a message (its device setting).
LRESULT WorkerAnswer(UINT message);

// The host's UI thread with the worker window on it.
class HostUiThread {
public:
    HostUiThread() = default;
    ~HostUiThread() { Stop(); }
    HostUiThread(const HostUiThread &) = delete;
    HostUiThread &operator=(const HostUiThread &) = delete;

    // Starts the thread and waits until its worker window exists; false when
    // the window cannot be made (the thread has then ended).
    bool Start();
    // Destroys the window and ends the thread.
    void Stop();
    bool running() const { return hwnd_ != nullptr; }
    // Opens the video-call options (RunVideoCallOptions) on this thread, the
    // worker window their owner, and returns when the sheet has closed.
    bool OpenVideoCallOptions(std::string *why);
    // Runs `fn` on this thread (sent to the worker window, so it runs
    // between the thread's messages, as the host's own code does) and
    // returns when it has; false when the thread is not running. On the
    // thread itself it runs at once.
    bool RunOnThread(const std::function<void()> &fn);
    HWND worker() const { return hwnd_; }
    DWORD thread_id() const { return tid_; }

private:
    void Run();

    std::thread thread_;
    std::mutex mu_;
    std::condition_variable ready_cv_;
    bool ready_ = false;
    HWND hwnd_ = nullptr;
    DWORD tid_ = 0;
};

}  // namespace phoneapp
