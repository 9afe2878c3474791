// The video-call options sheet: its host (CreateVTOpt, the sheet callback and
// the sheet's subclass) and the display options page.
#pragma once

#include <windows.h>
#include <commctrl.h>

// A page is about to show a child window (the picture chooser): the sheet's
// next repositioning must not close it.
extern int g_RepositionExpected;
// The orientation last recorded: 1 portrait, -1 landscape, 0 square.
extern int g_SheetOrientation;
// The last rotation broadcast found another orientation than the recorded one.
extern int g_OrientationChanged;

// 1 portrait (taller than wide), -1 landscape, 0 square.
int CurrentOrientation(void);

int CALLBACK OptionsSheetCallback(HWND hwndSheet, UINT uMsg, LPARAM lParam);
LRESULT CALLBACK OptionsSheetWndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK DisplayPageProc(HWND hwndPage, UINT uMsg, WPARAM wParam, LPARAM lParam);

// The ids the sheet's pages share.
#define IDM_OPTIONS_MENUBAR 2604
#define IDM_OPTIONS_CANCEL 2200
#define IDM_OPTIONS_OK 2201
#define IDS_OPTIONS_TITLE 3098
#define IDD_DISPLAY_PAGE 7301
#define IDD_DISPLAY_PAGE_PORTRAIT 7303
#define IDC_SHEET_TABS 12320
