// The exports of talkres.dll against the pointer types the host phone
// application calls them through. The host looks every export up by name
// and calls it through a pointer of its own declaration; on a 32-bit x86
// device the convention is part of that type (stdcall pops the arguments in
// the callee, cdecl in the caller), and a mismatch corrupts the host's stack
// on the first call. Compiled in the 32-bit build only, where the
// convention macros are not empty: every line converts one export to the
// host's pointer type, and an export declared with another convention or
// another signature makes that conversion ill-formed.

#include <windows.h>

#include "testing/callertakes.h"

#include "settings/deviceservices.h"
#include "talkres.h"

// The host's declarations of the exports.
typedef BOOL(WINAPI *PFN_DllMain)(HINSTANCE, DWORD, LPVOID);
typedef void(WINAPI *PFN_GetVTOptSetting)(VTOptSetting *);
typedef void(WINAPI *PFN_SetVTOptSetting)(const VTOptSetting *);
typedef LONG(WINAPI *PFN_GetVideoCFSettings)(VideoCFSettings *);
typedef void(WINAPI *PFN_GetPhoneSettings)(PhoneSettings *);
typedef DWORD(WINAPI *PFN_fnGetBrightnessPos)(void);
typedef LONG(WINAPI *PFN_fnSetBrightnessPos)(DWORD);
typedef LONG(WINAPI *PFN_GetPDPSettings)(PDPSettings *);
typedef void(WINAPI *PFN_GetCSDValue)(DWORD *);
typedef void(WINAPI *PFN_SetCSDValue)(DWORD);
typedef BOOL(WINAPI *PFN_GetSimStatus)(void);
typedef BOOL(WINAPI *PFN_GetMultiLineSettings)(void);
typedef BOOL(WINAPI *PFN_GetPumpkeySettings)(void);
typedef DWORD(WINAPI *PFN_GetCFUSettings)(void);
typedef DWORD(WINAPI *PFN_GetIncomingCallLine)(void);
typedef void(WINAPI *PFN_GetLine2Ringtone)(LPWSTR);
typedef void(WINAPI *PFN_SetOrientation)(DWORD);
typedef void(WINAPI *PFN_SetCallSession)(DWORD);
typedef DWORD(WINAPI *PFN_GetCallSession)(void);
typedef void(WINAPI *PFN_SetVideoCallForwardingStatus)(BOOL);
typedef BOOL(WINAPI *PFN_GetVideoCallForwardingStatus)(DWORD *);
typedef void(WINAPI *PFN_VTRegister)(DWORD);
typedef BOOL(WINAPI *PFN_IsVTRegistered)(DWORD, DWORD *);
typedef BOOL(WINAPI *PFN_IsVTRegisteredEx)(DWORD, DWORD *);
typedef void(WINAPI *PFN_DeleteVTKeyValue)(void);
typedef void(WINAPI *PFN_ZentIntRegister)(DWORD);
typedef BOOL(WINAPI *PFN_IsZentIntRegistered)(DWORD, DWORD *);
typedef void(WINAPI *PFN_DeleteZentIntKeyValue)(void);
typedef HANDLE(WINAPI *PFN_TurnOnLED)(void);
typedef BOOL(WINAPI *PFN_TurnOffLED)(void);
typedef BOOL(WINAPI *PFN_GetBattery)(DWORD *, DWORD *);
typedef BOOL(WINAPI *PFN_IsPowerLow)(void);
typedef int(WINAPI *PFN_CreateVTOpt)(HWND);

CALLER_TAKES(PFN_DllMain, DllMain);
CALLER_TAKES(PFN_GetVTOptSetting, GetVTOptSetting);
CALLER_TAKES(PFN_SetVTOptSetting, SetVTOptSetting);
CALLER_TAKES(PFN_GetVideoCFSettings, GetVideoCFSettings);
CALLER_TAKES(PFN_GetPhoneSettings, GetPhoneSettings);
CALLER_TAKES(PFN_fnGetBrightnessPos, fnGetBrightnessPos);
CALLER_TAKES(PFN_fnSetBrightnessPos, fnSetBrightnessPos);
CALLER_TAKES(PFN_GetPDPSettings, GetPDPSettings);
CALLER_TAKES(PFN_GetCSDValue, GetCSDValue);
CALLER_TAKES(PFN_SetCSDValue, SetCSDValue);
CALLER_TAKES(PFN_GetSimStatus, GetSimStatus);
CALLER_TAKES(PFN_GetMultiLineSettings, GetMultiLineSettings);
CALLER_TAKES(PFN_GetPumpkeySettings, GetPumpkeySettings);
CALLER_TAKES(PFN_GetCFUSettings, GetCFUSettings);
CALLER_TAKES(PFN_GetIncomingCallLine, GetIncomingCallLine);
CALLER_TAKES(PFN_GetLine2Ringtone, GetLine2Ringtone);
CALLER_TAKES(PFN_SetOrientation, SetOrientation);
CALLER_TAKES(PFN_SetCallSession, SetCallSession);
CALLER_TAKES(PFN_GetCallSession, GetCallSession);
CALLER_TAKES(PFN_SetVideoCallForwardingStatus, SetVideoCallForwardingStatus);
CALLER_TAKES(PFN_GetVideoCallForwardingStatus, GetVideoCallForwardingStatus);
CALLER_TAKES(PFN_VTRegister, VTRegister);
CALLER_TAKES(PFN_IsVTRegistered, IsVTRegistered);
CALLER_TAKES(PFN_IsVTRegisteredEx, IsVTRegisteredEx);
CALLER_TAKES(PFN_DeleteVTKeyValue, DeleteVTKeyValue);
CALLER_TAKES(PFN_ZentIntRegister, ZentIntRegister);
CALLER_TAKES(PFN_IsZentIntRegistered, IsZentIntRegistered);
CALLER_TAKES(PFN_DeleteZentIntKeyValue, DeleteZentIntKeyValue);
CALLER_TAKES(PFN_TurnOnLED, TurnOnLED);
CALLER_TAKES(PFN_TurnOffLED, TurnOffLED);
CALLER_TAKES(PFN_GetBattery, GetBattery);
// The host hands AvoidSystemIdle to its timer as the timer procedure.
CALLER_TAKES(TIMERPROC, AvoidSystemIdle);
CALLER_TAKES(PFN_IsPowerLow, IsPowerLow);
CALLER_TAKES(PFN_CreateVTOpt, CreateVTOpt);
