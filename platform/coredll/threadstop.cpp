#include "threadstop.h"

#include <sched.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <mutex>
#include <unordered_map>

namespace wince {
namespace {

struct Wakeup {
    StopWakeupFn fn;
    void *context;
};

// Wake-ups by thread id. Never destroyed: threads may outlive statics.
struct WakeupTable {
    std::mutex mu;
    std::unordered_map<uint32_t, Wakeup> by_thread;
};

WakeupTable &Wakeups()
{
    static auto *t = new WakeupTable();
    return *t;
}

}  // namespace

// Threads arrive with the device-services work; until then a sleep is a plain
// sleep and there is nothing to stop.
void InterruptibleSleep(uint32_t ms)
{
    if (ms == 0) {
        sched_yield();
        return;
    }
    struct timespec ts;
    ts.tv_sec = ms / 1000;
    ts.tv_nsec = (long)(ms % 1000) * 1000000L;
    while (nanosleep(&ts, &ts) != 0) {
    }
}

void StopPoint() {}

uint32_t CurrentThreadId()
{
    static thread_local uint32_t tid = (uint32_t)syscall(SYS_gettid);
    return tid;
}

void SetStopWakeup(StopWakeupFn fn, void *context)
{
    WakeupTable &t = Wakeups();
    std::lock_guard<std::mutex> lock(t.mu);
    if (fn)
        t.by_thread[CurrentThreadId()] = Wakeup{fn, context};
    else
        t.by_thread.erase(CurrentThreadId());
}

void ClearStopWakeup() { SetStopWakeup(nullptr, nullptr); }

bool WakeForStop(uint32_t thread_id)
{
    WakeupTable &t = Wakeups();
    std::lock_guard<std::mutex> lock(t.mu);
    auto it = t.by_thread.find(thread_id);
    if (it == t.by_thread.end())
        return false;
    it->second.fn(it->second.context);
    return true;
}

}  // namespace wince
