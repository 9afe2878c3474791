#include "phoneservice.h"

#include <chrono>
#include <cstring>

#include "device/eventlog.h"
#include "device/store.h"
#include "device/wake.h"

namespace phoneapp {

void PhoneService::StoreFailed(const char *op)
{
    // Once for a run of failures: a service that retries a broken store
    // must not fill the log (which may well live in the same store).
    if (!failing_)
        device::EventBuilder("phone.store_error").Raw("op", op);
    failing_ = true;
}

device::Status PhoneService::HandleOne(device::Store *store)
{
    // A call handled before whose outcome could not be recorded: recorded
    // first, so it does not stay in hand for ever.
    if (unrecorded_id_) {
        if (device::SetCallState(store, unrecorded_id_, unrecorded_state_) == device::Status::Io) {
            StoreFailed("state");
            return device::Status::Io;
        }
        unrecorded_id_ = 0;
    }
    device::CallRow row;
    device::Status claimed = device::ClaimNextCall(store, &row);
    if (claimed == device::Status::NotFound) {
        failing_ = false;
        return claimed;
    }
    if (claimed != device::Status::Ok) {
        StoreFailed("claim");
        return device::Status::Io;
    }
    PHONEMAKECALLINFO call;
    memset(&call, 0, sizeof(call));
    call.cbSize = row.size;
    call.dwFlags = row.flags;
    call.pszDestAddress = row.has_dest ? row.dest.c_str() : nullptr;
    call.dwPlatform1 = row.platform1;
    call.dwPlatform2 = row.platform2;
    call.pszPrefixCode = row.has_prefix ? row.prefix.c_str() : nullptr;
    call.dwPlatform3 = row.platform3;

    DWORD answer = DPEF_ALLOW_DIAL_REQUEST;
    if (pre_.loaded())
        answer = pre_.Preprocess((DWORD)row.id, row.dest.c_str(), row.flags, &call);
    bool taken = answer == DPEF_DIAL_REQUEST_TAKEN;
    // The event is queued before the call's state moves on, so whoever sees
    // the call handled (WaitUntilIdle) finds its event in the log too.
    {
        device::EventBuilder ev(taken ? "call.taken" : "call.dialled");
        ev.Num("id", row.id).Str("dest", row.has_dest ? row.dest.c_str() : nullptr);
        if (row.has_prefix)
            ev.Str("prefix", row.prefix);
        else
            ev.Raw("prefix", "none");
        ev.Num("answer", (int64_t)answer);
        if (!pre_.loaded())
            ev.Raw("preprocessor", "none");
    }
    if (outcome_hook_)
        outcome_hook_(row, taken);
    device::CallState outcome = taken ? device::CallState::Taken : device::CallState::Dialled;
    if (device::SetCallState(store, row.id, outcome) == device::Status::Io) {
        unrecorded_id_ = row.id;
        unrecorded_state_ = outcome;
        StoreFailed("state");
        return device::Status::Io;
    }
    failing_ = false;
    return device::Status::Ok;
}

void PhoneService::LoadOnce()
{
    if (!tried_load_) {
        tried_load_ = true;
        pre_.Load();
    }
}

int PhoneService::HandlePending()
{
    LoadOnce();
    device::Store *store = device::Store::Get();
    int n = 0;
    for (;;) {
        device::Status s = HandleOne(store);
        if (s == device::Status::NotFound)
            return n;
        if (s != device::Status::Ok)
            return kStoreFailed;
        ++n;
    }
}

void PhoneService::Run()
{
    while (!stop_.load()) {
        device::Store *store = device::Store::Get();
        waiting_on_.store(store);
        // Read before the look: a call submitted after the look moves the
        // word, and the sleep below ends at once.
        uint32_t seen = device::WakeSeen(store);
        if (stop_.load())
            break;
        int handled = HandlePending();
        if (handled > 0)
            continue;
        // Nothing waiting (or a store that fails, looked at again after the
        // same pause): sleep until a call is submitted. The fallback poll is
        // only a safety net, for a wake that cannot come (an image without a
        // lock table) or was lost.
        if (!device::WaitForWake(store, seen, fallback_poll_ms_)) {
            std::unique_lock<std::mutex> lock(mu_);
            cv_.wait_for(lock, std::chrono::milliseconds(fallback_poll_ms_), [this] { return stop_.load(); });
        }
    }
}

void PhoneService::Start()
{
    if (thread_.joinable())
        return;
    LoadOnce();
    stop_.store(false);
    thread_ = std::thread([this] { Run(); });
}

void PhoneService::Stop()
{
    if (thread_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mu_);
            stop_.store(true);
        }
        cv_.notify_all();
        // The thread may sleep on the image's wake word: moving the word ends
        // that sleep (the other waiters of the image look once and sleep on).
        device::WakeAll(waiting_on_.load());
        thread_.join();
    }
    pre_.Unload();
    tried_load_ = false;
}

IdleResult PhoneService::WaitUntilIdle(int timeout_ms)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    device::Store *store = device::Store::Get();
    for (;;) {
        int64_t unfinished = 0;
        if (device::CountUnfinishedCalls(store, &unfinished) != device::Status::Ok)
            return IdleResult::StoreFailed;
        if (unfinished == 0)
            return IdleResult::Idle;
        if (std::chrono::steady_clock::now() >= deadline)
            return IdleResult::TimedOut;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace phoneapp
