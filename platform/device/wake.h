// Waking the image's processes: a word in the image's lock table
// (device.db-locks, shmlock.h) that a process moves when it hands work to
// another one (SubmitCall does), and that the waiting processes sleep on with
// a futex. The table is mapped by every process of the image, so the futex is
// a shared one (no FUTEX_PRIVATE_FLAG): a wake in one process reaches the
// waiters of all of them.
//
// A waiter reads the word (WakeSeen) before it looks for work and sleeps
// (WaitForWake) only while the word still holds what it read, so work handed
// over between the look and the sleep is never slept through. Every waiter
// wakes at every wake: it looks for its work and sleeps again.
#pragma once

#include <cstdint>

namespace device {

class Store;

// The word's value now (0 when the image has no lock table).
uint32_t WakeSeen(Store *store);

// Moves the word and wakes every waiter of the image. Nothing without a
// store or a lock table.
void WakeAll(Store *store);

// Sleeps until the word is no longer `seen`, a wake comes or timeout_ms
// pass; the caller then looks for its work whichever it was. False at once
// when the image has no wake word (no store or no lock table): the caller
// then waits its own way.
bool WaitForWake(Store *store, uint32_t seen, int timeout_ms);

}  // namespace device
