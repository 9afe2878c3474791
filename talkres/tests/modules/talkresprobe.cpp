// The exports talkresprobe.dll has beyond those of talkres.dll, whose
// sources it is built from. Two start a forwarding request through the
// module's own binding and module-wide request, as the set and query dialogs
// do, and return at once: a test can then unload the module while the
// request is outstanding and see what outlives it. The third runs the
// forwarding settings sheet on a queried record of the test's own.

#include <windows.h>

#include "forwarding/cfpages.h"
#include "forwarding/cfrequest.h"

// Switches unconditional forwarding on, to the given number, answered to
// hwndNotify with WM_CFRESULT. Returns 1 when the update was handed to the
// library, 0 when the library could not be bound or there is no number
// (nothing was sent).
DLLEXPORT int WINAPI ProbeStartUpdate(HWND hwndNotify, LPCWSTR pszNumber)
{
    if (!LoadVTLibrary() || !pszNumber)
        return 0;
    VideoCFInfo info;
    memset(&info, 0, sizeof(info));
    info.bAllCall = 1;
    info.bAllCallChanged = 1;
    wcsncpy(info.szAllCall, pszNumber, CF_NUMBER_UNITS - 1);
    info.nNoAnsDelay = 3;
    PrepareCFSet(&g_CFSetRequest, hwndNotify, &info);
    VTLib_SetCF(&g_CFSetRequest);
    return 1;
}

// Queries all four conditions into the module-wide query request, answered
// to hwndNotify; the library writes the results into that request before it
// answers. Returns 1 when the query was handed to the library, otherwise 0.
DLLEXPORT int WINAPI ProbeStartQuery(HWND hwndNotify)
{
    if (!LoadVTLibrary())
        return 0;
    PrepareCFQuery(&g_CFQueryRequest, hwndNotify);
    VTLib_GetCF(&g_CFQueryRequest);
    return 1;
}

// Runs the forwarding settings sheet modally on the calling thread for a
// queried record the test makes up (states the stand-in never reports),
// with the templates, strings and set dialog of hResources (talkres.dll,
// whose localized module holds them). Returns the sheet's result.
DLLEXPORT int WINAPI ProbeRunCFSettingsSheet(HWND hwndParent, HINSTANCE hResources, VideoCFInfo *pQueried)
{
    return RunCFSettingsSheet(hwndParent, hResources, pQueried);
}
