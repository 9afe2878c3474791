// Idle detection for automation: a thread is idle when it waits in
// GetMessageW with nothing to take, so an action delivered through its queue
// has been handled completely.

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
    q->state.wait_until(lock, deadline, [&] { return !q->alive || (q->blocked && q->sent.empty()); });
    return q->alive && q->blocked && q->sent.empty();
}

}  // namespace wince
