// The dial-request preprocessor: sees every dial request before it is
// dialled, lets the host's worker window see it and take it over, and chains
// to the next preprocessing library, dpext.dll, when that is present.

#include "dialhook.h"

#include "callerid.h"

// The next preprocessing library, held from process attach to detach. Its
// functions are looked up on every call, never cached.
static HMODULE g_hDpExt = NULL;

BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID lpvReserved)
{
    if (fdwReason == DLL_PROCESS_ATTACH) {
        g_hDpExt = LoadLibraryW(TEXT("dpext.dll"));
    } else if (fdwReason == DLL_PROCESS_DETACH) {
        if (g_hDpExt) {
            FreeLibrary(g_hDpExt);
            g_hDpExt = NULL;
        }
    }
    return TRUE;
}

// The worker window is looked up anew on every call.
static HWND FindWorker(void) { return FindWindowW(DIALSTAGE_WORKER_CLASS, NULL); }

DWORD WINAPI PreprocessDialRequestEx(DWORD dwFirst, LPCWSTR pszDialString, DWORD dwThird,
                                     const PHONEMAKECALLINFO *pCall)
{
    if (PlaceWithCallerId(pCall))
        return DPEF_DIAL_REQUEST_TAKEN;

    OutputDebugStringW(TEXT("\nPreprocessDialRequestEx : "));
    OutputDebugStringW(pszDialString);

    HWND hWorker = FindWorker();
    if (hWorker) {
        LRESULT answer = SendMessageW(hWorker, WM_DIALSTAGE_PREPROCESS, (WPARAM)dwFirst, (LPARAM)pszDialString);
        if (answer == DPEF_DIAL_REQUEST_TAKEN)
            return DPEF_DIAL_REQUEST_TAKEN;
    }

    PFN_PREPROCESSDIALREQUEST pfnNext = NULL;
    if (g_hDpExt)
        pfnNext = (PFN_PREPROCESSDIALREQUEST)GetProcAddressW(g_hDpExt, TEXT("PreprocessDialRequest"));
    if (pfnNext) {
        OutputDebugStringW(TEXT("\nPreprocessDialRequest: return to other customization function\n"));
        return pfnNext(dwFirst, pszDialString, dwThird);
    }
    OutputDebugStringW(TEXT("\nPreprocessDialRequest: return DPEF_ALLOW_DIAL_REQUEST\n"));
    return DPEF_ALLOW_DIAL_REQUEST;
}

DWORD WINAPI IsImmediateDialRequestRequired(DWORD dwValue)
{
    HWND hWorker = FindWorker();
    if (hWorker)
        SendMessageW(hWorker, WM_DIALSTAGE_IMMEDIATE, 0, (LPARAM)dwValue);

    PFN_ISIMMEDIATEDIALREQUESTREQUIRED pfnNext = NULL;
    if (g_hDpExt)
        pfnNext = (PFN_ISIMMEDIATEDIALREQUESTREQUIRED)GetProcAddressW(g_hDpExt, TEXT("IsImmediateDialRequestRequired"));
    return pfnNext ? pfnNext(dwValue) : 0;
}

DWORD WINAPIV PhExtFormatPhoneNumber(...)
{
    HWND hWorker = FindWorker();
    if (hWorker)
        SendMessageW(hWorker, WM_DIALSTAGE_FORMAT, 0, 0);
    return 0;
}
