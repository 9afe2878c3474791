// talkres: module-wide state and the records its exports take.
#pragma once

#include <windows.h>

// The module instance handle, kept at process attach.
extern HINSTANCE g_hInstance;

// The entry point, exported so the loader finds it and the handle is kept.
DLLEXPORT BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID lpvReserved);

// ---------------------------------------------------------------------------
// Settings store and video-call options

// The video-call options record. The caller owns it; the field order and widths
// are the interface.
typedef struct tagVTOptSetting {
    BOOL bShowCallTime;              // 0 or 1
    BOOL bShowPhoneNum_Name;         // 0 or 1
    BOOL bMirrorCamera;              // 0 or 1
    BOOL bAcceptVideoCallMuteVideo;  // 0 or 1
    BOOL bMakeVideoCallMuteVideo;    // 0 or 1
    DWORD MuteVideo;                 // index of the mute-video choice, 0 to 3 (2 goes with PicFileName)
    DWORD ViewMode;                  // index of the view-mode choice, 0 to 3
    WCHAR PicFileName[MAX_PATH];     // picture shown with MuteVideo, zero-terminated
    DWORD Angle;                     // the display rotation angle; read only, never stored
} VTOptSetting;

// The video-call forwarding switches.
typedef struct tagVideoCFSettings {
    BOOL SupportCF;           // video-call forwarding is offered
    BOOL QueryVideoCFAsInit;
} VideoCFSettings;

// The phone settings the host reads with GetPhoneSettings.
typedef struct tagPhoneSettings {
    WCHAR PartnerMaleIconPath[MAX_PATH];
    WCHAR PartnerFemaleIconPath[MAX_PATH];
    WCHAR WaitingTone[MAX_PATH];
    DWORD ColorKey;
    BOOL bShowHideAccum;
    BOOL SetConferenceInvalidate;
    BOOL bSupport3rdCall;
    DWORD CallWaitingMsg;
} PhoneSettings;

// The packet-data switches the host reads with GetPDPSettings.
typedef struct tagPDPSettings {
    BOOL CheckConnection;
    BOOL ShowPDPMsg;
} PDPSettings;

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(VTOptSetting) == 552, "VTOptSetting size");
static_assert(offsetof(VTOptSetting, bShowCallTime) == 0, "VTOptSetting layout");
static_assert(offsetof(VTOptSetting, bShowPhoneNum_Name) == 4, "VTOptSetting layout");
static_assert(offsetof(VTOptSetting, bMirrorCamera) == 8, "VTOptSetting layout");
static_assert(offsetof(VTOptSetting, bAcceptVideoCallMuteVideo) == 12, "VTOptSetting layout");
static_assert(offsetof(VTOptSetting, bMakeVideoCallMuteVideo) == 16, "VTOptSetting layout");
static_assert(offsetof(VTOptSetting, MuteVideo) == 20, "VTOptSetting layout");
static_assert(offsetof(VTOptSetting, ViewMode) == 24, "VTOptSetting layout");
static_assert(offsetof(VTOptSetting, PicFileName) == 28, "VTOptSetting layout");
static_assert(offsetof(VTOptSetting, Angle) == 548, "VTOptSetting layout");

static_assert(sizeof(VideoCFSettings) == 8, "VideoCFSettings size");
static_assert(offsetof(VideoCFSettings, SupportCF) == 0, "VideoCFSettings layout");
static_assert(offsetof(VideoCFSettings, QueryVideoCFAsInit) == 4, "VideoCFSettings layout");

static_assert(sizeof(PhoneSettings) == 1580, "PhoneSettings size");
static_assert(offsetof(PhoneSettings, PartnerMaleIconPath) == 0, "PhoneSettings layout");
static_assert(offsetof(PhoneSettings, PartnerFemaleIconPath) == 520, "PhoneSettings layout");
static_assert(offsetof(PhoneSettings, WaitingTone) == 1040, "PhoneSettings layout");
static_assert(offsetof(PhoneSettings, ColorKey) == 1560, "PhoneSettings layout");
static_assert(offsetof(PhoneSettings, bShowHideAccum) == 1564, "PhoneSettings layout");
static_assert(offsetof(PhoneSettings, SetConferenceInvalidate) == 1568, "PhoneSettings layout");
static_assert(offsetof(PhoneSettings, bSupport3rdCall) == 1572, "PhoneSettings layout");
static_assert(offsetof(PhoneSettings, CallWaitingMsg) == 1576, "PhoneSettings layout");

