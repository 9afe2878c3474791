// The run-time binding of the video-telephony services library. It is bound
// by name on first use; a complete binding is kept for the life of talkres,
// a failed one is released so that a library installed later is picked up.

#include "forwarding.h"

typedef int (*PFN_VT_SSCANCEL)(void);
typedef int (*PFN_VT_GETCF)(VideoCFRequest *);
typedef int (*PFN_VT_SETCF)(VideoCFRequest *);
typedef int (*PFN_VT_GETVERSION)(void);

static HMODULE g_hVTLib = NULL;
static PFN_VT_SSCANCEL g_pfnSSCancel = NULL;
static PFN_VT_GETCF g_pfnGetCF = NULL;
static PFN_VT_SETCF g_pfnSetCF = NULL;
static PFN_VT_GETVERSION g_pfnGetVersion = NULL;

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

int LoadVTLibrary(void)
{
    if (g_hVTLib)
        return 1;
    g_hVTLib = LoadLibraryW(TEXT("Velmor3GVT.dll"));
    if (g_hVTLib &&
        (g_pfnSSCancel = (PFN_VT_SSCANCEL)GetProcAddressW(g_hVTLib, TEXT("Velmor3GVT_SSCancel"))) != NULL &&
        (g_pfnGetCF = (PFN_VT_GETCF)GetProcAddressW(g_hVTLib, TEXT("Velmor3GVT_GetCF"))) != NULL &&
        (g_pfnSetCF = (PFN_VT_SETCF)GetProcAddressW(g_hVTLib, TEXT("Velmor3GVT_SetCF"))) != NULL &&
        (g_pfnGetVersion = (PFN_VT_GETVERSION)GetProcAddressW(g_hVTLib, TEXT("Velmor3GVT_GetVersion"))) != NULL)
        return 1;
    FreeVTLibrary();
    return 0;
}

int VTLib_SSCancel(void) { return LoadVTLibrary() ? g_pfnSSCancel() : 0; }

int VTLib_GetCF(VideoCFRequest *pRequest) { return LoadVTLibrary() ? g_pfnGetCF(pRequest) : 0; }

int VTLib_SetCF(VideoCFRequest *pRequest) { return LoadVTLibrary() ? g_pfnSetCF(pRequest) : 0; }

int VTLib_GetVersion(void) { return LoadVTLibrary() ? g_pfnGetVersion() : 0; }
