// Cooperative stopping of platform threads, and the per-thread wake-up that
// every blocking wait of the platform is built on.
//
// TerminateThread does not cut a thread off where it stands: it marks the
// thread as asked to stop, wakes it, and waits until it has ended. The thread
// ends at its next stop point: the entry of a thread, wait, sleep, device
// (CreateFileW, DeviceIoControl), power or message call, or a blocking wait
// inside one (the registry and the other short calls have none: it ends at
// the next call that has). It never ends in the middle of a call, so no lock
// of the platform (the store's, the handle table's, a window queue's) is ever
// left held and nothing the thread stored before is lost.
//
// How a thread ends: pthread_exit, which on glibc unwinds the thread's stack
// with a forced unwind. Destructors in the platform frames run (lock guards
// release, strings free); the device frames between the thread's start and
// the platform call are built without exceptions but with unwind tables, and
// hold nothing to clean up, so the unwind passes through them. Nothing can
// catch it by accident: the platform has no catch (...) on these paths.
//
// Rules for platform code that calls StopPoint (directly or through Park and
// InterruptibleSleep):
//   - hold no lock (release yours first; a unique_lock in scope is fine, the
//     unwind releases it, but state it protects must be consistent);
//   - only at the entry of an outermost platform call or in a blocking wait,
//     never after the call has taken a resource it still has to hand back;
//   - never inside a noexcept function or a destructor (the unwind would
//     terminate the process), never under a catch (...) that does not
//     rethrow.
//
// Two ways to make a blocking wait stoppable. Waits that have no condition
// variable of their own are built on Park/Unpark: the waiter checks its
// condition, and when it is not met parks; whoever changes the condition (posts a message, replies)
// unparks the waiter's thread. A stop request unparks it as well, and Park
// then ends the thread. Because an Unpark that comes before the Park leaves a
// permit behind, no wake-up is lost between the check and the Park:
//
//     for (;;) {
//         { std::lock_guard<std::mutex> l(queue.mu); if (queue.HasMessage()) break; }
//         wince::Park(INFINITE);        // ends the thread when it is stopped
//     }
//     ...
//     { std::lock_guard<std::mutex> l(queue.mu); queue.Push(msg); }
//     wince::Unpark(queue.owner);        // the owner's ThreadToken
//
// Waits on a condition variable of their own register a stop wake-up
// instead (SetStopWakeup below).
//
// Thread-local objects are destroyed when a thread ends, whether it returned,
// called ExitThread or was stopped: that is the place to release what a
// thread owns (for example the senders still waiting on its queue). The
// thread's id and stop state stay readable in those destructors; Park and
// InterruptibleSleep are not for them.
#pragma once

#include <cstdint>
#include <memory>

// Visible outside coredll, so the other platform modules can wait too.
#define WINCE_THREADSTOP_API __attribute__((visibility("default")))

namespace wince {

// The stop and wake-up state of one thread. Threads that the platform did not
// start (the program's main thread, a test's threads) get one on first use;
// they can park and be unparked but nothing can ask them to stop.
class ThreadStop;
using ThreadToken = std::shared_ptr<ThreadStop>;

// The calling thread's token; pass it to Unpark from other threads.
WINCE_THREADSTOP_API ThreadToken CurrentThreadToken();
// The thread id that GetCurrentThreadId reports for the token's thread.
WINCE_THREADSTOP_API uint32_t ThreadIdOf(const ThreadToken &token);

// True when the calling thread has been asked to stop (it keeps running
// until its next stop point).
WINCE_THREADSTOP_API bool StopRequested();
// Ends the calling thread when it has been asked to stop; otherwise returns.
WINCE_THREADSTOP_API void StopPoint();
// Ends the calling thread now (ExitThread and stop requests end here).
[[noreturn]] WINCE_THREADSTOP_API void EndCurrentThread();

// Sleeps for ms milliseconds (0xFFFFFFFF: until stopped; 0: yields); a stop
// request wakes it at once and ends the thread. Unpark does not end a sleep.
WINCE_THREADSTOP_API void InterruptibleSleep(uint32_t ms);
// Blocks until the thread is unparked (or was unparked since its last Park),
// ms milliseconds pass (0xFFFFFFFF: no limit) or it is asked to stop, in
// which case the thread ends. True when it was unparked. It may return early;
// callers check their condition again.
WINCE_THREADSTOP_API bool Park(uint32_t ms);
// Wakes the token's thread from Park, or makes its next Park return at once.
WINCE_THREADSTOP_API void Unpark(const ThreadToken &token);

// The calling thread's id: the value GetCurrentThreadId reports (and the
// window system's GetWindowThreadProcessId), the one WakeForStop takes.
WINCE_THREADSTOP_API uint32_t CurrentThreadId();

// Waits on a condition variable of their own (the window system's message
// waits and its waits for the answer to a sent message) register one wake-up
// per thread. A stop request marks the thread first and then calls
// WakeForStop, which calls the thread's wake-up on the requesting thread; the
// woken wait reaches StopPoint(). A wait is registered before it calls
// StopPoint() and blocks, so a stop requested at any moment either ends it at
// that StopPoint or wakes it.
//
// A second registration replaces the first. The wake-up runs under the
// registration lock: it must only signal (lock the waiter's own mutex,
// notify), and ClearStopWakeup returns only when no call of it is in
// progress.
typedef void (*StopWakeupFn)(void *context);
WINCE_THREADSTOP_API void SetStopWakeup(StopWakeupFn fn, void *context);
WINCE_THREADSTOP_API void ClearStopWakeup();
// Calls the wake-up registered by that thread, if any; false when none is.
WINCE_THREADSTOP_API bool WakeForStop(uint32_t thread_id);

// For TerminateThread: a new token for a thread about to start, and the stop
// request (the thread is woken from a Park or sleep at once).
WINCE_THREADSTOP_API ThreadToken NewThreadToken();
WINCE_THREADSTOP_API void AdoptThreadToken(const ThreadToken &token);  // on the new thread, first thing
WINCE_THREADSTOP_API void RequestStop(const ThreadToken &token);

}  // namespace wince
