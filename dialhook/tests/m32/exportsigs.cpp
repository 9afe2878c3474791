// The exports of dialhook.dll against the pointer types the platform's
// dial-request preprocessing calls them through, and dpext.dll's functions
// as dialhook calls them. On a 32-bit x86 device the convention is part of
// the pointer type; compiled in the 32-bit build only, every line converts
// one function to its caller's pointer type, so an export declared with
// another convention or signature fails to compile. The platform header's
// own pointer types must take the same functions.

#include <windows.h>

#include "testing/callertakes.h"

#include "dialhook.h"

// The platform's declarations, written out as the platform's loader writes them.
typedef BOOL(WINAPI *HOST_DllMain)(HINSTANCE, DWORD, LPVOID);
typedef DWORD(WINAPI *HOST_PreprocessDialRequestEx)(DWORD, LPCWSTR, DWORD, const PHONEMAKECALLINFO *);
typedef DWORD(WINAPI *HOST_IsImmediateDialRequestRequired)(DWORD);
// A variable argument list is always cdecl.
typedef DWORD(WINAPIV *HOST_PhExtFormatPhoneNumber)(...);

CALLER_TAKES(HOST_DllMain, DllMain);
CALLER_TAKES(HOST_PreprocessDialRequestEx, PreprocessDialRequestEx);
CALLER_TAKES(HOST_IsImmediateDialRequestRequired, IsImmediateDialRequestRequired);
CALLER_TAKES(HOST_PhExtFormatPhoneNumber, PhExtFormatPhoneNumber);

CALLER_TAKES(PFN_PREPROCESSDIALREQUESTEX, PreprocessDialRequestEx);
CALLER_TAKES(PFN_ISIMMEDIATEDIALREQUESTREQUIRED, IsImmediateDialRequestRequired);
CALLER_TAKES(PFN_PHEXTFORMATPHONENUMBER, PhExtFormatPhoneNumber);

// dpext.dll's PreprocessDialRequest, which dialhook calls through
// PFN_PREPROCESSDIALREQUEST, has the convention of its other exports.
extern "C" DWORD WINAPI PreprocessDialRequest(DWORD, LPCWSTR, DWORD);
CALLER_TAKES(PFN_PREPROCESSDIALREQUEST, PreprocessDialRequest);
