// Sending, posting and retrieving window messages.
//
// SendMessageW to a window of the calling thread calls its procedure. To a
// window of another thread it queues the message for the owner, which
// handles it inside GetMessageW, PeekMessageW or a send of its own, while
// the sender waits and meanwhile handles what is sent to it (so two threads
// sending to each other do not deadlock). The answer is 0 when the window
// is destroyed or its thread ends first.

#include <windows.h>

#include "kernel/threadstop.h"
#include "user/msgqueue.h"
#include "user/paint.h"
#include "user/window.h"

using wince::MsgFilter;
using wince::MsgQueue;
using wince::SentMessage;
using wince::SteadyClock;
using wince::Window;

namespace {

// A queue counts as hung when it has not looked for messages for this long.
constexpr auto kHungAfter = std::chrono::seconds(5);

// Takes a queued message back before its window has seen it.
bool Withdraw(MsgQueue &target, const std::shared_ptr<SentMessage> &m)
{
    std::lock_guard<std::mutex> lock(target.mu);
    for (auto it = target.sent.begin(); it != target.sent.end(); ++it) {
        if (*it == m) {
            target.sent.erase(it);
            return true;
        }
    }
    return false;
}

enum class SendResult { Answered, Failed, TimedOut };

// Sends to a window of another thread and waits for the answer.
SendResult SendToOtherThread(const std::shared_ptr<Window> &w, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags,
                             UINT timeout, LRESULT *result, std::function<LRESULT()> run = {})
{
    *result = 0;
    auto self = wince::CurrentQueue();
    MsgQueue &target = *w->queue;
    auto m = std::make_shared<SentMessage>();
    m->hwnd = w->hwnd;
    m->message = msg;
    m->wParam = wParam;
    m->lParam = lParam;
    m->sender = self;
    m->run = std::move(run);
    {
        // The window is looked at again under the queue's lock: a window
        // that is going away frees its handle before it clears its queue,
        // so a message is either cleared with the rest or never queued.
        std::lock_guard<std::mutex> lock(target.mu);
        if (!target.alive || !wince::WindowOf(w->hwnd)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return SendResult::Failed;
        }
        if ((flags & SMTO_ABORTIFHUNG) && !target.blocked && SteadyClock::now() - target.last_check > kHungAfter) {
            SetLastError(ERROR_TIMEOUT);
            return SendResult::TimedOut;
        }
        target.sent.push_back(m);
        target.Signal(QS_SENDMESSAGE);
    }

    const bool timed = timeout != INFINITE;
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timed ? timeout : 0);
    // A stop request while the window already handles the message: the
    // sender still waits for the answer (the window may be using the
    // sender's buffers), answering what is sent to it meanwhile with 0.
    bool stopping = false;
    // The answer usually comes within microseconds: the sender spins for it
    // before it sleeps (again after each message sent to it meanwhile).
    bool spun = false;
    for (;;) {
        bool handle_incoming = stopping || !(flags & SMTO_BLOCK);
        if (handle_incoming)
            wince::DeliverSentMessages(*self, stopping);
        std::unique_lock<std::mutex> lock(self->mu);
        if (m->done)
            break;
        if (handle_incoming && !self->sent.empty())
            continue;
        if (self->kicked) {
            self->kicked = false;
            lock.unlock();
            if (Withdraw(target, m)) {
                wince::StopPoint();
                return SendResult::Failed;
            }
            stopping = true;
            continue;
        }
        if (!spun) {
            const uint32_t seen = self->signals.load(std::memory_order_acquire);
            lock.unlock();
            spun = !wince::SpinUntil(
                [&] {
                    return m->answered.load(std::memory_order_acquire) ||
                           self->signals.load(std::memory_order_acquire) != seen;
                },
                timed ? deadline : SteadyClock::time_point::max());
            continue;
        }
        if (!timed) {
            self->wake.wait(lock);
        } else if (self->wake.wait_until(lock, deadline) == std::cv_status::timeout && !m->done) {
            lock.unlock();
            // Not yet taken: it never will be. Taken: its answer is dropped.
            Withdraw(target, m);
            SetLastError(ERROR_TIMEOUT);
            return SendResult::TimedOut;
        }
    }
    if (stopping)
        wince::StopPoint();
    *result = m->result;
    if (m->unanswered) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return SendResult::Failed;
    }
    return SendResult::Answered;
}

SendResult Send(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeout, LRESULT *result)
{
    *result = 0;
    auto w = wince::CheckWindow(hWnd);
    if (!w)
        return SendResult::Failed;
    wince::TraceMessage("msg.send", hWnd, w->tid, msg, wParam, lParam);
    if (w->tid == wince::CurrentThreadId()) {
        wince::SendContext context(nullptr);
        *result = wince::CallProcOf(w, msg, wParam, lParam);
        return SendResult::Answered;
    }
    return SendToOtherThread(w, msg, wParam, lParam, flags, timeout, result);
}

