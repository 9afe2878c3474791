// phoneres.dll: a module that only carries the phone application's
// resources (phoneres.rc), found in \Windows as the device keeps them.
#include <windows.h>

DLLEXPORT int PhoneResVersion(void) { return 1; }
