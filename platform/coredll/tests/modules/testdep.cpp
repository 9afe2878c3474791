// A test module that links testbase and exports a name that testbase exports
// as well, so GetProcAddressW must tell its own symbol from its dependency's.

#include <windows.h>

extern "C" int BaseOnly(void);

extern "C" {

// testdep's answer is 2 (testbase's is 1).
DLLEXPORT int SharedName(void) { return 2; }

// Reaches into the dependency, so the dependency is really linked.
DLLEXPORT int CallsBase(void) { return BaseOnly() + 2; }

}  // extern "C"
