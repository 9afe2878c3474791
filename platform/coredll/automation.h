// The automation side of the device (workstation only): what tests and the
// handset use to act on the device's user interface from another thread.
// Device code never includes this header.
#pragma once

#include <windows.h>

#include "platform.h"

namespace wince {

// Waits until a thread is idle: blocked in GetMessageW with nothing it could
// take and no sent message pending. True once it is; false when the timeout
// passes first or the thread's queue ends (the thread is gone).
WINCE_PLATFORM_API bool WaitForThreadIdle(DWORD thread_id, DWORD timeout_ms);

}  // namespace wince
