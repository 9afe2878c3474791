// Idle detection for automation: a thread is idle when it waits in
// GetMessageW with nothing queued, no sent message pending, no window of its
// own invalid and no timer due (IdleLocked), so an action delivered through
// its queue has been handled completely, painting included.

#include "automation/automation.h"
#include "user/msgqueue.h"

namespace wince {

bool WaitForThreadIdle(DWORD thread_id, DWORD timeout_ms)
{
    auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeout_ms);
    std::shared_ptr<MsgQueue> q;
    if (!WaitForQueueOfThread(thread_id, deadline, &q))
        return false;
    std::unique_lock<std::mutex> lock(q->mu);
    // A timer falling due wakes the thread without telling observers: look
    // again at least every few milliseconds.
    for (;;) {
        if (!q->alive)
            return false;
        if (IdleLocked(*q))
            return true;
        const auto now = SteadyClock::now();
        if (now >= deadline)
            return false;
        q->state.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(5)));
    }
}

}  // namespace wince
