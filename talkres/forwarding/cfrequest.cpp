// The module-wide requests of the forwarding dialogs and the copies between
// them and the caller's VideoCFInfo.

#include "cfrequest.h"

#include "forwarding.h"

// The library writes into a request after its call has returned, until it
// answers, and it may answer after talkres is unloaded: an update is never
// withdrawn, and a query still running when the host unloads talkres is
// answered all the same. The library itself stays loaded (its binding is
// never released), so the requests must outlive talkres too: they are taken
// zeroed from the process heap when talkres is loaded and never freed, like
// the binding. Should the heap have nothing to give, a request inside the
// module is used instead, which lives as long as talkres.
static VideoCFRequest s_QueryRequestInModule;
static VideoCFRequest s_SetRequestInModule;

static VideoCFRequest *NewRequest(VideoCFRequest *pInModule)
{
    VideoCFRequest *pRequest = (VideoCFRequest *)LocalAlloc(LPTR, sizeof(VideoCFRequest));
    return pRequest != NULL ? pRequest : pInModule;
}

VideoCFRequest &g_CFQueryRequest = *NewRequest(&s_QueryRequestInModule);
VideoCFRequest &g_CFSetRequest = *NewRequest(&s_SetRequestInModule);

// Copies a number into a field of CF_NUMBER_UNITS units. The library's
// record comes from outside talkres: a number it left without a terminator
// is cut at the field's end instead of running past it.
static void CopyCFNumber(WCHAR *pszField, const WCHAR *pszNumber)
{
    int i = 0;
    while (i < CF_NUMBER_UNITS - 1 && pszNumber[i] != 0) {
        pszField[i] = pszNumber[i];
        ++i;
    }
    pszField[i] = 0;
}

static void SetCondition(CFCondition *pCondition, DWORD bSelected, DWORD bActive, const WCHAR *pszNumber)
{
    pCondition->bSelected = bSelected;
    pCondition->bActive = bActive;
    CopyCFNumber(pCondition->szNumber, pszNumber);
}

// The network's number when it gave one, otherwise the stored one.
static void TakeNumber(WCHAR *pszField, const CFCondition *pCondition, const WCHAR *pszStored)
{
    CopyCFNumber(pszField, pCondition->szNumber[0] != 0 ? pCondition->szNumber : pszStored);
}

static BOOL IsConditionComplete(const CFCondition *pCondition)
{
    return pCondition->bActive == 0 || pCondition->szNumber[0] != 0;
}

int IsCFRequestComplete(const VideoCFRequest *pRequest)
{
    // Every condition counts, selected or not.
    if (!IsConditionComplete(&pRequest->AllCall) || !IsConditionComplete(&pRequest->NoAns) ||
        !IsConditionComplete(&pRequest->Busy) || !IsConditionComplete(&pRequest->Unavailable))
        return 0;
    return 1;
}

void PrepareCFQuery(VideoCFRequest *pRequest, HWND hDlg)
{
    pRequest->hwndNotify = hDlg;
    pRequest->uNotifyMsg = WM_CFRESULT;
    pRequest->AllCall.bSelected = 1;
    pRequest->Busy.bSelected = 1;
    pRequest->NoAns.bSelected = 1;
    pRequest->Unavailable.bSelected = 1;
}

void TakeCFQueryResult(const VideoCFRequest *pRequest, VideoCFInfo *pInfo)
{
    VideoCFInfo stored;
    memset(&stored, 0, sizeof(stored));
    ReadCFNumbers(&stored);

    pInfo->bBusy = pRequest->Busy.bActive;
    pInfo->bNoAns = pRequest->NoAns.bActive;
    pInfo->bUnavailable = pRequest->Unavailable.bActive;
    pInfo->bAllCall = pRequest->AllCall.bActive;

    TakeNumber(pInfo->szAllCall, &pRequest->AllCall, stored.szAllCall);
    TakeNumber(pInfo->szBusy, &pRequest->Busy, stored.szBusy);
    TakeNumber(pInfo->szNoAns, &pRequest->NoAns, stored.szNoAns);
    TakeNumber(pInfo->szUnavailable, &pRequest->Unavailable, stored.szUnavailable);

    pInfo->bCancelled = 0;
    pInfo->bDone = 1;
    // Seconds to an index, 5 s a step, in 32-bit unsigned arithmetic: a time
    // below 5 s wraps to all bits set, which the signed field reads as -1.
    // Indexes out of 0..5 are left for the settings page to correct.
    DWORD dwIndex = pRequest->dwNoAnsTime / 5 - 1;
    pInfo->nNoAnsDelay = (LONG)dwIndex;
}

void PrepareCFSet(VideoCFRequest *pRequest, HWND hDlg, const VideoCFInfo *pInfo)
{
    pRequest->hwndNotify = hDlg;
    pRequest->uNotifyMsg = WM_CFRESULT;
    SetCondition(&pRequest->Busy, pInfo->bBusyChanged, pInfo->bBusy, pInfo->szBusy);
    SetCondition(&pRequest->NoAns, pInfo->bNoAnsChanged, pInfo->bNoAns, pInfo->szNoAns);
    SetCondition(&pRequest->AllCall, pInfo->bAllCallChanged, pInfo->bAllCall, pInfo->szAllCall);
    SetCondition(&pRequest->Unavailable, pInfo->bUnavailableChanged, pInfo->bUnavailable, pInfo->szUnavailable);
    // In DWORD, so an index out of range wraps instead of overflowing.
    pRequest->dwNoAnsTime = ((DWORD)pInfo->nNoAnsDelay + 1) * 5;
}
