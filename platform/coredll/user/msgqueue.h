// Per-thread message queues of the window system.
//
// A thread gets its queue when it first uses the window system (creates a
// window, sends, posts to itself, waits for a message). The queue holds the
// posted messages, the messages other threads have sent and wait for, the
// quit request and the thread's timers. It ends with the thread: the senders
// still waiting on it are answered 0 and the thread's windows are destroyed.
//
// Locking: the window system's lock (UserLock) may be taken before a queue's
// lock, never after it; the handle table's lock may be taken under either; no
// two queue locks are ever held together, and no lock is held while a window
// procedure runs. A window that goes away frees its handle before it clears
// what waits for it in its queue (ForgetWindow), and senders and posters look
// at the handle again under the queue's lock, so nothing is queued for it
// after the clearing.
#pragma once

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform.h"

namespace wince {

using SteadyClock = std::chrono::steady_clock;

struct MsgQueue;

// A message sent from another thread, waiting for (or being given) its answer.
struct SentMessage {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::shared_ptr<MsgQueue> sender;
    // Under the sender's queue lock.
    bool done = false;
    // Set with `done`; a sender that spins for its answer reads it without
    // the lock.
    std::atomic<bool> answered{false};
    bool unanswered = false;  // answered 0 for the window: it or its thread went away
    LRESULT result = 0;
    // The platform's own work to do on the window's thread instead of
    // calling its procedure (RunOnWindowThread).
    std::function<LRESULT()> run;
};

struct Timer {
    HWND hwnd = nullptr;  // null: a thread timer
    UINT_PTR id = 0;
    UINT elapse = 0;
    TIMERPROC proc = nullptr;
    SteadyClock::time_point due;
};

struct MsgQueue {
    explicit MsgQueue(uint32_t thread_id) : tid(thread_id) {}

    const uint32_t tid;
    std::mutex mu;
    std::condition_variable wake;   // the owner thread waits on it
    std::condition_variable state;  // observers (WaitForThreadIdle) wait on it

    // Under mu.
    std::deque<MSG> posted;
    std::deque<std::shared_ptr<SentMessage>> sent;
    std::vector<Timer> timers;
    // The thread's windows that have an update region (user/paint.h), in
    // the order they became invalid.
    std::vector<HWND> invalid;
    UINT_PTR next_thread_timer = 1;
    bool quit = false;
    int quit_code = 0;
    bool kicked = false;   // a stop request woke the thread
    bool blocked = false;  // the owner waits in GetMessageW with nothing to take
    bool alive = true;
    UINT arrived = 0;      // QS_ kinds queued since the owner last looked
    SteadyClock::time_point last_check = SteadyClock::now();  // last look at the queue

    // The thread's input state, under mu: the window with the keyboard
    // focus, the active top-level window and the mouse capture (each a
    // handle, checked again when read).
    HWND focus = nullptr;
    HWND active = nullptr;
    HWND capture = nullptr;

    // The owner thread's own: sent messages it is handling now, innermost last.
    std::vector<std::shared_ptr<SentMessage>> running;
    DWORD last_message_time = 0;

    // Moves with every Signal: a thread that spins before it sleeps on
    // `wake` watches it without the lock.
    std::atomic<uint32_t> signals{0};

