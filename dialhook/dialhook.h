// dialhook: the dial-request preprocessor's exports and the worker-window
// messages it sends.
#pragma once

#include <windows.h>
#include <phone.h>

// The host phone application's worker window and its messages.
#define DIALSTAGE_WORKER_CLASS TEXT("DialStageWorkerCls")
#define WM_DIALSTAGE_PREPROCESS (WM_USER + 331)  // 1355: a dial request; 2 = taken over
#define WM_DIALSTAGE_FORMAT (WM_USER + 341)      // 1365: a number is being formatted
#define WM_DIALSTAGE_IMMEDIATE (WM_USER + 351)   // 1375: asked whether to dial at once

// Results of PreprocessDialRequestEx.
#define DPEF_ALLOW_DIAL_REQUEST 1
#define DPEF_DIAL_REQUEST_TAKEN 2

// SendCallID value that turns the caller-identity branch on.
#define SENDCALLID_ON 1

WINCE_BEGIN_C
DLLEXPORT DWORD PreprocessDialRequestEx(DWORD dwFirst, LPCWSTR pszDialString, DWORD dwThird,
                                        const PHONEMAKECALLINFO *pCall);
DLLEXPORT DWORD IsImmediateDialRequestRequired(DWORD dwValue);
DLLEXPORT DWORD PhExtFormatPhoneNumber(...);
DLLEXPORT BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID lpvReserved);
WINCE_END_C

// The caller-identity branch: places the call with "*31#" when the request
// carries no prefix code, SendCallID is on and the number is a contact's.
BOOL PlaceWithCallerId(const PHONEMAKECALLINFO *pCall);
// Whether a number belongs to a contact.
BOOL IsContactNumber(LPCWSTR pszNumber);
