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
// Events: call.dialled and call.taken (id, dest, prefix, answer); the call's
// state in the calls table becomes dialled or taken.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "calltable.h"
#include "preprocessor.h"

namespace phoneapp {

class PhoneService {
public:
    PhoneService() = default;
    ~PhoneService() { Stop(); }
    PhoneService(const PhoneService &) = delete;
    PhoneService &operator=(const PhoneService &) = delete;

    // Loads the preprocessor and starts the service's thread, which takes
    // calls up as they come.
    void Start();
    // Ends the thread (after the call in hand) and frees the preprocessor.
    void Stop();

    // On the calling thread, without Start: loads the preprocessor if needed
    // and handles every call submitted so far, including those the
    // preprocessor places meanwhile. Returns how many it handled.
    int HandlePending();
    // Waits until no call is waiting or in hand; false when the timeout
    // passes first.
    bool WaitUntilIdle(int timeout_ms);

    const Preprocessor &preprocessor() const { return pre_; }

private:
    bool HandleOne(device::Store *store);
    void Run();

    Preprocessor pre_;
    bool tried_load_ = false;
    std::thread thread_;
    std::mutex mu_;
    std::condition_variable cv_;
    bool stop_ = false;
};

}  // namespace phoneapp
