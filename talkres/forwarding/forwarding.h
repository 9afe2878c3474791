// talkres's video-call forwarding: the records exchanged with the
// video-telephony services library and the forwarding dialogs, and the
// functions of the binding, the number store and the dialogs.
#pragma once

#include <windows.h>

// The completion message the library posts, and its results.
#define WM_CFRESULT (WM_USER + 111)
#define WM_CFINCOMPLETE (WM_USER + 112)
#define CF_SET_DONE 41
#define CF_SET_FAILED 42
#define CF_QUERY_DONE 43
#define CF_QUERY_FAILED 44

#define CF_NUMBER_UNITS 256

// One forwarding condition of a request: 520 bytes.
typedef struct tagCFCondition {
    DWORD bSelected;                // 1: takes part in the operation
    DWORD bActive;                  // forwarding on (1) or off (0)
    WCHAR szNumber[CF_NUMBER_UNITS];  // forwarding number, zero-terminated
} CFCondition;

// The request the library takes by pointer and writes its results into:
// 2092 bytes on the device, conditions in the order of the network's
// forwarding reasons, the no-reply time right behind its condition.
typedef struct tagVideoCFRequest {
    HWND hwndNotify;  // receives WM_CFRESULT
    UINT uNotifyMsg;  // always WM_CFRESULT
    CFCondition AllCall;
    CFCondition Busy;
    CFCondition NoAns;
    DWORD dwNoAnsTime;  // no-answer delay in seconds
    CFCondition Unavailable;
} VideoCFRequest;

static_assert(sizeof(CFCondition) == 520, "a forwarding condition is 520 bytes");
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(VideoCFRequest) == 2092, "the request is 2092 bytes on the device");
static_assert(offsetof(VideoCFRequest, uNotifyMsg) == 4, "uNotifyMsg at 4");
static_assert(offsetof(VideoCFRequest, AllCall) == 8, "AllCall at 8");
static_assert(offsetof(VideoCFRequest, Busy) == 528, "Busy at 528");
static_assert(offsetof(VideoCFRequest, NoAns) == 1048, "NoAns at 1048");
static_assert(offsetof(VideoCFRequest, dwNoAnsTime) == 1568, "dwNoAnsTime at 1568");
static_assert(offsetof(VideoCFRequest, Unavailable) == 1572, "Unavailable at 1572");
#endif

// The forwarding settings record the dialogs pass around. Its conditions
// stand in another order than the request's; copies go by name.
typedef struct tagVideoCFInfo {
    DWORD bAllCall;
    DWORD bNoAns;
    DWORD bUnavailable;
    DWORD bBusy;
    DWORD bAllCallChanged;
    DWORD bNoAnsChanged;
    DWORD bUnavailableChanged;
    DWORD bBusyChanged;
    DWORD bDone;       // the last query or update completed successfully
    DWORD bCancelled;  // the user cancelled, or gave up after a failure
    WCHAR szAllCall[CF_NUMBER_UNITS];
    WCHAR szNoAns[CF_NUMBER_UNITS];
    WCHAR szUnavailable[CF_NUMBER_UNITS];
    WCHAR szBusy[CF_NUMBER_UNITS];
    LONG nNoAnsDelay;  // 0..5: 5, 10, ... 30 seconds
} VideoCFInfo;

static_assert(sizeof(VideoCFInfo) == 10 * 4 + 4 * 512 + 4, "VideoCFInfo has no gaps");

// The binding of the video-telephony services library (loaded on first use).
int LoadVTLibrary(void);
void FreeVTLibrary(void);
int VTLib_SSCancel(void);
int VTLib_GetCF(VideoCFRequest *pRequest);
int VTLib_SetCF(VideoCFRequest *pRequest);
int VTLib_GetVersion(void);

// The last forwarding number sent for each condition.
void ReadCFNumbers(VideoCFInfo *pInfo);
void WriteCFNumbers(const VideoCFInfo *pInfo);
