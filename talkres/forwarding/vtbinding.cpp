// The run-time binding of the video-telephony services library. It is bound
// by name on first use; a complete binding is kept for the life of talkres,
// a failed one is released so that a library installed later is picked up.

#include "forwarding.h"

// An export as a function pointer of no particular type, which converts to
// any function pointer type without complaint.
typedef void (*PFN_ANY)(void);

static HMODULE g_hVTLib = NULL;
static PFN_VELMOR3GVT_SSCANCEL g_pfnSSCancel = NULL;
static PFN_VELMOR3GVT_GETCF g_pfnGetCF = NULL;
static PFN_VELMOR3GVT_SETCF g_pfnSetCF = NULL;
static PFN_VELMOR3GVT_GETVERSION g_pfnGetVersion = NULL;

void FreeVTLibrary(void)
{
    if (g_hVTLib)
        FreeLibrary(g_hVTLib);
    g_hVTLib = NULL;
    g_pfnSSCancel = NULL;
    g_pfnGetCF = NULL;
    g_pfnSetCF = NULL;
    g_pfnGetVersion = NULL;
}

static PFN_ANY FindExport(LPCWSTR pszName)
{
    return (PFN_ANY)GetProcAddressW(g_hVTLib, pszName);
}

int LoadVTLibrary(void)
{
    if (g_hVTLib)
        return 1;
    // The lookups stop at the first export that is missing: all four are
    // needed, so a library without one is released again.
    g_hVTLib = LoadLibraryW(TEXT("Velmor3GVT.dll"));
    if (g_hVTLib &&
        (g_pfnSSCancel = (PFN_VELMOR3GVT_SSCANCEL)FindExport(TEXT("Velmor3GVT_SSCancel"))) != NULL &&
        (g_pfnGetCF = (PFN_VELMOR3GVT_GETCF)FindExport(TEXT("Velmor3GVT_GetCF"))) != NULL &&
        (g_pfnSetCF = (PFN_VELMOR3GVT_SETCF)FindExport(TEXT("Velmor3GVT_SetCF"))) != NULL &&
        (g_pfnGetVersion = (PFN_VELMOR3GVT_GETVERSION)FindExport(TEXT("Velmor3GVT_GetVersion"))) != NULL)
        return 1;
    FreeVTLibrary();
    return 0;
}

int VTLib_SSCancel(void) { return LoadVTLibrary() ? g_pfnSSCancel() : 0; }

int VTLib_GetCF(VideoCFRequest *pRequest) { return LoadVTLibrary() ? g_pfnGetCF(pRequest) : 0; }

int VTLib_SetCF(VideoCFRequest *pRequest) { return LoadVTLibrary() ? g_pfnSetCF(pRequest) : 0; }

int VTLib_GetVersion(void) { return LoadVTLibrary() ? g_pfnGetVersion() : 0; }
