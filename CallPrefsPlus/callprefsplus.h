// CallPrefsPlus: the Advanced page of the phone settings control panel. The
// page edits the host phone application's extension settings under
// HKLM Software\Velmor\Phone\PhoneExtendSetting.
#pragma once

#include <windows.h>
#include <commctrl.h>

// The library's instance handle, kept at process attach; the page's dialog
// and strings are loaded from it.
extern HINSTANCE g_hInstance;

// Resource ids, shared with CallPrefsPlus.rc.
#define IDD_ADVANCED_PAGE 2300
#define IDS_ADVANCED_TITLE 3000
#define IDS_DEFAULT_MESSAGE 4002
#define IDS_NOISE_FIRST 4008  // 4008 to 4010: the noise reduction choices (not shipped)

#define IDC_REJECT_ENABLE 2700
#define IDC_EDIT_THEN_SEND 2701
#define IDC_MESSAGE 2400
#define IDC_ADD_NUMBER 2702
#define IDC_CONNECTING_VIBRATION 2703
#define IDC_STYLUS_OPEN_NOTE 2704
#define IDC_SPK_FACE_DOWN 2705
#define IDC_NOISE_LABEL 2500   // not in the shipped template
#define IDC_NOISE_CHOICE 2600  // not in the shipped template

// The commands of the control panel's menu bar.
#define IDM_PAGE_CANCEL 2200
#define IDM_PAGE_OK 2201

// The sheet's tab control.
#define IDC_SHEET_TABS 12320

// The reject message: 259 characters and the terminator.
#define MESSAGE_CCH 260

// The settings as last loaded, one field per registry value.
typedef struct tagPhoneExtendSettings {
    DWORD RejectEnable;
    WCHAR Message[MESSAGE_CCH];
    DWORD AddNumber;
    DWORD ConnectingVibration;
    DWORD StylusOpenNote;
    DWORD EditThenSendMsg;
    DWORD EnableSpkWithFaceDown;
    DWORD ReduceNoiseInCall;
} PhoneExtendSettings;

// The module's record: zero when the library is loaded, reloaded by every
// page at WM_INITDIALOG and never changed by a save.
extern PhoneExtendSettings g_PhoneExtendSettings;

// Reads the stored settings into the module record. A DWORD that cannot be
// read leaves its field as it was; ConnectingVibration and StylusOpenNote
// are read only in large-button mode.
void LoadPhoneExtendSettings(void);
// Writes the page's controls to the store, each value through a key opened
// for it alone; a failed write does not stop the others.
void SavePhoneExtendSettings(HWND hwndPage);
// The DelayToDialer setting: read until a read succeeds (then cached) or
// five reads have failed (then 0 without a read); a failed read counts as 0.
DWORD GetDelayToDialer(void);
// One of the switches that decide which options the page offers
// (SupportOpenSPKInFaceDown, AddMenuAdvancedPhoneSetting); 0 when it cannot
// be read.
DWORD ReadPageSwitch(LPCWSTR pszName);

UINT CALLBACK AdvancedPageCallback(HWND hwnd, UINT uMsg, LPPROPSHEETPAGEW ppsp);
INT_PTR CALLBACK AdvancedPageProc(HWND hwndPage, UINT uMsg, WPARAM wParam, LPARAM lParam);

// The exports.
DLLEXPORT BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID lpvReserved);
// Adds the Advanced page through the panel's add-page function; TRUE always.
DLLEXPORT BOOL WINAPI CallPrefsPlusAddPages(LPFNADDPROPSHEETPAGE pfnAddPage, LPARAM lParam);
