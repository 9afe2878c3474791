// The pages of video-call forwarding: the call-services page of the options
// sheet, and the forwarding settings sheet it opens after a successful query,
// with the rule that tells which conditions the user changed and the filter
// that turns a typed number into a dial string.
#pragma once

#include <windows.h>

#include "forwarding.h"

// Templates and strings of the pages, in the localized resource module
// beside talkres.
#define IDD_CALLSERVICES_PAGE 7302
#define IDD_CALLSERVICES_PAGE_PORTRAIT 7304
#define IDD_CFSETTINGS_PAGE 7306
#define IDS_CALLSERVICES_TITLE 7211
#define IDS_CALLSERVICES_ENTRY 7408
#define IDS_CFDELAY_FORMAT 7438

// The call-services page's dialog procedure, installed by the options sheet.
INT_PTR CALLBACK CallServicesPageProc(HWND hwndPage, UINT uMsg, WPARAM wParam, LPARAM lParam);

// Runs the forwarding settings sheet modally on the caller's thread, its one
// page showing *pQueried (what the query reported). Returns PropertySheetW's
// result, which the caller does not need: what the user changed has reached
// the network and the number store inside. *pQueried is only read, apart
// from an out-of-range delay, which is corrected to 20 seconds in it.
int RunCFSettingsSheet(HWND hwndParent, HINSTANCE hModule, VideoCFInfo *pQueried);
int CALLBACK CFSettingsSheetCallback(HWND hwndSheet, UINT uMsg, LPARAM lParam);
INT_PTR CALLBACK CFSettingsPageProc(HWND hwndPage, UINT uMsg, WPARAM wParam, LPARAM lParam);
