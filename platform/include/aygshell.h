// The platform shell (AYGSHELL) as the pack uses it.
#pragma once

#include "windows.h"

WINCE_BEGIN_C
// Reads a REG_DWORD of 4 bytes; *pdwData keeps its preset when it cannot.
__attribute__((visibility("default"))) HRESULT RegistryGetDWORD(HKEY hKey, LPCWSTR pszSubKey,
    LPCWSTR pszValueName, DWORD *pdwData);
// Reads a REG_SZ into a buffer of cchData units, always terminated on success.
__attribute__((visibility("default"))) HRESULT RegistryGetString(HKEY hKey, LPCWSTR pszSubKey,
    LPCWSTR pszValueName, LPWSTR pszData, UINT cchData);
// A bitmap from a BMP file of the device (a device path); NULL when the file
// is missing (ERROR_FILE_NOT_FOUND) or is not a bitmap (ERROR_INVALID_DATA).
__attribute__((visibility("default"))) HBITMAP SHLoadDIBitmap(LPCWSTR szFileName);
WINCE_END_C

// ---------------------------------------------------------------------------
// The soft-key menu bar. SHCreateMenuBar makes the bar across the bottom of
// the screen for hwndParent from the menu resource nToolBarId of hInstRes
// (SHCMBF_HMENU; without it the id names a menu resource too): soft key 1
// (VK_TSOFT1, the left half) is the menu's first top-level item, soft key 2
// (VK_TSOFT2, the right half) its second. Pressing or tapping a key whose
// item is a command sends WM_COMMAND (LOWORD the item's id, HIWORD 0,
// lParam 0) to hwndParent; a grayed item, a popup or a missing item sends
// nothing. SHCMBF_EMPTYBAR makes a bar without keys. The bar reserves its
// band of the work area while it exists, never takes the activation, and
// goes (giving the band back) with hwndParent. hwndMB answers the bar.
// FALSE with ERROR_INVALID_PARAMETER for a wrong cbSize or a missing
// record, ERROR_INVALID_WINDOW_HANDLE for hwndParent, and LoadMenuW's
// error for a menu that cannot be loaded.

typedef struct tagSHMENUBARINFO {
    DWORD cbSize;
    HWND hwndParent;
    DWORD dwFlags;
    UINT nToolBarId;
    HINSTANCE hInstRes;
    int nBmpId;
    int cBmpImages;
    HWND hwndMB;
    COLORREF clrBk;
} SHMENUBARINFO, *PSHMENUBARINFO;
#if defined(__SIZEOF_POINTER__) && __SIZEOF_POINTER__ == 4
static_assert(sizeof(SHMENUBARINFO) == 36, "SHMENUBARINFO is 36 bytes on the device");
#endif

#define SHCMBF_EMPTYBAR 0x0001
#define SHCMBF_HIDDEN 0x0002
#define SHCMBF_HIDESIPBUTTON 0x0004
#define SHCMBF_COLORBK 0x0008
#define SHCMBF_HMENU 0x0010

// SHInitDialog: SHIDIF_DONEBUTTON sets WS_EX_CAPTIONOKBTN on the dialog (the
// navigation bar's OK sends it IDOK), SHIDIF_SIZEDLG / SHIDIF_SIZEDLGFULLSCREEN
// / SHIDIF_FULLSCREENNOMENUBAR fill the work area, SHIDIF_EMPTYMENU gives it
// an empty menu bar, SHIDIF_SIPDOWN lowers the soft keyboard. On a child
// dialog (a property sheet's page) the OK still goes to the dialog while it
// shows in the foreground window, the empty bar is the top-level window's,
// and the sizing flags do nothing. Only SHIDIM_FLAGS is read from dwMask;
// FALSE for a record or window that is not there.
typedef struct tagSHINITDLGINFO {
    DWORD dwMask;
    HWND hDlg;
    DWORD dwFlags;
} SHINITDLGINFO, *PSHINITDLGINFO;

#define SHIDIM_FLAGS 0x0001
#define SHIDIF_DONEBUTTON 0x0001
#define SHIDIF_SIZEDLG 0x0002
#define SHIDIF_SIZEDLGFULLSCREEN 0x0004
#define SHIDIF_SIPDOWN 0x0008
#define SHIDIF_FULLSCREENNOMENUBAR 0x0010
#define SHIDIF_EMPTYMENU 0x0020
#define SHIDIF_WANTSCROLLBAR 0x0040

// The soft keyboard (SIP). Its state is the device's (setting sip.up): it
// is 80 pixels high at 96 dpi (160 at 192), the screen's width, directly
// above the menu bar's band; while it is up the work area ends at its top.
// Raising or lowering it broadcasts WM_SETTINGCHANGE with SPI_SETSIPINFO to
// the top-level windows.
typedef enum tagSIPSTATE {
    SIP_UP = 0,
    SIP_DOWN,
    SIP_FORCEDOWN,
    SIP_UNCHANGED,
    SIP_INPUTDIALOG,
} SIPSTATE;

