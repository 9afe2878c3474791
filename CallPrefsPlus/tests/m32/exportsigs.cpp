// The exports of CallPrefsPlus.dll against the pointer types the control
// panel calls them through. On a 32-bit x86 device the convention is part of
// the pointer type; compiled in the 32-bit build only, every line converts
// one function to its caller's pointer type, so an export declared with
// another convention or signature fails to compile.

#include <windows.h>

#include "testing/callertakes.h"

#include "callprefsplus.h"

// The panel's declarations, written out as the panel's loader writes them.
typedef BOOL(WINAPI *PANEL_DllMain)(HINSTANCE, DWORD, LPVOID);
typedef BOOL(WINAPI *PANEL_AddPages)(LPFNADDPROPSHEETPAGE, LPARAM);

CALLER_TAKES(PANEL_DllMain, DllMain);
CALLER_TAKES(PANEL_AddPages, CallPrefsPlusAddPages);