std::vector<HWND> TopLevelWindows()
{
    std::lock_guard<std::mutex> lock(wince::UserLock());
    return wince::TopLevelLocked();
}

BOOL PostToQueue(MsgQueue &q, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, DWORD dead_error)
{
    std::lock_guard<std::mutex> lock(q.mu);
    if (!q.alive || (hWnd && !wince::WindowOf(hWnd))) {  // as for sending, above
        SetLastError(dead_error);
        return FALSE;
    }
    if (q.posted.size() >= wince::kMaxPostedMessages) {
        SetLastError(ERROR_NOT_ENOUGH_QUOTA);
        return FALSE;
    }
    MSG m;
    m.hwnd = hWnd;
    m.message = msg;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = GetTickCount();
    m.pt.x = 0;
    m.pt.y = 0;
    q.posted.push_back(m);
    q.Signal(QS_POSTMESSAGE);
    return TRUE;
}

enum class Got { Message, Quit, Nothing, Error };

// The filter of a retrieval; false (with the error set) for a window that is
// not one of the calling thread's.
bool MakeFilter(HWND hWnd, UINT min, UINT max, MsgFilter *f)
{
    f->min = min;
    f->max = max;
    if (!hWnd) {
        f->which = MsgFilter::kAll;
        return true;
    }
    if (hWnd == (HWND)(LONG_PTR)-1) {
        f->which = MsgFilter::kThreadOnly;
        return true;
    }
    f->which = MsgFilter::kWindows;
    std::lock_guard<std::mutex> lock(wince::UserLock());
    auto w = wince::WindowOf(hWnd);
    if (!w || w->tid != wince::CurrentThreadId()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    wince::CollectSubtreeLocked(hWnd, &f->windows);
    return true;
}

// Sent messages first, then posted ones (input included), the quit request,
// WM_PAINT for an invalid window and due timers, as the device orders them;
// with `wait` it blocks until one of them comes. WM_PAINT stays while the
// window is invalid: PM_REMOVE does not take it away, painting does.
Got Retrieve(MSG *out, HWND hWnd, UINT min, UINT max, UINT flags, bool wait)
{
    wince::StopPoint();
    if (!out) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return Got::Error;
    }
    auto q = wince::CurrentQueue();
    const bool remove = (flags & PM_REMOVE) != 0;
    bool spun = false;
    for (;;) {
        MsgFilter f;
        if (!MakeFilter(hWnd, min, max, &f))
            return Got::Error;
        if (wince::DeliverSentMessages(*q))
            spun = false;  // busy again: the next idle moment is watched too
        std::unique_lock<std::mutex> lock(q->mu);
        q->last_check = SteadyClock::now();
        q->arrived = 0;
        if (!q->sent.empty())
            continue;
        for (auto it = q->posted.begin(); it != q->posted.end(); ++it) {
            if (!f.Matches(it->hwnd, it->message))
                continue;
            *out = *it;
            if (remove)
                q->posted.erase(it);
            q->last_message_time = out->time;
            return Got::Message;
        }
        if (q->quit && f.MatchesMessage(WM_QUIT)) {
            memset(out, 0, sizeof *out);
            out->message = WM_QUIT;
            out->wParam = (WPARAM)(LONG_PTR)q->quit_code;
            out->time = GetTickCount();
            if (remove)
                q->quit = false;
            return Got::Quit;
        }
        HWND invalid;
        if (wince::NextPaintLocked(*q, f, &invalid)) {
            memset(out, 0, sizeof *out);
            out->hwnd = invalid;
            out->message = WM_PAINT;
            out->time = GetTickCount();
            return Got::Message;
        }
        if (wince::TakeDueTimerLocked(*q, f, remove, out)) {
            q->last_message_time = out->time;
            return Got::Message;
        }
        if (!wait)
            return Got::Nothing;
        if (q->kicked) {
            q->kicked = false;
            lock.unlock();
            wince::StopPoint();
            continue;
        }
        q->blocked = true;
        q->state.notify_all();
        wince::NoteThreadBlocked();
        SteadyClock::time_point due;
        bool timer = wince::NextTimerDueLocked(*q, f, &due);
        if (!spun) {
            // What another thread sends next often follows within
            // microseconds (a sender waiting for its answer, then sending
            // again): watch for it a moment before sleeping, so it is taken
            // without a wake-up through the scheduler.
            spun = true;
            const uint32_t seen = q->signals.load(std::memory_order_acquire);
            lock.unlock();
            wince::SpinUntil([&] { return q->signals.load(std::memory_order_acquire) != seen; },
                             timer ? due : SteadyClock::time_point::max());
            continue;
        }
        if (timer)
            q->wake.wait_until(lock, due);
        else
            q->wake.wait(lock);
        q->blocked = false;
        spun = false;
    }
}

