// A test module without an entry point: two plain exports.

#include <windows.h>

extern "C" {

// Exported by testdep too; testbase's answer is 1.
DLLEXPORT int SharedName(void) { return 1; }

// Only testbase exports it.
DLLEXPORT int BaseOnly(void) { return 40; }

}  // extern "C"
