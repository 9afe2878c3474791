// Velmor3GVT.dll, the workstation's stand-in for the maker's video-telephony
// supplementary-services library: video-call forwarding queried and changed
// in a simulated network kept in the device image (network.h). Requests are
// answered on the library's own thread after the network's delay, with the
// WM_CFRESULT protocol of velmor3gvt.h.

#include <velmor3gvt.h>
#include <windows.h>

#include <type_traits>

#include "device/store.h"
#include "network.h"
#include "requests.h"

extern "C" {

DLLEXPORT BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID lpvReserved)
{
    if (fdwReason == DLL_PROCESS_ATTACH)
        vtservices::Start();
    else if (fdwReason == DLL_PROCESS_DETACH)
        vtservices::Shutdown();
    return TRUE;
}

// The version value set in the image (handset network set version N).
DLLEXPORT int WINAPI Velmor3GVT_GetVersion(void)
{
    return vtnet::Version(device::Store::Get());
}

// 1 when the query was taken, 0 for a null record.
DLLEXPORT int WINAPI Velmor3GVT_GetCF(VideoCFRequest *pRequest)
{
    return vtservices::Submit(pRequest, true) ? 1 : 0;
}

// 1 when the update was taken, 0 for a null record.
DLLEXPORT int WINAPI Velmor3GVT_SetCF(VideoCFRequest *pRequest)
{
    return vtservices::Submit(pRequest, false) ? 1 : 0;
}

// Withdraws the outstanding queries; returns how many were dropped. An
// update under way is not withdrawn.
DLLEXPORT int WINAPI Velmor3GVT_SSCancel(void)
{
    return vtservices::CancelQueries();
}

}  // extern "C"

// The exports keep the prototypes callers bind them by.
static_assert(std::is_same<decltype(&Velmor3GVT_GetCF), PFN_VELMOR3GVT_GETCF>::value, "GetCF prototype");
static_assert(std::is_same<decltype(&Velmor3GVT_SetCF), PFN_VELMOR3GVT_SETCF>::value, "SetCF prototype");
static_assert(std::is_same<decltype(&Velmor3GVT_SSCancel), PFN_VELMOR3GVT_SSCANCEL>::value, "SSCancel prototype");
static_assert(std::is_same<decltype(&Velmor3GVT_GetVersion), PFN_VELMOR3GVT_GETVERSION>::value,
              "GetVersion prototype");
