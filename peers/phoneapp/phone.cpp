#include "phoneapp/phone.h"

#include "coredll/platform.h"
#include "device/eventlog.h"
#include "phonewindow.h"

namespace phoneapp {
namespace {

std::mutex g_current_mu;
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
        if (window_)
            ui_.RunOnThread([&] { window_.reset(); });
        window_.reset();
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
    service_.Start();
    std::string cause;
    bool made = false;
    ui_.RunOnThread([&] {
        window_.reset(new PhoneWindow(this));
        made = window_->Create(&cause);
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
    ui_.RunOnThread([&] { window_.reset(); });
    ui_.Stop();
    service_.Stop();
    wince::ReleaseScreen();
    running_ = false;
    device::EventBuilder("phone.stopped");
}

HWND Phone::window() const { return window_ ? window_->hwnd() : nullptr; }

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
