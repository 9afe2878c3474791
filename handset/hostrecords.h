// The records the host phone application passes to talkres's exports, as
// the host declares them: its own copies, field for field, so the handset
// meets talkres the way the host does. None holds a pointer, so the layout is
// the same on the 32-bit device and the workstation.
#pragma once

#include <windows.h>

namespace host {

struct VTOptSetting {
    DWORD bShowCallTime;
    DWORD bShowPhoneNum_Name;
    DWORD bMirrorCamera;
    DWORD bAcceptVideoCallMuteVideo;
    DWORD bMakeVideoCallMuteVideo;
    DWORD MuteVideo;
    DWORD ViewMode;
    WCHAR PicFileName[260];
    DWORD Angle;
};

struct VideoCFSettings {
    DWORD SupportCF;
    DWORD QueryVideoCFAsInit;
};

struct PhoneSettings {
    WCHAR PartnerMaleIconPath[260];
    WCHAR PartnerFemaleIconPath[260];
    WCHAR WaitingTone[260];
    DWORD ColorKey;
    DWORD bShowHideAccum;
    DWORD SetConferenceInvalidate;
    DWORD bSupport3rdCall;
    DWORD CallWaitingMsg;
};

struct PDPSettings {
    DWORD CheckConnection;
    DWORD ShowPDPMsg;
};

static_assert(sizeof(VTOptSetting) == 7 * 4 + 520 + 4, "VTOptSetting: seven words, the path, the angle");
static_assert(offsetof(VTOptSetting, PicFileName) == 28 && offsetof(VTOptSetting, Angle) == 548,
              "VTOptSetting field offsets");
static_assert(sizeof(VideoCFSettings) == 8, "VideoCFSettings: two words");
static_assert(sizeof(PhoneSettings) == 3 * 520 + 5 * 4, "PhoneSettings: three paths, five words");
static_assert(offsetof(PhoneSettings, ColorKey) == 1560 && offsetof(PhoneSettings, CallWaitingMsg) == 1576,
              "PhoneSettings field offsets");
static_assert(sizeof(PDPSettings) == 8, "PDPSettings: two words");

// The exports as the host calls them.
typedef void (*GetVTOptSettingFn)(VTOptSetting *);
typedef DWORD (*GetVideoCFSettingsFn)(VideoCFSettings *);
typedef void (*GetPhoneSettingsFn)(PhoneSettings *);
typedef DWORD (*GetPDPSettingsFn)(PDPSettings *);
typedef DWORD (*GetVideoCallForwardingStatusFn)(DWORD *);
typedef DWORD (*DwordFn)(void);
typedef void (*VTRegisterFn)(DWORD);
typedef BOOL (*IsVTRegisteredFn)(DWORD, DWORD *);

}  // namespace host
