// The caller-identity branch of the preprocessor: a number that belongs to a
// contact is dialled with the per-call code that presents the calling number
// ("*31#", 3GPP TS 22.030), when the user's phone setting SendCallID asks for
// it. The tests run from the cheapest to the most costly: the prefix code,
// the registry value, then the contact lookup through the component model.

#include <aygshell.h>
#include <objbase.h>
#include <pimstore.h>

#include "callerid.h"

static const WCHAR c_szCallerIdCode[] = TEXT("*31#");

// Releases one held interface and empties its holder.
static void ReleaseHeld(IUnknown **ppHeld)
{
    if (*ppHeld) {
        LONG remaining = (LONG)(*ppHeld)->Release();
        if (remaining < 0)
            NKDbgPrintfW(TEXT("Release() fail."));
        *ppHeld = NULL;
    }
}

BOOL IsContactNumber(LPCWSTR pszNumber)
{
    IUnknown *pObject = NULL;
    IPOutlookApp *pApp = NULL;
    IItem *pItem = NULL;
    BOOL fMatch = FALSE;

    HRESULT hr = CoInitializeEx(NULL, COINIT_MULTITHREADED);
    if (FAILED(hr)) {
        NKDbgPrintfW(TEXT("Fail to CoInitializeEx, error code:0x%08x"), (DWORD)hr);
        return FALSE;
    }

    hr = CoCreateInstance(CLSID_Application, NULL, CLSCTX_INPROC_SERVER, IID_IUnknown, (void **)&pObject);
    if (FAILED(hr)) {
        NKDbgPrintfW(TEXT("Fail to CoCreateInstance, error code:0x%08x"), (DWORD)hr);
    } else {
        hr = pObject->QueryInterface(IID_IPOutlookApp, (void **)&pApp);
        if (FAILED(hr)) {
            NKDbgPrintfW(TEXT("Fail to QueryInterface, error code:0x%08x"), (DWORD)hr);
        } else {
            hr = pApp->Logon(0);
            if (FAILED(hr)) {
                NKDbgPrintfW(TEXT("Fail to Logon, error code:0x%08x"), (DWORD)hr);
            } else {
                CEPROPID propid = 0;
                hr = FindMatchingContact(pApp, pszNumber, FMCF_ALLPHONEFIELDS | FMCF_FINDFIRST, &pItem, &propid);
                if (FAILED(hr))
                    NKDbgPrintfW(TEXT("Not FindMatchingContact!"));
                else
                    fMatch = TRUE;
            }
        }
    }

    ReleaseHeld((IUnknown **)&pItem);
    ReleaseHeld((IUnknown **)&pApp);
    ReleaseHeld(&pObject);
    // Every successful initialisation is balanced, so a thread that dials
    // many times does not pile up component-model references.
    CoUninitialize();
    return fMatch;
}

BOOL PlaceWithCallerId(const PHONEMAKECALLINFO *pCall)
{
    if (!pCall)
        return FALSE;
    if (pCall->pszPrefixCode && pCall->pszPrefixCode[0])
        return FALSE;

    DWORD dwSendCallId = 0;
    RegistryGetDWORD(HKEY_CURRENT_USER, TEXT("ControlPanel\\Phone"), TEXT("SendCallID"), &dwSendCallId);
    if (dwSendCallId != SENDCALLID_ON)
        return FALSE;

    if (!pCall->pszDestAddress || !IsContactNumber(pCall->pszDestAddress))
        return FALSE;

    // The request's own record is left as it is; the copy carries the code.
    PHONEMAKECALLINFO copy;
    memcpy(&copy, pCall, sizeof(copy));
    copy.pszPrefixCode = c_szCallerIdCode;
    // A placement that fails is not a call taken over: the request goes on
    // along the ordinary chain, so the user's call is dialled, only without
    // the code, instead of being dropped.
    return PhoneMakeCall(&copy) == ERROR_SUCCESS ? TRUE : FALSE;
}