// The QS_ kinds of what a queue holds now; under its lock.
UINT QueuedKindsLocked(MsgQueue &q)
{
    UINT kinds = 0;
    if (!q.posted.empty() || q.quit)
        kinds |= QS_POSTMESSAGE;
    if (!q.sent.empty())
        kinds |= QS_SENDMESSAGE;
    if (!q.invalid.empty())
        kinds |= QS_PAINT;
    MsgFilter all;
    MSG timer;
    if (wince::TakeDueTimerLocked(q, all, false, &timer))
        kinds |= QS_TIMER;
    return kinds;
}

// The character a key makes, for TranslateMessage; 0 for none.
WCHAR CharOfKey(WPARAM vk)
{
    if (vk >= '0' && vk <= '9')
        return (WCHAR)vk;
    if (vk >= 'A' && vk <= 'Z')
        return (WCHAR)(vk - 'A' + 'a');
    switch (vk) {
    case VK_SPACE: return u' ';
    case VK_RETURN: return u'\r';
    case VK_BACK: return 0x08;
    case VK_TAB: return u'\t';
    case VK_ESCAPE: return 0x1B;
    case VK_TSTAR: return u'*';
    case VK_TPOUND: return u'#';
    default: return 0;
    }
}

}  // namespace

bool wince::RunOnWindowThread(HWND hwnd, std::function<LRESULT()> fn, UINT timeout_ms, LRESULT *result)
{
    LRESULT r = 0;
    auto w = wince::WindowOf(hwnd);
    if (!w)
        return false;
    if (w->tid == wince::CurrentThreadId()) {
        r = fn();
    } else if (SendToOtherThread(w, WM_NULL, 0, 0, SMTO_NORMAL, timeout_ms, &r, std::move(fn)) !=
               SendResult::Answered) {
        return false;
    }
    if (result)
        *result = r;
    return true;
}

extern "C" {

LRESULT SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    wince::StopPoint();
    LRESULT r = 0;
    if (hWnd == HWND_BROADCAST) {
        for (HWND h : TopLevelWindows())
            Send(h, Msg, wParam, lParam, SMTO_NORMAL, INFINITE, &r);
        return TRUE;
    }
    Send(hWnd, Msg, wParam, lParam, SMTO_NORMAL, INFINITE, &r);
    return r;
}

LRESULT SendMessageTimeoutW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, UINT fuFlags, UINT uTimeout,
                            PDWORD_PTR lpdwResult)
{
    wince::StopPoint();
    LRESULT r = 0;
    if (hWnd == HWND_BROADCAST) {
        for (HWND h : TopLevelWindows())
            Send(h, Msg, wParam, lParam, fuFlags, uTimeout, &r);
        if (lpdwResult)
            *lpdwResult = 0;
        return TRUE;
    }
    SendResult res = Send(hWnd, Msg, wParam, lParam, fuFlags, uTimeout, &r);
    if (lpdwResult)
        *lpdwResult = res == SendResult::Answered ? (DWORD_PTR)r : 0;
    return res == SendResult::Answered ? TRUE : FALSE;
}

BOOL PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    wince::StopPoint();
    if (!hWnd)
        return PostThreadMessageW(wince::CurrentThreadId(), Msg, wParam, lParam);
    if (hWnd == HWND_BROADCAST) {
        for (HWND h : TopLevelWindows())
            PostMessageW(h, Msg, wParam, lParam);
        return TRUE;
    }
    auto w = wince::CheckWindow(hWnd);
    if (!w)
        return FALSE;
    wince::TraceMessage("msg.post", hWnd, w->tid, Msg, wParam, lParam);
    return PostToQueue(*w->queue, hWnd, Msg, wParam, lParam, ERROR_INVALID_WINDOW_HANDLE);
}

BOOL PostThreadMessageW(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    wince::StopPoint();
    auto q = idThread == wince::CurrentThreadId() ? wince::CurrentQueue() : wince::QueueOfThread(idThread);
    if (!q) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    wince::TraceMessage("msg.post", nullptr, idThread, Msg, wParam, lParam);
    return PostToQueue(*q, nullptr, Msg, wParam, lParam, ERROR_INVALID_THREAD_ID);
}

