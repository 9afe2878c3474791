// dialhook: the dial-request preprocessor's exports and the worker-window
// messages it sends.
#pragma once

#include <windows.h>
#include <dialpreproc.h>

// The host phone application's worker window and its messages.
#define DIALSTAGE_WORKER_CLASS TEXT("DialStageWorkerCls")
#define WM_DIALSTAGE_PREPROCESS (WM_USER + 331)  // 1355: a dial request; 2 = taken over
#define WM_DIALSTAGE_FORMAT (WM_USER + 341)      // 1365: a number is being formatted
#define WM_DIALSTAGE_IMMEDIATE (WM_USER + 351)   // 1375: asked whether to dial at once

WINCE_BEGIN_C
DLLEXPORT DWORD WINAPI PreprocessDialRequestEx(DWORD dwFirst, LPCWSTR pszDialString, DWORD dwThird,
                                               const PHONEMAKECALLINFO *pCall);
DLLEXPORT DWORD WINAPI IsImmediateDialRequestRequired(DWORD dwValue);
// Variadic, so cdecl like every function with a variable argument list.
DLLEXPORT DWORD WINAPIV PhExtFormatPhoneNumber(...);
DLLEXPORT BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID lpvReserved);
WINCE_END_C
