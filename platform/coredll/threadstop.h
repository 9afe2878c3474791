// Cooperative stopping of platform threads: a thread asked to stop ends at its
// next platform call, and a Sleep it is in wakes at once.
#pragma once

#include <cstdint>

namespace wince {

// Sleeps, waking early when this thread is asked to stop (then it ends).
void InterruptibleSleep(uint32_t ms);
// Ends the calling thread if it has been asked to stop.
void StopPoint();

}  // namespace wince