void PostQuitMessage(int nExitCode)
{
    auto q = wince::CurrentQueue();
    std::lock_guard<std::mutex> lock(q->mu);
    q->quit = true;
    q->quit_code = nExitCode;
    q->Signal(QS_POSTMESSAGE);
}

BOOL GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax)
{
    switch (Retrieve(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, PM_REMOVE, true)) {
    case Got::Message: return lpMsg->message == WM_QUIT ? FALSE : TRUE;  // a posted WM_QUIT ends a loop too
    case Got::Quit: return FALSE;
    default: return -1;
    }
}

BOOL PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg)
{
    Got g = Retrieve(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, wRemoveMsg, false);
    return g == Got::Message || g == Got::Quit ? TRUE : FALSE;
}

BOOL TranslateMessage(const MSG *lpMsg)
{
    if (!lpMsg)
        return FALSE;
    switch (lpMsg->message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
        WCHAR c = CharOfKey(lpMsg->wParam);
        if (c)
            PostMessageW(lpMsg->hwnd, lpMsg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR, c, lpMsg->lParam);
        return TRUE;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP:
        return TRUE;
    default:
        return FALSE;
    }
}

LRESULT DispatchMessageW(const MSG *lpMsg)
{
    if (!lpMsg)
        return 0;
    if (lpMsg->message == WM_TIMER && lpMsg->lParam) {
        // Only a procedure this thread set for that timer is called, so a
        // posted WM_TIMER cannot make the thread jump to an address.
        TIMERPROC proc = (TIMERPROC)lpMsg->lParam;
        if (!wince::IsTimerProcOfThread(lpMsg->hwnd, lpMsg->wParam, proc))
            return 0;
        proc(lpMsg->hwnd, WM_TIMER, lpMsg->wParam, GetTickCount());
        return 0;
    }
    if (!lpMsg->hwnd)
        return 0;
    auto w = wince::CheckWindow(lpMsg->hwnd);
    if (!w)
        return 0;
    if (w->tid != wince::CurrentThreadId()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    wince::SendContext context(nullptr);
    if (lpMsg->message == WM_PAINT)
        return wince::DispatchPaint(w, lpMsg->wParam, lpMsg->lParam);
    return wince::CallProcOf(w, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

BOOL InSendMessage(void) { return wince::SendContext::Current() ? TRUE : FALSE; }

DWORD InSendMessageEx(LPVOID lpReserved)
{
    SentMessage *m = wince::SendContext::Current();
    if (!m)
        return ISMEX_NOSEND;
    std::lock_guard<std::mutex> lock(m->sender->mu);
    return ISMEX_SEND | (m->done ? ISMEX_REPLIED : 0);
}

BOOL ReplyMessage(LRESULT lResult)
{
    SentMessage *m = wince::SendContext::Current();
    if (!m)
        return FALSE;
    wince::CompleteSent(*m, lResult);
    return TRUE;
}

DWORD GetMessageTime(void) { return wince::CurrentQueue()->last_message_time; }

DWORD GetQueueStatus(UINT flags)
{
    auto q = wince::CurrentQueue();
    std::lock_guard<std::mutex> lock(q->mu);
    UINT now = QueuedKindsLocked(*q);
    // High word: what is queued now; low word: what came since the last look
    // and is still there.
    UINT arrived = (q->arrived | QS_TIMER) & now & flags;
    q->arrived &= ~flags;
    return MAKELONG(arrived, now & flags);
}

DWORD MsgWaitForMultipleObjects(DWORD nCount, const HANDLE *pHandles, BOOL fWaitAll, DWORD dwMilliseconds,
                                DWORD dwWakeMask)
{
    wince::StopPoint();
    // The platform has no waitable kernel objects yet: only the message
    // queue can be waited for.
    if (nCount != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    auto q = wince::CurrentQueue();
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(dwMilliseconds);
    MsgFilter all;
    std::unique_lock<std::mutex> lock(q->mu);
    for (;;) {
        // Input that came since the thread last looked at its queue (a due
        // timer counts as new).
        if ((q->arrived | (QueuedKindsLocked(*q) & QS_TIMER)) & dwWakeMask)
            return WAIT_OBJECT_0 + nCount;
        if (q->kicked) {
            q->kicked = false;
            lock.unlock();
            wince::StopPoint();
            lock.lock();
            continue;
        }
        SteadyClock::time_point until = deadline, due;
        if ((dwWakeMask & QS_TIMER) && wince::NextTimerDueLocked(*q, all, &due) && due < until)
            until = due;
        if (dwMilliseconds == INFINITE && until == deadline)
            q->wake.wait(lock);
        else if (q->wake.wait_until(lock, until) == std::cv_status::timeout && until == deadline)
            return WAIT_TIMEOUT;
    }
}

}  // extern "C"
