// What USER draws with on the device: bitmaps and icons loaded from modules
// and files, drawing icons, owner-drawn controls (WM_DRAWITEM and
// WM_MEASUREITEM with their records) and printing a window's client area
// into a DC (WM_PRINTCLIENT).
#pragma once

#include "windef.h"

// A window draws its client area into the HDC of wParam (lParam: PRF_*).
#define WM_PRINT 0x0317
#define WM_PRINTCLIENT 0x0318
#define PRF_CHECKVISIBLE 0x00000001L
#define PRF_NONCLIENT 0x00000002L
#define PRF_CLIENT 0x00000004L
#define PRF_ERASEBKGND 0x00000008L
#define PRF_CHILDREN 0x00000010L

// LoadImageW flags.
#define LR_DEFAULTCOLOR 0x0000
#define LR_MONOCHROME 0x0001
#define LR_LOADFROMFILE 0x0010
#define LR_DEFAULTSIZE 0x0040
#define LR_SHARED 0x8000

// The system's icons (LoadIconW with a null instance).
#define IDI_APPLICATION MAKEINTRESOURCEW(32512)
#define IDI_HAND MAKEINTRESOURCEW(32513)
#define IDI_QUESTION MAKEINTRESOURCEW(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCEW(32515)
#define IDI_ASTERISK MAKEINTRESOURCEW(32516)
#define IDI_WARNING IDI_EXCLAMATION
#define IDI_ERROR IDI_HAND
#define IDI_INFORMATION IDI_ASTERISK

// DrawIconEx flags.
#define DI_MASK 0x0001
#define DI_IMAGE 0x0002
#define DI_NORMAL 0x0003
#define DI_DEFAULTSIZE 0x0008

// Owner-drawn controls.
#define ODT_MENU 1
#define ODT_LISTBOX 2
#define ODT_COMBOBOX 3
#define ODT_BUTTON 4
#define ODT_STATIC 5

#define ODA_DRAWENTIRE 0x0001
#define ODA_SELECT 0x0002
#define ODA_FOCUS 0x0004

#define ODS_SELECTED 0x0001
#define ODS_GRAYED 0x0002
#define ODS_DISABLED 0x0004
#define ODS_CHECKED 0x0008
#define ODS_FOCUS 0x0010

typedef struct tagDRAWITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemAction;
    UINT itemState;
    HWND hwndItem;
    HDC hDC;
    RECT rcItem;
    ULONG_PTR itemData;
} DRAWITEMSTRUCT, *PDRAWITEMSTRUCT, *LPDRAWITEMSTRUCT;

typedef struct tagMEASUREITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemWidth;
    UINT itemHeight;
    ULONG_PTR itemData;
} MEASUREITEMSTRUCT, *PMEASUREITEMSTRUCT, *LPMEASUREITEMSTRUCT;

WINCE_BEGIN_C
#define WINUSERAPI __attribute__((visibility("default")))

// A bitmap resource (RT_BITMAP) of a module, as a bitmap of the screen's
// layout; GetObjectW reports the resource's own depth in bmBitsPixel.
WINUSERAPI HBITMAP LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName);
// IMAGE_BITMAP or IMAGE_ICON from a module, or with LR_LOADFROMFILE from a
// file of the device (a device path such as \Windows\X.BMP; a bare name is
// looked up in \Windows). A missing file answers NULL with
// ERROR_FILE_NOT_FOUND, a damaged one (or one that is not an image)
// ERROR_INVALID_DATA. cx, cy: an icon's size (0: its own, or with
// LR_DEFAULTSIZE the system's SM_CXICON); a bitmap is stretched to them
// when they are non-zero.
WINUSERAPI HANDLE LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy, UINT fuLoad);
// An icon of SM_CXICON by SM_CYICON from a module's icon group, or one of
// the system's (hInstance NULL, IDI_*).
WINUSERAPI HICON LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName);
WINUSERAPI BOOL DestroyIcon(HICON hIcon);
// Draws an icon at (x, y), stretched to cx by cy (0: the icon's own size,
// or the system's with DI_DEFAULTSIZE); transparent pixels keep what is
// under them. DI_NORMAL, DI_IMAGE (the colours, opaque) and DI_MASK (the
// mask: black where the icon is opaque, white where it is transparent).
WINUSERAPI BOOL DrawIconEx(HDC hdc, int xLeft, int yTop, HICON hIcon, int cxWidth, int cyWidth,
                           UINT istepIfAniCur, HBRUSH hbrFlickerFreeDraw, UINT diFlags);
WINUSERAPI BOOL DrawIcon(HDC hDC, int X, int Y, HICON hIcon);
WINCE_END_C

#define LoadBitmap LoadBitmapW
#define LoadImage LoadImageW
#define LoadIcon LoadIconW
