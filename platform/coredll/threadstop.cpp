#include "threadstop.h"

#include <sched.h>
#include <time.h>

namespace wince {

// Threads arrive with the device-services work; until then a sleep is a plain
// sleep and there is nothing to stop.
void InterruptibleSleep(uint32_t ms)
{
    if (ms == 0) {
        sched_yield();
        return;
    }
    struct timespec ts;
    ts.tv_sec = ms / 1000;
    ts.tv_nsec = (long)(ms % 1000) * 1000000L;
    while (nanosleep(&ts, &ts) != 0) {
    }
}

void StopPoint() {}

}  // namespace wince
