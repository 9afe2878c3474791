// The ids of the calling thread and process, as the window system reports
// them (GetWindowThreadProcessId) and PostThreadMessageW takes them.

#include <windows.h>

#include <unistd.h>

#include "kernel/threadstop.h"

extern "C" {

DWORD GetCurrentThreadId(void) { return wince::CurrentThreadId(); }

DWORD GetCurrentProcessId(void) { return (DWORD)getpid(); }

}  // extern "C"
