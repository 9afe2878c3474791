#include "phoneapp/phone.h"

#include "coredll/platform.h"
#include "device/eventlog.h"
#include "phonewindow.h"

namespace phoneapp {
namespace {

std::mutex g_current_mu;

// How long Stop waits for the window to leave a sheet it opened.
constexpr int kStopTries = 500;
constexpr int kStopPauseMs = 10;
Phone *g_current = nullptr;

}  // namespace

Phone::Phone() = default;

Phone::~Phone() { Stop(); }

Phone *Phone::Current()
{
    std::lock_guard<std::mutex> lock(g_current_mu);
    return g_current;
}

bool Phone::Start(std::string *why)
{
    std::string ignored;
    if (!why)
        why = &ignored;
    if (running_)
        return true;
    {
        std::lock_guard<std::mutex> lock(g_current_mu);
        if (g_current) {
            *why = "another phone runs in this process";
            return false;
        }
        g_current = this;
    }
    stop_requested_ = false;
    auto fail = [&](const std::string &cause) {
        *why = cause;
        ui_.Stop();
        service_.Stop();
        wince::ReleaseScreen();
        std::lock_guard<std::mutex> lock(g_current_mu);
        g_current = nullptr;
        return false;
    };
    if (!wince::OwnScreen(why))
        return fail("cannot take the screen: " + *why);
    if (!ui_.Start())
        return fail("the phone application's UI thread could not make its worker window");
    // The phone service loads the dial-request preprocessor (dialhook, which
    // loads dpext at its attach), as the device's phone application does at
    // its start.
    // A call the service finished is set up on the UI thread.
    service_.set_outcome_hook([this](const device::CallRow &row, bool taken) {
        if (observer_)
            observer_(row, taken);
        std::lock_guard<std::mutex> lock(g_current_mu);
        if (window_)
            window_->PostCallOutcome(row.dest, row.prefix, taken);
    });
    service_.Start();
    std::string cause;
    bool made = false;
    ui_.RunOnThread([&] {
        std::unique_ptr<PhoneWindow> w(new PhoneWindow(this));
        made = w->Create(&cause);
        if (made) {
            std::lock_guard<std::mutex> lock(g_current_mu);
            window_ = std::move(w);
        }
    });
    if (!made)
        return fail(cause);
    wince::SetIncomingCallHook(OnIncomingCall);
    wince::SetStopRequestHook(OnStopRequest);
    running_ = true;
    device::EventBuilder("phone.started");
    return true;
}

void Phone::Stop()
{
    if (!running_)
        return;
    {
        // The hooks find no phone from here on.
        std::lock_guard<std::mutex> lock(g_current_mu);
        if (g_current == this)
            g_current = nullptr;
    }
    wince::SetIncomingCallHook(nullptr);
    wince::SetStopRequestHook(nullptr);
    // The service first, so no call is set up while the windows go.
    service_.Stop();
    // The window goes once it is out of its actions: a sheet or a message
    // box it opened is cancelled first (the request may arrive while their
    // modal loop runs, with the window's code below it on the stack).
    for (int tries = 0;; ++tries) {
        bool gone = false;
        ui_.RunOnThread([&] {
            std::unique_ptr<PhoneWindow> w;
            {
                std::lock_guard<std::mutex> lock(g_current_mu);
                if (window_ && window_->busy()) {
                    window_->CancelDialogs();
                    return;
                }
                w = std::move(window_);
            }
            w.reset();
            gone = true;
        });
        if (gone || tries >= kStopTries || !ui_.running())
            break;
        Sleep(kStopPauseMs);
    }
    ui_.Stop();
    wince::ReleaseScreen();
    running_ = false;
    device::EventBuilder("phone.stopped");
}

HWND Phone::window() const
{
    std::lock_guard<std::mutex> lock(g_current_mu);
    return window_ ? window_->hwnd() : nullptr;
}

bool Phone::Snapshot(PhoneState *out)
{
    bool got = false;
    if (!running_)
        return false;
    ui_.RunOnThread([&] {
        if (window_) {
            *out = window_->State();
            got = true;
        }
    });
    return got;
}

bool Phone::WaitForStopRequest(int timeout_ms)
{
    std::unique_lock<std::mutex> lock(stop_mu_);
    return stop_cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms),
                             [this] { return stop_requested_.load(); });
}

void Phone::RequestStop()
{
    {
        std::lock_guard<std::mutex> lock(stop_mu_);
        stop_requested_ = true;
    }
    stop_cv_.notify_all();
}

void Phone::OnIncomingCall(const std::string &number)
{
    std::lock_guard<std::mutex> lock(g_current_mu);
    if (g_current && g_current->window_)
        g_current->window_->PostIncomingCall(number);
}

void Phone::OnStopRequest()
{
    std::lock_guard<std::mutex> lock(g_current_mu);
    if (g_current)
        g_current->RequestStop();
}

}  // namespace phoneapp
