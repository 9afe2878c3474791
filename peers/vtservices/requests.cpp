#include "requests.h"

#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <string>
#include <thread>

#include "device/eventlog.h"
#include "device/store.h"
#include "network.h"

namespace vtservices {
namespace {

using Clock = std::chrono::steady_clock;

// How often an answer held back until its window is gone looks again.
constexpr auto kLatePoll = std::chrono::milliseconds(20);

// One condition as the caller gave it, read when the request was taken.
struct Input {
    bool selected = false;
    bool active = false;
    std::u16string number;
    bool terminated = true;  // the number ended within its 256 units
};

struct Request {
    uint64_t id = 0;
    bool query = true;
    VideoCFRequest *record = nullptr;
    HWND hwnd = nullptr;
    UINT msg = 0;
    Input inputs[vtnet::kConditionCount];
    DWORD noans_time = 0;
    vtnet::Fault fault = vtnet::Fault::None;
    bool silent = false;
    Clock::time_point due;
    // Late only: cancelled by SSCancel or replaced by a new request on the
    // same record, still answered when its window is gone, but with nothing
    // written and nothing changed in the network.
    bool cancelled = false;
};

struct Requests {
    std::mutex mu;
    std::condition_variable cv;
    std::list<Request> pending;
    std::thread worker;
    bool stop = false;
    uint64_t next_id = 1;
};

// Set up at attach and torn down at detach, never by a static destructor:
// the library's thread must be gone before the object is.
Requests *g_requests = nullptr;

CFCondition *ConditionOf(VideoCFRequest *r, int c)
{
    switch (c) {
    case vtnet::kAllCall: return &r->AllCall;
    case vtnet::kBusy: return &r->Busy;
    case vtnet::kNoAns: return &r->NoAns;
    default: return &r->Unavailable;
    }
}

// A request that the fault late answers once its window is gone, even when
// it was cancelled or replaced (then without writing anything).
bool IsLateAnswer(const Request &r) { return r.fault == vtnet::Fault::Late && !r.silent; }

const char *OpName(bool query) { return query ? "query" : "set"; }

// The number of a condition, read up to its terminator within its field.
void ReadNumber(const CFCondition &c, Input *in)
{
    size_t n = 0;
    while (n < CF_NUMBER_UNITS && c.szNumber[n] != 0)
        ++n;
    in->terminated = n < CF_NUMBER_UNITS;
    in->number.assign(c.szNumber, in->terminated ? n : 0);
}

void WriteNumber(CFCondition *c, const std::u16string &number)
{
    size_t n = number.size() < CF_NUMBER_UNITS - 1 ? number.size() : CF_NUMBER_UNITS - 1;
    for (size_t i = 0; i < n; ++i)
        c->szNumber[i] = number[i];
    c->szNumber[n] = 0;
}

std::string Selection(const Request &r)
{
    std::string s;
    for (int c = 0; c < vtnet::kConditionCount; ++c) {
        if (!r.inputs[c].selected)
            continue;
        if (!s.empty())
            s += ',';
        s += vtnet::ConditionName(c);
    }
    return s.empty() ? "none" : s;
}

void LogDrop(const Request &r, const char *reason)
{
    device::EventBuilder("vt.drop").Num("id", (int64_t)r.id).Utf8("op", OpName(r.query)).Utf8("reason", reason);
}

// A query: the state and number of every selected condition and the no-reply
// time go into the caller's record.
UINT AnswerQuery(device::Store *store, Request &r, bool *wrote)
{
    if (!store || vtnet::TakeFailure(store, true))
        return CF_QUERY_FAILED;
    vtnet::NetworkState state = vtnet::LoadState(store);
    for (int c = 0; c < vtnet::kConditionCount; ++c) {
        if (!r.inputs[c].selected)
            continue;
        const vtnet::ConditionState &s = state.conditions[c];
        CFCondition *out = ConditionOf(r.record, c);
        out->bActive = s.active ? 1 : 0;
        // A condition that is off comes back without a number.
        WriteNumber(out, s.active ? s.number : std::u16string());
    }
    r.record->dwNoAnsTime = state.noans_time;
    *wrote = true;
    return CF_QUERY_DONE;
}

// An update: every selected condition is switched as asked, all of them or
// none. Switching on without a number uses the number the network has; a
// number the network does not accept, or a no-reply time out of 5..30 s,
// fails the update.
UINT AnswerUpdate(device::Store *store, const Request &r)
{
    if (!store || vtnet::TakeFailure(store, false))
        return CF_SET_FAILED;
    vtnet::NetworkState state = vtnet::LoadState(store);
    for (int c = 0; c < vtnet::kConditionCount; ++c) {
        const Input &in = r.inputs[c];
        if (!in.selected)
            continue;
        if (!in.terminated)
            return CF_SET_FAILED;
        vtnet::ConditionState &s = state.conditions[c];
        if (!in.active) {
            s.active = false;
            continue;
        }
        std::u16string number = in.number.empty() ? s.number : in.number;
        if (!vtnet::IsAcceptableNumber(number))
            return CF_SET_FAILED;
        if (c == vtnet::kNoAns) {
            if (!vtnet::IsAcceptableNoAnsTime(r.noans_time))
                return CF_SET_FAILED;
            state.noans_time = r.noans_time;
        }
        s.active = true;
        s.number = number;
    }
    if (!vtnet::SaveState(store, state))
        return CF_SET_FAILED;
    for (int c = 0; c < vtnet::kConditionCount; ++c) {
        if (r.inputs[c].selected)
            device::EventBuilder("vt.network")
                .Num("id", (int64_t)r.id)
                .Utf8("condition", vtnet::ConditionName(c))
                .Num("active", state.conditions[c].active)
                .Str("number", state.conditions[c].number)
                .Num("noans_time", state.noans_time);
    }
    return CF_SET_DONE;
}

UINT Crossed(UINT code)
{
    switch (code) {
    case CF_QUERY_DONE: return CF_SET_DONE;
    case CF_QUERY_FAILED: return CF_SET_FAILED;
    case CF_SET_DONE: return CF_QUERY_DONE;
    default: return CF_QUERY_FAILED;
    }
}

// Runs under the lock: the results are in the caller's record before the
// completion is posted, and SSCancel cannot come in between.
void Answer(Request &r)
{
    bool wrote = false;
    UINT code;
    if (r.cancelled)
        code = r.query ? CF_QUERY_DONE : CF_SET_DONE;
    else if (r.query)
        code = AnswerQuery(device::Store::Get(), r, &wrote);
    else
        code = AnswerUpdate(device::Store::Get(), r);
    if (r.fault == vtnet::Fault::Cross)
        code = Crossed(code);
    int posts = r.fault == vtnet::Fault::Twice ? 2 : 1;
    int delivered = 0;
    for (int i = 0; i < posts; ++i)
        delivered += PostMessageW(r.hwnd, r.msg, code, 0) ? 1 : 0;
    device::EventBuilder("vt.answer")
        .Num("id", (int64_t)r.id)
        .Utf8("op", OpName(r.query))
        .Num("code", code)
        .Num("written", wrote)
        .Num("posts", posts)
        .Num("delivered", delivered);
}

void Run(Requests *q)
{
    std::unique_lock<std::mutex> lock(q->mu);
    while (!q->stop) {
        Clock::time_point now = Clock::now();
        Clock::time_point next = Clock::time_point::max();
        auto ready = q->pending.end();
        for (auto it = q->pending.begin(); it != q->pending.end(); ++it) {
            if (it->silent)
                continue;
            if (it->due > now) {
                next = std::min(next, it->due);
                continue;
            }
            if (it->fault == vtnet::Fault::Late && IsWindow(it->hwnd)) {
                next = std::min(next, now + kLatePoll);
                continue;
            }
            ready = it;
            break;
        }
        if (ready != q->pending.end()) {
            Request r = std::move(*ready);
            q->pending.erase(ready);
            Answer(r);
            continue;
        }
        if (next == Clock::time_point::max())
            q->cv.wait(lock);
        else
            q->cv.wait_until(lock, next);
    }
}

}  // namespace

void Start()
{
    if (!g_requests)
        g_requests = new Requests();
}

bool Submit(VideoCFRequest *record, bool query)
{
    Requests *q = g_requests;
    if (!q || !record)
        return false;
    Request r;
    r.query = query;
    r.record = record;
    r.hwnd = record->hwndNotify;
    r.msg = record->uNotifyMsg;
    for (int c = 0; c < vtnet::kConditionCount; ++c) {
        const CFCondition *in = ConditionOf(record, c);
        r.inputs[c].selected = in->bSelected != 0;
        if (!query) {
            r.inputs[c].active = in->bActive != 0;
            ReadNumber(*in, &r.inputs[c]);
        }
    }
    if (!query)
        r.noans_time = record->dwNoAnsTime;
    device::Store *store = device::Store::Get();
    vtnet::Behaviour behaviour = store ? vtnet::LoadBehaviour(store) : vtnet::Behaviour();
    r.fault = behaviour.fault;
    r.silent = behaviour.silent;
    r.due = Clock::now() + std::chrono::milliseconds(behaviour.delay_ms);

    std::lock_guard<std::mutex> lock(q->mu);
    r.id = q->next_id++;
    // One record carries one operation: a new request on it replaces the
    // one still outstanding, which then gets no answer. A late answer still
    // comes (that is the fault), but it writes nothing into the record.
    for (auto it = q->pending.begin(); it != q->pending.end();) {
        if (it->record != record) {
            ++it;
        } else if (IsLateAnswer(*it)) {
            it->cancelled = true;
            ++it;
        } else {
            LogDrop(*it, "replaced");
            it = q->pending.erase(it);
        }
    }
    device::EventBuilder e("vt.request");
    e.Num("id", (int64_t)r.id).Utf8("op", OpName(query)).Hex("hwnd", (uint32_t)(uintptr_t)r.hwnd);
    e.Utf8("selected", Selection(r));
    if (!query) {
        for (int c = 0; c < vtnet::kConditionCount; ++c) {
            if (!r.inputs[c].selected)
                continue;
            std::string key = vtnet::ConditionName(c);
            e.Utf8(key.c_str(), r.inputs[c].active ? "on" : "off");
            e.Str((key + ".number").c_str(), r.inputs[c].number);
        }
        e.Num("noans_time", r.noans_time);
    }
    e.Utf8("answer", behaviour.silent ? "never" : vtnet::FaultName(behaviour.fault));
    e.Emit();
    q->pending.push_back(std::move(r));
    if (!q->worker.joinable())
        q->worker = std::thread(Run, q);
    q->cv.notify_all();
    return true;
}

int CancelQueries()
{
    Requests *q = g_requests;
    if (!q)
        return 0;
    std::lock_guard<std::mutex> lock(q->mu);
    int dropped = 0;
    for (auto it = q->pending.begin(); it != q->pending.end();) {
        // An update once sent is not withdrawn: the set dialog's Cancel
        // leaves it going, and a query cancelled meanwhile must not take
        // it along.
        if (it->cancelled || !it->query) {
            ++it;
            continue;
        }
        ++dropped;
        LogDrop(*it, "cancel");
        if (IsLateAnswer(*it)) {
            it->cancelled = true;
            ++it;
        } else {
            it = q->pending.erase(it);
        }
    }
    return dropped;
}

void Shutdown()
{
    Requests *q = g_requests;
    if (!q)
        return;
    {
        std::lock_guard<std::mutex> lock(q->mu);
        q->stop = true;
        for (const Request &r : q->pending)
            LogDrop(r, "unload");
        q->pending.clear();
        q->cv.notify_all();
    }
    if (q->worker.joinable())
        q->worker.join();
    g_requests = nullptr;
    delete q;
}

}  // namespace vtservices
