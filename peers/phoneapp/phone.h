// The host phone application as one piece: what the handset boots and what
// tests start when they play the whole phone in-process.
//
// Start takes the image's screen for this process (wince::OwnScreen), starts
// the host's UI thread with the worker window (the window dialhook and
// matchpad talk to), starts the phone service (which loads the registered
// dial-request preprocessor, dialhook, and with it dpext, as on the device),
// registers the host's window classes and shows the phone's window with the
// dial pad. From then on the phone acts on the image's UI requests (keys,
// taps, text, rotation, incoming calls) as a user's input.
//
// Stop ends it in the reverse order: the phone's windows, the UI thread, the
// phone service, the screen (its last frame stays readable).
//
// Include it as "phoneapp/phone.h" (platform/include has a phone.h of its own).
// One Phone runs in a process at a time (it owns the screen and the
// incoming-call hook); a second Start fails with the cause.
#pragma once

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "phoneservice.h"
#include "phonewindow.h"
#include "workerwindow.h"

namespace phoneapp {

class Phone {
public:
    Phone();
    ~Phone();
    Phone(const Phone &) = delete;
    Phone &operator=(const Phone &) = delete;

    // Takes the screen and starts the phone (see above). False with *why
    // when another process owns the screen, another Phone runs in this
    // process, talkres.dll is missing from the image or the phone's window
    // cannot be made; nothing is left running then.
    bool Start(std::string *why);
    // Ends the phone cleanly; nothing when it is not running.
    void Stop();
    bool running() const { return running_; }

    // The image asked the phone to stop (the UI request "stop", handset ui
    // stop), or RequestStop was called. The phone keeps running until its
    // owner calls Stop; these only tell the owner.
    bool stop_requested() const { return stop_requested_; }
    // Waits until a stop is requested; true when one was, false when the
    // timeout passed first.
    bool WaitForStopRequest(int timeout_ms);
    // Asks the owner to stop (any thread; not from a signal handler).
    void RequestStop();

    // The phone's top-level window (its title, "Phone", is what the
    // navigation bar shows) and the thread it runs on; null / 0 when not
    // running.
    HWND window() const;
    DWORD ui_thread() const { return ui_.thread_id(); }
    HWND worker() const { return ui_.worker(); }
    HostUiThread &ui() { return ui_; }
    PhoneService &service() { return service_; }

    // What the phone shows now, read on its UI thread; false when it is not
    // running.
    bool Snapshot(PhoneState *out);

    // Before Start: told of every call the phone service finished, on the
    // service's thread, right after its call.dialled or call.taken event
    // (the web view's call list, the benchmark's clock).
    using CallObserver = std::function<void(const device::CallRow &call, bool taken)>;
    void set_call_observer(CallObserver observer) { observer_ = std::move(observer); }

    // The running phone of this process, or null.
    static Phone *Current();

private:
    static void OnIncomingCall(const std::string &number);
    static void OnStopRequest();

    HostUiThread ui_;
    PhoneService service_;
    std::unique_ptr<PhoneWindow> window_;
    CallObserver observer_;
    bool running_ = false;
    std::atomic<bool> stop_requested_{false};
    std::mutex stop_mu_;
    std::condition_variable stop_cv_;
};

}  // namespace phoneapp