typedef struct tagSIPINFO {
    DWORD cbSize;
    DWORD fdwFlags;
    RECT rcVisibleDesktop;  // the work area above the keyboard (or all of it while it is down)
    RECT rcSipRect;         // where the keyboard is, or would be
    DWORD dwImDataSize;
    void *pvImData;
} SIPINFO;
#if defined(__SIZEOF_POINTER__) && __SIZEOF_POINTER__ == 4
static_assert(sizeof(SIPINFO) == 48, "SIPINFO is 48 bytes on the device");
#endif

#define SIPF_OFF 0x00000000
#define SIPF_ON 0x00000001
#define SIPF_DOCKED 0x00000002
#define SIPF_LOCKED 0x00000004

WINCE_BEGIN_C
__attribute__((visibility("default"))) BOOL SHCreateMenuBar(SHMENUBARINFO *pmbi);
__attribute__((visibility("default"))) BOOL SHInitDialog(PSHINITDLGINFO pshidi);
// SIP_UP raises the keyboard, SIP_DOWN and SIP_FORCEDOWN lower it,
// SIP_UNCHANGED and SIP_INPUTDIALOG leave it; FALSE for another value.
__attribute__((visibility("default"))) BOOL SHSipPreference(HWND hwnd, SIPSTATE st);
// FALSE (ERROR_INVALID_PARAMETER) unless cbSize is sizeof(SIPINFO).
__attribute__((visibility("default"))) BOOL SipGetInfo(SIPINFO *pSipInfo);
// Raises or lowers the keyboard by fdwFlags' SIPF_ON; the rectangles are
// the device's and are not taken.
__attribute__((visibility("default"))) BOOL SipSetInfo(SIPINFO *pSipInfo);
// SIPF_ON raises, SIPF_OFF lowers; FALSE for another value.
__attribute__((visibility("default"))) BOOL SipShowIM(DWORD dwFlag);
// A dialog whose children reach below its client area gets a vertical
// scroll bar (SetScrollInfo: the range of the children's extent, a page of
// the client height); WM_VSCROLL then moves the children. Re-measured when
// the dialog's size changes. FALSE for a window that is not there.
__attribute__((visibility("default"))) BOOL SetDialogAutoScrollBar(HWND hDlg);
WINCE_END_C

// The extended file chooser: a modal dialog on the caller's thread, owned
// by hwndOwner, listing the device's file system (folders first) from
// lpstrInitialDir, or \My Documents when that is NULL or no folder.
typedef UINT_PTR(CALLBACK *LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagOFNEXW {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCWSTR lpstrFilter;        // "Pictures\0*.bmp;*.png\0\0"; NULL lists every file
    LPWSTR lpstrCustomFilter;   // not used
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;         // 1-based; 0 takes the first pair
    LPWSTR lpstrFile;           // out: the chosen file's full device path
    DWORD nMaxFile;             // in units, with the terminator
    LPWSTR lpstrFileTitle;      // out: its name, cut to fit
    DWORD nMaxFileTitle;
    LPCWSTR lpstrInitialDir;
    LPCWSTR lpstrTitle;         // the dialog's caption; NULL: "Open"
    DWORD Flags;                // OFN_FILEMUSTEXIST, OFN_PATHMUSTEXIST
    WORD nFileOffset;           // out: where the name starts in lpstrFile
    WORD nFileExtension;        // out: where the extension starts (the terminator when none)
    LPCWSTR lpstrDefExt;
    LPARAM lCustData;
    LPOFNHOOKPROC lpfnHook;
    LPCWSTR lpTemplateName;
    DWORD dwSortOrder;
    DWORD ExFlags;              // kept, not used
} OPENFILENAMEEX, *LPOPENFILENAMEEX;

#if defined(__i386__) || defined(__arm__)
static_assert(sizeof(OPENFILENAMEEX) == 84, "OPENFILENAMEEX is 84 bytes on the device");
static_assert(offsetof(OPENFILENAMEEX, nFileOffset) == 56 && offsetof(OPENFILENAMEEX, ExFlags) == 80,
              "OPENFILENAMEEX layout");
#endif

#define OFN_READONLY 0x00000001
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000

WINCE_BEGIN_C
// TRUE when a file was chosen: its path is in lpstrFile. FALSE on cancel
// (last error 0), for a bad record (ERROR_INVALID_PARAMETER: lStructSize
// not sizeof(OPENFILENAMEEX), no lpstrFile or nMaxFile 0), and when the
// chosen path does not fit nMaxFile (ERROR_INSUFFICIENT_BUFFER; the first
// unit of lpstrFile then holds the units the path needs, terminator
// included, as the common dialogs' FNERR_BUFFERTOOSMALL does).
__attribute__((visibility("default"))) BOOL GetOpenFileNameEx(LPOPENFILENAMEEX lpofnex);
WINCE_END_C
