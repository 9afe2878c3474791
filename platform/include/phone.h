// The platform's phone library (PHONE): placing a call.
#pragma once

#include "windows.h"

// The call record the call-placing function takes: seven 32-bit words on the
// device (28 bytes). Offsets 12, 16 and 24 are platform words.
typedef struct tagPHONEMAKECALLINFO {
    DWORD cbSize;            // 28 on the device
    DWORD dwFlags;           // call flags
    LPCWSTR pszDestAddress;  // destination number
    DWORD dwPlatform1;       // offset 12
    DWORD dwPlatform2;       // offset 16
    LPCWSTR pszPrefixCode;   // offset 20: supplementary-service code dialled with the number, may be null
    DWORD dwPlatform3;       // offset 24
} PHONEMAKECALLINFO, *PPHONEMAKECALLINFO;

#define PMCF_DEFAULT 0x00000001

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(PHONEMAKECALLINFO) == 28, "call record is 28 bytes on the device");
static_assert(offsetof(PHONEMAKECALLINFO, pszDestAddress) == 8, "destination at 8");
static_assert(offsetof(PHONEMAKECALLINFO, dwPlatform1) == 12, "platform word at 12");
static_assert(offsetof(PHONEMAKECALLINFO, dwPlatform2) == 16, "platform word at 16");
static_assert(offsetof(PHONEMAKECALLINFO, pszPrefixCode) == 20, "prefix code at 20");
static_assert(offsetof(PHONEMAKECALLINFO, dwPlatform3) == 24, "platform word at 24");
#endif

WINCE_BEGIN_C
// PHONE ordinal 5: submits the call to the phone service. 0 when submitted.
__attribute__((visibility("default"))) LONG PhoneMakeCall(const PHONEMAKECALLINFO *ppmci);
WINCE_END_C