static_assert(sizeof(PDPSettings) == 8, "PDPSettings size");
static_assert(offsetof(PDPSettings, CheckConnection) == 0, "PDPSettings layout");
static_assert(offsetof(PDPSettings, ShowPDPMsg) == 4, "PDPSettings layout");
#endif

// Set by LoadDBMUIFlag from bDBMUI; while it is 0 the pages set fonts of their
// own on some controls. Starts at 0.
extern BOOL g_bDBMUI;

// Reads bDBMUI into g_bDBMUI (internal, called before the options sheet
// opens). Returns the error of reaching the phone key, otherwise 0; on failure
// the flag keeps its value.
LONG LoadDBMUIFlag(void);

// Exports. Records belong to the caller. A null record pointer is refused:
// nothing is read or written and functions with a status return
// ERROR_INVALID_PARAMETER.
DLLEXPORT void WINAPI GetVTOptSetting(VTOptSetting *pSetting);
DLLEXPORT void WINAPI SetVTOptSetting(const VTOptSetting *pSetting);
DLLEXPORT LONG WINAPI GetVideoCFSettings(VideoCFSettings *pSettings);

// ---------------------------------------------------------------------------
// Phone settings readers

DLLEXPORT void WINAPI GetPhoneSettings(PhoneSettings *pSettings);
DLLEXPORT DWORD WINAPI fnGetBrightnessPos(void);
DLLEXPORT LONG WINAPI fnSetBrightnessPos(DWORD dwPos);
DLLEXPORT LONG WINAPI GetPDPSettings(PDPSettings *pSettings);
DLLEXPORT void WINAPI GetCSDValue(DWORD *pdwValue);
DLLEXPORT void WINAPI SetCSDValue(DWORD dwValue);
DLLEXPORT BOOL WINAPI GetSimStatus(void);
DLLEXPORT BOOL WINAPI GetMultiLineSettings(void);
DLLEXPORT BOOL WINAPI GetPumpkeySettings(void);
DLLEXPORT DWORD WINAPI GetCFUSettings(void);
DLLEXPORT DWORD WINAPI GetIncomingCallLine(void);
// pszRingtone: at least 129 units.
DLLEXPORT void WINAPI GetLine2Ringtone(LPWSTR pszRingtone);
DLLEXPORT void WINAPI SetOrientation(DWORD dwValue);
DLLEXPORT void WINAPI SetCallSession(DWORD dwValue);
DLLEXPORT DWORD WINAPI GetCallSession(void);
DLLEXPORT void WINAPI SetVideoCallForwardingStatus(BOOL bOn);
// *pbPhoneUsable receives 1 when the SIM and radio can be used, otherwise 0
// (the pointer may be null).
DLLEXPORT BOOL WINAPI GetVideoCallForwardingStatus(DWORD *pbPhoneUsable);

// ---------------------------------------------------------------------------
// Video-call request tracking
//
// A request is a UTC time stamp and a CallNow word left in the store. The
// tests answer 1 when a request no older than dwLimitMs milliseconds is there,
// hand back its CallNow word (pdwCallNow may be null) and consume it.

DLLEXPORT void WINAPI VTRegister(DWORD dwCallNow);
DLLEXPORT BOOL WINAPI IsVTRegistered(DWORD dwLimitMs, DWORD *pdwCallNow);
DLLEXPORT BOOL WINAPI IsVTRegisteredEx(DWORD dwLimitMs, DWORD *pdwCallNow);
DLLEXPORT void WINAPI DeleteVTKeyValue(void);
DLLEXPORT void WINAPI ZentIntRegister(DWORD dwCallNow);
DLLEXPORT BOOL WINAPI IsZentIntRegistered(DWORD dwLimitMs, DWORD *pdwCallNow);
DLLEXPORT void WINAPI DeleteZentIntKeyValue(void);

// ---------------------------------------------------------------------------
// The video-call options sheet

// Opens the options sheet modally on the calling thread, owned by hwndOwner,
// and stores the edited record when it is accepted. Returns 1 in every case;
// while a sheet is open a further call opens nothing.
DLLEXPORT int WINAPI CreateVTOpt(HWND hwndOwner);
