// The platform's dial-request preprocessing: the phone service loads the
// library registered under HKLM\Software\Velmor\DialStage\Preprocessor
// ("Dll", a device path or a bare name in \Windows) and calls its
// PreprocessDialRequestEx for every dial request before it is dialled. The
// library may chain to a next one with the shorter PreprocessDialRequest.
#pragma once

#include "phone.h"

#define DIALPREPROC_KEY TEXT("Software\\Velmor\\DialStage\\Preprocessor")
#define DIALPREPROC_VALUE TEXT("Dll")

// Answers of a preprocessor.
#define DPEF_ALLOW_DIAL_REQUEST 1  // dial the request unchanged
#define DPEF_DIAL_REQUEST_TAKEN 2  // taken over: the platform does not dial it

// PreprocessDialRequestEx(first value, dial string, third value, call record).
typedef DWORD(WINAPI *PFN_PREPROCESSDIALREQUESTEX)(DWORD, LPCWSTR, DWORD, const PHONEMAKECALLINFO *);
// PreprocessDialRequest(first value, dial string, third value).
typedef DWORD(WINAPI *PFN_PREPROCESSDIALREQUEST)(DWORD, LPCWSTR, DWORD);
// IsImmediateDialRequestRequired(value).
typedef DWORD(WINAPI *PFN_ISIMMEDIATEDIALREQUESTREQUIRED)(DWORD);
// PhExtFormatPhoneNumber(...): its arguments are the platform's; a variable
// argument list is passed cdecl (WINAPIV), the caller removes it.
typedef DWORD(WINAPIV *PFN_PHEXTFORMATPHONENUMBER)(...);
