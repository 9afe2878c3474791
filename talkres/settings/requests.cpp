// Video-call requests: a UTC time stamp and a CallNow word that one program
// leaves under the phone key for another, tested for their age and consumed by
// the test. Two families keep their own stamps and share the one CallNow value.

#include "talkres.h"
#include "conventions.h"

// A stored request: the stamp is a UTC FILETIME.
typedef struct tagVTRequest {
    DWORD dwStampLow;
    DWORD dwStampHigh;
    DWORD dwCallNow;
} VTRequest;

// The value names of one request family.
typedef struct tagRequestFamily {
    LPCWSTR pszStampHigh;
    LPCWSTR pszStampLow;
} RequestFamily;

static const RequestFamily kVTFamily = {TEXT("VTTimeStampH"), TEXT("VTTimeStampL")};
static const RequestFamily kZentIntFamily = {TEXT("ZentIntTimeStampH"), TEXT("ZentIntTimeStampL")};
static const WCHAR kCallNow[] = TEXT("CallNow");

// The launcher may be writing a request while the host reads one; a read that
// fails is tried again straight away, this many times in all.
#define REQUEST_READ_ATTEMPTS 5

static void WriteRequest(const RequestFamily *pFamily, const VTRequest *pRequest)
{
    HKEY hMaker = NULL;
    HKEY hPhone = NULL;
    if (SettingsCreateMakerSubkey(g_szPhoneSubkey, &hMaker, &hPhone) != ERROR_SUCCESS)
        return;
    SettingsWriteDword(hPhone, pFamily->pszStampHigh, pRequest->dwStampHigh);
    SettingsWriteDword(hPhone, pFamily->pszStampLow, pRequest->dwStampLow);
    SettingsWriteDword(hPhone, kCallNow, pRequest->dwCallNow);
    SettingsCloseMakerSubkey(hMaker, hPhone);
}

// One attempt: both opens and all three queries must succeed. Values of the
// wrong type or size leave their words as they are without failing it.
static BOOL TryReadRequest(const RequestFamily *pFamily, VTRequest *pRequest)
{
    HKEY hMaker = NULL;
    if (SettingsOpenMakerKey(&hMaker) != ERROR_SUCCESS)
        return FALSE;
    HKEY hPhone = NULL;
    if (SettingsOpenKey(hMaker, g_szPhoneSubkey, &hPhone) != ERROR_SUCCESS) {
        SettingsCloseKey(hMaker);
        return FALSE;
    }
    LONG lHigh = SettingsReadDwordStrict(hPhone, pFamily->pszStampHigh, &pRequest->dwStampHigh);
    LONG lLow = SettingsReadDwordStrict(hPhone, pFamily->pszStampLow, &pRequest->dwStampLow);
    LONG lCallNow = SettingsReadDwordStrict(hPhone, kCallNow, &pRequest->dwCallNow);
    SettingsCloseKey(hPhone);
    SettingsCloseKey(hMaker);
    return lHigh == ERROR_SUCCESS && lLow == ERROR_SUCCESS && lCallNow == ERROR_SUCCESS;
}

// Fills the record as far as it can be read; words never read stay 0.
static void ReadRequest(const RequestFamily *pFamily, VTRequest *pRequest)
{
    pRequest->dwStampLow = 0;
    pRequest->dwStampHigh = 0;
    pRequest->dwCallNow = 0;
    for (int nAttempt = 0; nAttempt < REQUEST_READ_ATTEMPTS; ++nAttempt) {
        if (TryReadRequest(pFamily, pRequest))
            break;
    }
}

static void RegisterRequest(const RequestFamily *pFamily, DWORD dwCallNow)
{
    SYSTEMTIME stNow;
    FILETIME ftNow;
    GetSystemTime(&stNow);
    SystemTimeToFileTime(&stNow, &ftNow);
    VTRequest request;
    request.dwStampLow = ftNow.dwLowDateTime;
    request.dwStampHigh = ftNow.dwHighDateTime;
    request.dwCallNow = dwCallNow;
    WriteRequest(pFamily, &request);
}

