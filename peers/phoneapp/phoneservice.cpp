#include "phoneservice.h"

#include <chrono>

#include "device/eventlog.h"
#include "device/store.h"

namespace phoneapp {
namespace {

// How often the service looks for new calls while it has none.
const auto kPollInterval = std::chrono::milliseconds(2);

}  // namespace

bool PhoneService::HandleOne(device::Store *store)
{
    CallRow row;
    if (!ClaimNextSubmitted(store, &row))
        return false;
    PHONEMAKECALLINFO call;
    memset(&call, 0, sizeof(call));
    call.cbSize = row.size;
    call.dwFlags = row.flags;
    call.pszDestAddress = row.has_dest ? row.dest.c_str() : nullptr;
    call.dwPlatform1 = row.word12;
    call.dwPlatform2 = row.word16;
    call.pszPrefixCode = row.has_prefix ? row.prefix.c_str() : nullptr;
    call.dwPlatform3 = row.word24;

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
    SetCallState(store, row.id, taken ? "taken" : "dialled");
    return true;
}

int PhoneService::HandlePending()
{
    if (!tried_load_) {
        tried_load_ = true;
        pre_.Load();
    }
    device::Store *store = device::Store::Get();
    int n = 0;
    while (HandleOne(store))
        ++n;
    return n;
}

void PhoneService::Run()
{
    std::unique_lock<std::mutex> lock(mu_);
    while (!stop_) {
        lock.unlock();
        int handled = HandlePending();
        lock.lock();
        if (!handled)
            cv_.wait_for(lock, kPollInterval, [this] { return stop_; });
    }
}

void PhoneService::Start()
{
    if (thread_.joinable())
        return;
    if (!tried_load_) {
        tried_load_ = true;
        pre_.Load();
    }
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
}

void PhoneService::Stop()
{
    if (thread_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mu_);
            stop_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    pre_.Unload();
    tried_load_ = false;
}

bool PhoneService::WaitUntilIdle(int timeout_ms)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    device::Store *store = device::Store::Get();
    for (;;) {
        if (CountUnfinishedCalls(store) == 0)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace phoneapp
