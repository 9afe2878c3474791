// The host phone application's phone service: it takes up every call that
// the call-placing function submitted (from this process or, through the
// image, from another one such as camdial.exe), runs the registered dial-
// request preprocessor on it and dials it unless the preprocessor took it
// over (answer 2).
//
// For each call the preprocessor gets the call's row id in the calls table as
// its first value, the destination as the dial string ("" for none), the
// call flags as its third value and the call record rebuilt from the row.
// Without a preprocessor (none registered, or it cannot be loaded) every call
// is dialled unchanged.
//
// A preprocessor that places the call itself through the call-placing
// function (dialhook's caller-ID branch: the contact's number again, with the
// code "*31#") submits it to the calls table as any program would, as on the
// device; the service takes that second submission up as a new call with its
// own row, after the first one is finished (taken).
//
// Events: call.dialled and call.taken (id, dest, prefix, answer); the call's
// state in the calls table becomes dialled or taken. A store that fails is
// never taken for "no calls": the service reports it (phone.store_error, and
// the answers of HandlePending and WaitUntilIdle).
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "device/calls.h"
#include "preprocessor.h"

namespace phoneapp {

// What WaitUntilIdle found.
enum class IdleResult {
    Idle,         // no call is waiting or in hand
    TimedOut,     // calls were still unfinished when the timeout passed
    StoreFailed,  // the calls table cannot be read: whether calls wait is unknown
};

class PhoneService {
public:
    PhoneService() = default;
    ~PhoneService() { Stop(); }
    PhoneService(const PhoneService &) = delete;
    PhoneService &operator=(const PhoneService &) = delete;

    // Loads the preprocessor and starts the service's thread, which takes
    // calls up as they come: it sleeps until a call is submitted (woken
    // through the image's wake word, device/wake.h), looking on its own only
    // every fallback_poll_ms as a safety net.
    void Start();
    // Ends the thread (after the call in hand; a sleeping thread is woken at
    // once) and frees the preprocessor.
    void Stop();

    static constexpr int kFallbackPollMs = 500;
    // Before Start: how long the thread sleeps without a wake (tests set it
    // long to show that a wake, not the poll, took a call up).
    void set_fallback_poll_ms(int ms) { fallback_poll_ms_ = ms > 0 ? ms : kFallbackPollMs; }

    // HandlePending's answer when the store failed.
    static constexpr int kStoreFailed = -1;
    // On the calling thread, without Start: loads the preprocessor if needed
    // and handles every call submitted so far, including those the
    // preprocessor places meanwhile. Returns how many it handled, or
    // kStoreFailed when a call could not be claimed or its outcome could not
    // be written (the calls handled before are in the log and the table; an
    // outcome that could not be written is written at the next look).
    int HandlePending();
    // Waits until no call is waiting or in hand.
    IdleResult WaitUntilIdle(int timeout_ms);

    const Preprocessor &preprocessor() const { return pre_; }

    // Before Start: told of every call the service finished, on its thread,
    // once the call's event is queued: the call's row and whether the
    // preprocessor took it over (false: dialled). The host phone
    // application sets its call up from here.
    using OutcomeHook = std::function<void(const device::CallRow &call, bool taken)>;
    void set_outcome_hook(OutcomeHook hook) { outcome_hook_ = std::move(hook); }

private:
    // Ok: one call handled; NotFound: none was waiting; Io: the store failed.
    device::Status HandleOne(device::Store *store);
    void LoadOnce();
    void StoreFailed(const char *op);
    void Run();

    Preprocessor pre_;
    OutcomeHook outcome_hook_;
    bool tried_load_ = false;
    bool failing_ = false;  // the last look at the store failed (reported once)
    // The call whose outcome could not be written, and the outcome (0: none).
    int64_t unrecorded_id_ = 0;
    device::CallState unrecorded_state_ = device::CallState::Dialled;
    std::thread thread_;
    int fallback_poll_ms_ = kFallbackPollMs;
    std::mutex mu_;  // with cv_: the sleep of an image without a wake word
    std::condition_variable cv_;
    std::atomic<bool> stop_{false};
    std::atomic<device::Store *> waiting_on_{nullptr};  // the store whose word the thread sleeps on
};

}  // namespace phoneapp
