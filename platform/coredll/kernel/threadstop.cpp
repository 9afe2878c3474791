#include "kernel/threadstop.h"

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <unordered_map>

namespace wince {

class ThreadStop {
public:
    std::mutex mu;
    std::condition_variable cv;
    bool permit = false;            // an Unpark not yet consumed by a Park
    std::atomic<bool> stop{false};  // asked to stop
    uint32_t id = 0;
};

namespace {

constexpr uint32_t kForever = 0xFFFFFFFF;

// Thread ids are never reused within a process, so a stale id never names a
// new thread. Multiples of four, as the device's are.
std::atomic<uint32_t> g_next_id{1};

// The calling thread's state. The token that keeps it alive is held in a
// POSIX thread-specific slot, whose destructor runs after every C++
// thread-local destructor: so the window system's end-of-thread work (a
// thread-local's destructor) still sees this thread's id and stop state.
thread_local ThreadStop *t_stop = nullptr;
pthread_key_t g_token_key;
pthread_once_t g_token_key_once = PTHREAD_ONCE_INIT;

void DropToken(void *holder)
{
    t_stop = nullptr;
    delete static_cast<ThreadToken *>(holder);
}

void MakeTokenKey() { pthread_key_create(&g_token_key, DropToken); }

void Hold(const ThreadToken &token)
{
    pthread_once(&g_token_key_once, MakeTokenKey);
    delete static_cast<ThreadToken *>(pthread_getspecific(g_token_key));
    pthread_setspecific(g_token_key, new ThreadToken(token));
    t_stop = token.get();
}

struct Wakeup {
    StopWakeupFn fn;
    void *context;
};

// Stop wake-ups by thread id. Never destroyed: threads may outlive statics.
struct WakeupTable {
    std::mutex mu;
    std::unordered_map<uint32_t, Wakeup> by_thread;
};

WakeupTable &Wakeups()
{
    static auto *t = new WakeupTable();
    return *t;
}

ThreadToken Make()
{
    auto t = std::make_shared<ThreadStop>();
    t->id = g_next_id.fetch_add(1, std::memory_order_relaxed) * 4;
    return t;
}

ThreadStop &Self()
{
    if (!t_stop)
        Hold(Make());
    return *t_stop;
}

}  // namespace

ThreadToken CurrentThreadToken()
{
    Self();
    return *static_cast<ThreadToken *>(pthread_getspecific(g_token_key));
}

uint32_t ThreadIdOf(const ThreadToken &token) { return token ? token->id : 0; }

ThreadToken NewThreadToken() { return Make(); }

void AdoptThreadToken(const ThreadToken &token) { Hold(token); }

bool StopRequested() { return t_stop && t_stop->stop.load(std::memory_order_acquire); }

void StopPoint()
{
    if (StopRequested())
        EndCurrentThread();
}

void EndCurrentThread() { pthread_exit(nullptr); }

void InterruptibleSleep(uint32_t ms)
{
    StopPoint();
    if (ms == 0) {
        sched_yield();
        StopPoint();
        return;
    }
    ThreadStop &s = Self();
    {
        std::unique_lock<std::mutex> lock(s.mu);
        auto stopped = [&] { return s.stop.load(std::memory_order_acquire); };
        if (ms == kForever)
            s.cv.wait(lock, stopped);
        else
            s.cv.wait_for(lock, std::chrono::milliseconds(ms), stopped);
    }
    StopPoint();
}

bool Park(uint32_t ms)
{
    StopPoint();
    ThreadStop &s = Self();
    bool woken;
    {
        std::unique_lock<std::mutex> lock(s.mu);
        auto ready = [&] { return s.permit || s.stop.load(std::memory_order_acquire); };
        if (ms == kForever)
            s.cv.wait(lock, ready);
        else
            s.cv.wait_for(lock, std::chrono::milliseconds(ms), ready);
        woken = s.permit;
        s.permit = false;
    }
    StopPoint();
    return woken;
}

void Unpark(const ThreadToken &token)
{
    if (!token)
        return;
    {
        std::lock_guard<std::mutex> lock(token->mu);
        token->permit = true;
    }
    token->cv.notify_all();
}

uint32_t CurrentThreadId() { return Self().id; }

void SetStopWakeup(StopWakeupFn fn, void *context)
{
    uint32_t id = CurrentThreadId();
    WakeupTable &t = Wakeups();
    std::lock_guard<std::mutex> lock(t.mu);
    if (fn)
        t.by_thread[id] = Wakeup{fn, context};
    else
        t.by_thread.erase(id);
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

void RequestStop(const ThreadToken &token)
{
    if (!token)
        return;
    {
        std::lock_guard<std::mutex> lock(token->mu);
        token->stop.store(true, std::memory_order_release);
    }
    // Its sleep or Park wakes here, a wait of its own through its wake-up.
    token->cv.notify_all();
    WakeForStop(token->id);
}

}  // namespace wince
