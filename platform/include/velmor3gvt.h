// Velmor3GVT.dll, the maker's video-telephony supplementary-services library:
// the request record it takes by pointer, its completion message and the
// prototypes of its four exports. Callers bind the library at run time by
// name; the library keeps the record's pointer after the call returns and
// writes its results into it before it posts the completion.
#pragma once

#include "windef.h"
#include "winuser.h"

// The completion the library posts to the request's hwndNotify with the
// request's uNotifyMsg (callers put WM_CFRESULT, WM_USER + 111). wParam is
// one of the results below; lParam carries nothing.
#define WM_CFRESULT (WM_USER + 111)
#define CF_SET_DONE 41      // the update succeeded
#define CF_SET_FAILED 42    // the update failed
#define CF_QUERY_DONE 43    // the query succeeded: bActive, szNumber and dwNoAnsTime are filled
#define CF_QUERY_FAILED 44  // the query failed

// Units of a forwarding number, its terminator included.
#define CF_NUMBER_UNITS 256

// One forwarding condition of a request: 520 bytes.
typedef struct tagCFCondition {
    DWORD bSelected;                  // 1: takes part in the operation; 0: left alone
    DWORD bActive;                    // forwarding on (1) or off (0): input of an update, output of a query
    WCHAR szNumber[CF_NUMBER_UNITS];  // forwarding number, zero-terminated; empty when the network gives none
} CFCondition;

// The request: 2092 bytes on the device. The conditions stand in the order
// of the network's forwarding reasons (unconditional, busy, no reply, not
// reachable), the no-reply time right behind its condition. Read and written
// by field, never by position.
typedef struct tagVideoCFRequest {
    HWND hwndNotify;   // receives the completion
    UINT uNotifyMsg;   // the completion's message number
    CFCondition AllCall;
    CFCondition Busy;
    CFCondition NoAns;
    DWORD dwNoAnsTime;  // no-reply delay in seconds, belonging to NoAns
    CFCondition Unavailable;
} VideoCFRequest;

static_assert(sizeof(CFCondition) == 520, "a forwarding condition is 520 bytes");
static_assert(offsetof(CFCondition, bActive) == 4 && offsetof(CFCondition, szNumber) == 8,
              "CFCondition layout");
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(VideoCFRequest) == 2092, "the request is 2092 bytes on the device");
static_assert(offsetof(VideoCFRequest, hwndNotify) == 0, "hwndNotify at 0");
static_assert(offsetof(VideoCFRequest, uNotifyMsg) == 4, "uNotifyMsg at 4");
static_assert(offsetof(VideoCFRequest, AllCall) == 8, "AllCall at 8");
static_assert(offsetof(VideoCFRequest, Busy) == 528, "Busy at 528");
static_assert(offsetof(VideoCFRequest, NoAns) == 1048, "NoAns at 1048");
static_assert(offsetof(VideoCFRequest, dwNoAnsTime) == 1568, "dwNoAnsTime at 1568");
static_assert(offsetof(VideoCFRequest, Unavailable) == 1572, "Unavailable at 1572");
#endif

// The exports, as GetProcAddressW finds them by these names.
// Velmor3GVT_GetCF: starts a query of every selected condition and returns
// without waiting. Velmor3GVT_SetCF: starts an update of every selected
// condition (NoAns with dwNoAnsTime). Velmor3GVT_SSCancel: drops the
// outstanding queries without a completion, after which nothing more is
// written into their records; an update under way is not withdrawn and
// still completes. Velmor3GVT_GetVersion: the library's version value.
typedef int(WINAPI *PFN_VELMOR3GVT_GETCF)(VideoCFRequest *pRequest);
typedef int(WINAPI *PFN_VELMOR3GVT_SETCF)(VideoCFRequest *pRequest);
typedef int(WINAPI *PFN_VELMOR3GVT_SSCANCEL)(void);
typedef int(WINAPI *PFN_VELMOR3GVT_GETVERSION)(void);
