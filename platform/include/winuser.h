// User services of COREDLL used so far: formatted strings and key input.
#pragma once

#include <stdarg.h>

#include "windef.h"

// Virtual keys the pack sends.
#define VK_LWIN 0x5B
#define VK_THOME VK_LWIN
#define VK_F3 0x72
#define VK_TTALK VK_F3
#define VK_F4 0x73
#define VK_TEND VK_F4
#define VK_APP1 0xC1
#define VK_APP2 0xC2

#define KEYEVENTF_EXTENDEDKEY 0x0001
#define KEYEVENTF_KEYUP 0x0002
#define KEYEVENTF_SILENT 0x0004

// wsprintfW never writes more than this many units, terminator included.
#define WSPRINTF_MAX_UNITS 1024

WINCE_BEGIN_C
__attribute__((visibility("default"))) int wsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, ...);
__attribute__((visibility("default"))) int wvsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, va_list arglist);
__attribute__((visibility("default"))) void keybd_event(BYTE bVk, BYTE bScan, DWORD dwFlags, ULONG_PTR dwExtraInfo);
WINCE_END_C
