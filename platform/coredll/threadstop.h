// Cooperative stopping of platform threads: a thread asked to stop ends at its
// next platform call, and a Sleep it is in wakes at once.
#pragma once

#include <cstdint>

namespace wince {

// Sleeps, waking early when this thread is asked to stop (then it ends).
void InterruptibleSleep(uint32_t ms);
// Ends the calling thread if it has been asked to stop.
void StopPoint();

// The calling thread's id: the value GetCurrentThreadId and
// GetWindowThreadProcessId report, and the one WakeForStop takes.
uint32_t CurrentThreadId();

// Blocking waits other than Sleep (the window system's message waits and its
// waits for the answer to a sent message) register one wake-up per thread.
// A stop request marks the thread first and then calls WakeForStop, which
// calls the thread's wake-up on the requesting thread; the woken wait
// reaches StopPoint(). A wait is registered before it calls StopPoint() and
// blocks, so a stop requested at any moment either ends it at that
// StopPoint or wakes it.
//
// A second registration replaces the first. The wake-up runs under the
// registration lock: it must only signal (lock the waiter's own mutex,
// notify), and ClearStopWakeup returns only when no call of it is in
// progress.
typedef void (*StopWakeupFn)(void *context);
void SetStopWakeup(StopWakeupFn fn, void *context);
void ClearStopWakeup();
// Calls the wake-up registered by that thread, if any; false when none is.
// (Visible to the platform's tests, which wake waits without a stop.)
__attribute__((visibility("default"))) bool WakeForStop(uint32_t thread_id);

}  // namespace wince
