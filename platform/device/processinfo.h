// Telling a live process from a dead one whose id may have been reused: a
// process is named by its id and its start time (clock ticks since boot, the
// starttime field of /proc/PID/stat). The records that name a process of the
// image (a claimed call's claimer, the screen's owner) keep both.
#pragma once

#include <cstdint>

namespace device {

// The start time of process pid, 0 when no such process lives (a zombie,
// killed but not yet reaped, counts as dead).
int64_t ProcessStart(int64_t pid);

// This process's id and start time (asked again in a forked child).
void SelfIdentity(int64_t *pid, int64_t *start);

// Whether the process recorded as (pid, start) is gone: no process has the
// id, or the one that has it started at another time (the id was reused). A
// record without a process (pid 0) counts as gone.
bool ProcessGone(int64_t pid, int64_t start);

}  // namespace device