// The request passes when it was made in the current year and month and its
// age, in milliseconds, is not above the limit. The age is worked out field by
// field in 32-bit unsigned arithmetic, so a stamp later than now wraps to a
// very large age.
static BOOL RequestWithinLimit(const VTRequest *pRequest, DWORD dwLimitMs)
{
    SYSTEMTIME stNow;
    GetSystemTime(&stNow);
    FILETIME ftStamp;
    ftStamp.dwLowDateTime = pRequest->dwStampLow;
    ftStamp.dwHighDateTime = pRequest->dwStampHigh;
    SYSTEMTIME stStamp;
    if (!FileTimeToSystemTime(&ftStamp, &stStamp))
        return FALSE;
    if (stNow.wYear != stStamp.wYear || stNow.wMonth != stStamp.wMonth)
        return FALSE;
    DWORD dwDays = (DWORD)stNow.wDay - (DWORD)stStamp.wDay;
    DWORD dwHours = dwDays * 24 + ((DWORD)stNow.wHour - (DWORD)stStamp.wHour);
    DWORD dwMinutes = dwHours * 60 + ((DWORD)stNow.wMinute - (DWORD)stStamp.wMinute);
    DWORD dwSeconds = dwMinutes * 60 + ((DWORD)stNow.wSecond - (DWORD)stStamp.wSecond);
    DWORD dwElapsedMs = dwSeconds * 1000 + ((DWORD)stNow.wMilliseconds - (DWORD)stStamp.wMilliseconds);
    return dwElapsedMs <= dwLimitMs;
}

// How a test consumes the request it read.
typedef enum tagConsume {
    CONSUME_CLEAR_ALL,      // stamp and CallNow written as 0
    CONSUME_CLEAR_CALLNOW,  // the stamp written back as read, CallNow as 0
} Consume;

static BOOL TestRequest(const RequestFamily *pFamily, Consume consume, DWORD dwLimitMs, DWORD *pdwCallNow)
{
    if (pdwCallNow)
        *pdwCallNow = 0;
    VTRequest request;
    ReadRequest(pFamily, &request);
    BOOL bPassed = RequestWithinLimit(&request, dwLimitMs);
    if (bPassed && pdwCallNow)
        *pdwCallNow = request.dwCallNow;

    // The request counts once, whatever the answer.
    if (consume == CONSUME_CLEAR_ALL) {
        request.dwStampLow = 0;
        request.dwStampHigh = 0;
    }
    request.dwCallNow = 0;
    WriteRequest(pFamily, &request);
    return bPassed;
}

static void DeleteRequest(const RequestFamily *pFamily)
{
    HKEY hMaker = NULL;
    HKEY hPhone = NULL;
    if (SettingsCreateMakerSubkey(g_szPhoneSubkey, &hMaker, &hPhone) != ERROR_SUCCESS)
        return;
    RegDeleteValueW(hPhone, pFamily->pszStampHigh);
    RegDeleteValueW(hPhone, pFamily->pszStampLow);
    RegDeleteValueW(hPhone, kCallNow);
    SettingsCloseMakerSubkey(hMaker, hPhone);
}

void WINAPI VTRegister(DWORD dwCallNow)
{
    RegisterRequest(&kVTFamily, dwCallNow);
}

BOOL WINAPI IsVTRegistered(DWORD dwLimitMs, DWORD *pdwCallNow)
{
    return TestRequest(&kVTFamily, CONSUME_CLEAR_ALL, dwLimitMs, pdwCallNow);
}

BOOL WINAPI IsVTRegisteredEx(DWORD dwLimitMs, DWORD *pdwCallNow)
{
    return TestRequest(&kVTFamily, CONSUME_CLEAR_CALLNOW, dwLimitMs, pdwCallNow);
}

void WINAPI DeleteVTKeyValue(void)
{
    DeleteRequest(&kVTFamily);
}

void WINAPI ZentIntRegister(DWORD dwCallNow)
{
    RegisterRequest(&kZentIntFamily, dwCallNow);
}

BOOL WINAPI IsZentIntRegistered(DWORD dwLimitMs, DWORD *pdwCallNow)
{
    return TestRequest(&kZentIntFamily, CONSUME_CLEAR_ALL, dwLimitMs, pdwCallNow);
}

void WINAPI DeleteZentIntKeyValue(void)
{
    DeleteRequest(&kZentIntFamily);
}
