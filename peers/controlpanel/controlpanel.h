// controlpanel.dll, the platform's phone settings control panel (a
// stand-in): a maximized property sheet with bottom tabs and OK / Cancel
// soft keys, holding its own Phone page and the pages of the plug-in that
// the registry names:
//
//   HKLM ControlPanel\Phone  PagesDll  (REG_SZ: a module name in \Windows)
//
// The plug-in is loaded for the sheet's life; its CallPrefsPlusAddPages is
// called with an add-page function that collects the pages, after the
// panel's own. A missing value, module or export leaves the sheet with its
// own page (event controlpanel.plugin says why).
#pragma once

#include <windows.h>

// The registry value that names the plug-in.
#define CONTROLPANEL_PHONE_KEY u"ControlPanel\\Phone"
#define CONTROLPANEL_PAGES_VALUE u"PagesDll"

// The panel's own page and its controls.
#define IDD_PHONE_PAGE 100
#define IDC_CALLER_ID_LABEL 1000
#define IDC_SEND_CALLER_ID 1001
#define IDM_PANEL_MENUBAR 101
#define IDS_PANEL_TITLE 102
#define IDM_PANEL_CANCEL 2200
#define IDM_PANEL_OK 2201

// The export: runs the sheet modally on the calling thread (a UI thread)
// owned by `owner` (may be null), and returns PropertySheetW's result: 1
// OK, 0 cancelled, -1 when the sheet could not be made.
typedef int(WINAPI *PFN_RunPhoneSettings)(HWND owner);
