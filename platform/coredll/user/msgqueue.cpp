// The per-thread message queues: made on a thread's first use of the window
// system, ended with the thread; the delivery of messages sent from other
// threads, and what a window that goes away leaves behind in a queue.

#include "user/msgqueue.h"

#include <algorithm>
#include <thread>
#include <unordered_map>

#include "kernel/threadstop.h"
#include "user/window.h"

namespace wince {
namespace {

// Keeps one queue for each thread id in a table and finishes the messages that threads send each
// other. CurrentQueue makes the caller's queue, enters it in the table and leaves a thread-local
// owner whose destructor runs EndThreadQueue at thread exit. DeliverSentMessages takes sent
// messages off a queue and runs them; CompleteSent passes the result back under the sender's queue
// lock, so it is called with no other queue lock held. ForgetWindow and EndThreadQueue answer 0
// for messages that can no longer be handled.
struct QueueTable {
    std::mutex mu;
    std::condition_variable changed;  // a queue was made
    std::unordered_map<uint32_t, std::shared_ptr<MsgQueue>> by_thread;
};

// Never destroyed: threads may outlive statics.
QueueTable &Queues()
{
    static auto *t = new QueueTable();
    return *t;
}

// A stop request wakes whatever message wait the thread is in.
void WakeQueueForStop(void *context)
{
    auto *q = static_cast<MsgQueue *>(context);
    std::lock_guard<std::mutex> lock(q->mu);
    q->kicked = true;
    q->Signal();
}

// The end of a thread: senders waiting on it are released with 0, its
// windows go, and nothing can reach the queue any more.
void EndThreadQueue(const std::shared_ptr<MsgQueue> &q)
{
    // The registered wakeup holds a bare pointer to this queue, so it goes before the teardown
    // begins.
    ClearStopWakeup();
    std::deque<std::shared_ptr<SentMessage>> waiting;
    {
        std::lock_guard<std::mutex> lock(q->mu);
        q->alive = false;
        // Swapped out here and answered after the lock is released, because CompleteSent locks the
        // sender's queue.
        waiting.swap(q->sent);
        q->posted.clear();
        q->timers.clear();
        q->invalid.clear();
        // IdleLocked requires `blocked`, so an ended queue does not count as idle when observers
        // look again.
        q->blocked = false;
        q->state.notify_all();
    }
    for (auto &m : waiting)
        CompleteSent(*m, 0, true);
    // Messages it was handling when it ended (its procedure ended the thread).
    for (auto &m : q->running)
        CompleteSent(*m, 0, true);
    q->running.clear();
    DestroyThreadWindows(q->tid);
    QueueTable &t = Queues();
    std::lock_guard<std::mutex> lock(t.mu);
    // The entry is erased only if it still holds this queue; another queue entered under the same
    // id stays.
    auto it = t.by_thread.find(q->tid);
    if (it != t.by_thread.end() && it->second == q)
        t.by_thread.erase(it);
}

struct ThreadQueue {
    std::shared_ptr<MsgQueue> q;
    ~ThreadQueue()
    {
        if (q)
            EndThreadQueue(q);
    }
};

thread_local ThreadQueue t_queue;
std::atomic<void (*)()> g_blocked_hook{nullptr};
// A bare pointer: DeliverSentMessages keeps the message alive through its own shared_ptr while the
// context stands.
thread_local SentMessage *t_send_context = nullptr;

}  // namespace

std::shared_ptr<MsgQueue> CurrentQueue()
{
    if (!t_queue.q) {
        auto q = std::make_shared<MsgQueue>(CurrentThreadId());
        {
            QueueTable &t = Queues();
            std::lock_guard<std::mutex> lock(t.mu);
            t.by_thread[q->tid] = q;
            t.changed.notify_all();
        }
        SetStopWakeup(WakeQueueForStop, q.get());
        // From here on the destructor of t_queue ends the queue when the thread exits.
        t_queue.q = q;
    }
    return t_queue.q;
}

std::shared_ptr<MsgQueue> QueueOfThread(uint32_t tid)
{
    QueueTable &t = Queues();
    std::lock_guard<std::mutex> lock(t.mu);
    auto it = t.by_thread.find(tid);
    return it == t.by_thread.end() ? nullptr : it->second;
}

bool WaitForQueueOfThread(uint32_t tid, SteadyClock::time_point deadline, std::shared_ptr<MsgQueue> *out)
{
    QueueTable &t = Queues();
    std::unique_lock<std::mutex> lock(t.mu);
    // The predicate runs under the table's lock, which CurrentQueue holds while it inserts and
    // notifies, so a queue made just before the wait is not missed. On a timeout `*out` is left
    // untouched.
    bool found = t.changed.wait_until(lock, deadline, [&] { return t.by_thread.count(tid) != 0; });
    if (found)
        *out = t.by_thread[tid];
    return found;
}

void CompleteSent(SentMessage &m, LRESULT result, bool unanswered)
{
    MsgQueue &s = *m.sender;
    std::lock_guard<std::mutex> lock(s.mu);
    // The first answer stands: if a message was answered 5 while its procedure ran, the
    // procedure's later return of 0 changes nothing.
    if (m.done)
        return;
    m.done = true;
    m.unanswered = unanswered;
    m.result = result;
    // Stored after the result with release order, so a spinning sender that reads true with
    // acquire also sees `result` and `unanswered`.
    m.answered.store(true, std::memory_order_release);
    s.wake.notify_all();
}

bool DeliverSentMessages(MsgQueue &q, bool answer_zero)
{
    bool any = false;
    for (;;) {
        std::shared_ptr<SentMessage> m;
        {
            // The lock covers only taking one message. Messages that arrive while a procedure runs
            // are picked up by a later pass of this same loop.
            std::lock_guard<std::mutex> lock(q.mu);
            if (q.sent.empty())
                break;
            m = q.sent.front();
            q.sent.pop_front();
            q.last_check = SteadyClock::now();
        }
        any = true;
        auto w = WindowOf(m->hwnd);
        if (!w || w->tid != q.tid) {
            CompleteSent(*m, 0, true);  // the window is gone
            continue;
        }
        if (answer_zero) {
            CompleteSent(*m, 0);
            continue;
        }
        // Listed before the procedure runs, so that EndThreadQueue can still answer it if the
        // procedure ends the thread.
        q.running.push_back(m);
        LRESULT r;
        {
            SendContext context(m.get());
            r = m->run ? m->run() : CallProcOf(w, m->message, m->wParam, m->lParam);
        }
        q.running.erase(std::find(q.running.begin(), q.running.end(), m));
        CompleteSent(*m, r);
    }
    return any;
}

void ForgetWindow(MsgQueue &q, HWND hwnd)
{
    std::vector<std::shared_ptr<SentMessage>> dropped;
    {
        std::lock_guard<std::mutex> lock(q.mu);
        for (auto it = q.sent.begin(); it != q.sent.end();) {
            if ((*it)->hwnd == hwnd) {
                dropped.push_back(*it);
                it = q.sent.erase(it);
            } else {
                ++it;
            }
        }
        q.posted.erase(std::remove_if(q.posted.begin(), q.posted.end(), [&](const MSG &m) { return m.hwnd == hwnd; }),
                       q.posted.end());
        q.timers.erase(
            std::remove_if(q.timers.begin(), q.timers.end(), [&](const Timer &t) { return t.hwnd == hwnd; }),
            q.timers.end());
        q.invalid.erase(std::remove(q.invalid.begin(), q.invalid.end(), hwnd), q.invalid.end());
        // Removing the last waiting item can make the thread idle, so observers check again.
        q.state.notify_all();
    }
    for (auto &m : dropped)
        CompleteSent(*m, 0, true);
}

bool IdleLocked(const MsgQueue &q)
{
    if (!q.blocked || !q.sent.empty() || !q.posted.empty() || q.quit || !q.invalid.empty())
        return false;
    const auto now = SteadyClock::now();
    // A timer can fall due while `blocked` is still true; one due exactly now already counts as
    // work.
    for (const Timer &t : q.timers)
        if (t.due <= now)
            return false;
    return true;
}

void NoteThreadBlocked()
{
    if (auto hook = g_blocked_hook.load(std::memory_order_acquire))
        hook();
}

void SetThreadBlockedHook(void (*hook)()) { g_blocked_hook.store(hook, std::memory_order_release); }

std::vector<std::shared_ptr<MsgQueue>> AllQueues()
{
    QueueTable &t = Queues();
    std::lock_guard<std::mutex> lock(t.mu);
    // A snapshot: the shared pointers keep each queue valid after the table's lock is released,
    // though its thread may end meanwhile.
    std::vector<std::shared_ptr<MsgQueue>> out;
    out.reserve(t.by_thread.size());
    for (auto &e : t.by_thread)
        out.push_back(e.second);
    return out;
}

bool MsgFilter::MatchesWindow(HWND hwnd) const
{
    switch (which) {
    case kAll: return true;
    case kThreadOnly: return hwnd == nullptr;
    // A null window never matches here, so thread messages are left out, and an empty list matches
    // nothing.
    default: return hwnd && std::find(windows.begin(), windows.end(), hwnd) != windows.end();
    }
}

bool SpinAllowed()
{
    // hardware_concurrency may return 0 when the count is unknown; that also means no spinning.
    static const bool allowed = std::thread::hardware_concurrency() > 1;
    return allowed;
}

// Contexts nest like a stack: handling B inside A saves A in `previous_`, and B's destructor makes
// A current again.
SendContext::SendContext(SentMessage *m) : previous_(t_send_context) { t_send_context = m; }
SendContext::~SendContext() { t_send_context = previous_; }
SentMessage *SendContext::Current() { return t_send_context; }

}  // namespace wince