    // Wakes the owner for a new arrival of a QS_ kind; call with mu held.
    void Signal(UINT kind = 0)
    {
        arrived |= kind;
        blocked = false;
        signals.fetch_add(1, std::memory_order_release);
        wake.notify_all();
    }
};

// Whether the owner thread is idle: it waits in GetMessageW with nothing
// queued (posted or sent), no window of its own invalid and no timer due.
// Under the queue's lock.
bool IdleLocked(const MsgQueue &q);
// Called by a thread about to sleep in GetMessageW with nothing to take:
// tells the screen's publisher (an atomic store and, when the publisher
// waits for it, a wake-up; nothing else on this path).
void NoteThreadBlocked();
// Who NoteThreadBlocked tells (the screen's publisher); null: nobody.
void SetThreadBlockedHook(void (*hook)());
// Every thread's queue that is alive now.
std::vector<std::shared_ptr<MsgQueue>> AllQueues();

// Spins for a short while (a few tens of microseconds, never on a machine of
// one processor) until ready() holds: a thread that waits for an answer or a
// message that is about to come takes it at once instead of paying the
// scheduler's wake-up, which costs more than the wait itself. False when the
// time ran out (or `until` came) first; the caller then sleeps as before.
bool SpinAllowed();
inline void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}
constexpr auto kSpinTime = std::chrono::microseconds(50);
template <class Ready>
bool SpinUntil(Ready ready, SteadyClock::time_point until = SteadyClock::time_point::max())
{
    if (!SpinAllowed())
        return false;
    const auto end = std::min(until, SteadyClock::now() + kSpinTime);
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (ready())
                return true;
            CpuRelax();
        }
        if (SteadyClock::now() >= end)
            return ready();
    }
}

// Posted messages one queue holds at most, as on the device.
constexpr size_t kMaxPostedMessages = 10000;

// What a GetMessageW / PeekMessageW call takes: messages of a window and its
// descendants (or every window, or thread messages only) in a range.
struct MsgFilter {
    enum { kAll, kWindows, kThreadOnly } which = kAll;
    std::vector<HWND> windows;  // kWindows: the window and its descendants
    UINT min = 0, max = 0;      // both 0: every message

    bool MatchesMessage(UINT msg) const { return (min == 0 && max == 0) || (msg >= min && msg <= max); }
    bool MatchesWindow(HWND hwnd) const;
    bool Matches(HWND hwnd, UINT msg) const { return MatchesMessage(msg) && MatchesWindow(hwnd); }
};

// Timers (under the queue's lock): the due timer a retrieval takes, as a
// WM_TIMER message (reset for its next period when `remove`), and the time
// the next timer matching the filter falls due.
bool TakeDueTimerLocked(MsgQueue &q, const MsgFilter &f, bool remove, MSG *out);
bool NextTimerDueLocked(const MsgQueue &q, const MsgFilter &f, SteadyClock::time_point *due);
// Whether a WM_TIMER's procedure is one the calling thread's timer set.
bool IsTimerProcOfThread(HWND hwnd, UINT_PTR id, TIMERPROC proc);

// The calling thread's queue, made on first use.
std::shared_ptr<MsgQueue> CurrentQueue();
// The queue of a thread, or null when it has none (yet, or any more).
std::shared_ptr<MsgQueue> QueueOfThread(uint32_t tid);
// Waits until a thread has a queue; false when the deadline passes first.
bool WaitForQueueOfThread(uint32_t tid, SteadyClock::time_point deadline, std::shared_ptr<MsgQueue> *out);

// Runs `fn` on the thread of a window, as a message sent to it is handled
// (inside that thread's GetMessageW, PeekMessageW or modal loop), and
// waits up to `timeout_ms` for it; at once on the window's own thread.
// False when the window or its thread is gone or the time ran out.
WINCE_PLATFORM_API bool RunOnWindowThread(HWND hwnd, std::function<LRESULT()> fn, UINT timeout_ms, LRESULT *result = nullptr);

// Answers a sent message (once; later answers are ignored) and wakes its
// sender. `unanswered`: the window or its thread went away, the answer is 0.
void CompleteSent(SentMessage &m, LRESULT result, bool unanswered = false);
// Handles the messages other threads have sent to the calling thread, in the
// order they came; with answer_zero they are answered 0 unhandled. Returns
// whether there were any.
bool DeliverSentMessages(MsgQueue &q, bool answer_zero = false);
// Drops what waits in a queue for a window that is going away: its sent
// messages are answered 0, its posted messages and timers removed.
void ForgetWindow(MsgQueue &q, HWND hwnd);

// Registers the sent message being handled on this thread for
// InSendMessage and ReplyMessage; restores the previous one at scope end.
class SendContext {
public:
    explicit SendContext(SentMessage *m);
    ~SendContext();
    static SentMessage *Current();

private:
    SentMessage *previous_;
};

}  // namespace wince
