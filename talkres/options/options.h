// The video-call options sheet: its host (CreateVTOpt, the sheet callback and
// the sheet's subclass), the display options page and the about page.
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

// The about page and its steps.
INT_PTR CALLBACK AboutPageProc(HWND hwndPage, UINT uMsg, WPARAM wParam, LPARAM lParam);
// Fills the version and year lines from the template's formats; a font given
// goes to the title line.
void FillAboutTexts(HWND hwndPage, HFONT hFont);
// The year of talkres's file (its creation time in the device's time zone);
// 0 when the file or its time can't be read.
int GetModuleFileYear(void);
// Makes the logo window of the page from a bitmap file of the device (the
// large-button presentation's own logo when bLarge), unless the logo is off.
void CreateAboutLogo(HWND hwndPage, LPCWSTR pszFile, BOOL bLarge);
// The large-button places of the current orientation, for the page's windows.
void PlaceAboutLargeMode(void);
// Moves the page's windows up by the scroll position nOffset.
void MoveAboutWindows(int nOffset);
// FALSE while HKLM ControlPanel\LV exists: the device shows no maker's logo.
BOOL IsAboutLogoEnabled(void);

// The ids the sheet's pages share.
#define IDM_OPTIONS_MENUBAR 2604
#define IDM_OPTIONS_CANCEL 2200
#define IDM_OPTIONS_OK 2201
#define IDS_OPTIONS_TITLE 3098
#define IDD_DISPLAY_PAGE 7301
#define IDD_DISPLAY_PAGE_PORTRAIT 7303
#define IDD_ABOUT_PAGE 7308
#define IDD_ABOUT_PAGE_PORTRAIT 7307
#define IDC_SHEET_TABS 12320
