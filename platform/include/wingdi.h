// GDI as the device has it: device contexts, pens, brushes, fonts, bitmaps and
// regions as checked handles, the drawing functions, the system colours, and
// the window manager's painting entry points (GetDC, BeginPaint). Text output
// and text metrics are declared by the text layer's header.
#pragma once

#include "windef.h"

// Declares a drawing model built around the device context: callers obtain an HDC, select pens,
// brushes, fonts, bitmaps or clip regions into it, draw, put the earlier objects back and give the
// context up by the call that matches how it was obtained. Structures such as LOGPEN, LOGFONTW and
// BITMAPINFO describe objects to create, and GetObjectW reads descriptions back. Painting of a
// window runs from an update region, through BeginPaint, to EndPaint. The text functions at the
// end take their font, colours and alignment from the same context instead of from parameters.
DECLARE_HANDLE(HRGN);

typedef DWORD COLORREF;
typedef DWORD *LPCOLORREF;

// Red sits in the lowest byte: RGB(0x12, 0x34, 0x56) is 0x00563412. Each argument is cut to a BYTE
// first, so 256 becomes 0 instead of spilling into the next channel.
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(rgb) ((BYTE)(rgb))
// The WORD cast drops blue before the shift: 0x00563412 becomes 0x3412, then 0x34.
#define GetGValue(rgb) ((BYTE)(((WORD)(rgb)) >> 8))
#define GetBValue(rgb) ((BYTE)((rgb) >> 16))
// RGB leaves the top byte zero, so no colour it builds can equal this value; white is 0x00FFFFFF.
#define CLR_INVALID 0xFFFFFFFF

// Object types (GetObjectType, GetCurrentObject).
#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_PAL 5
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_REGION 8
// Memory contexts have their own type number, so a test for any kind of DC has to accept both this
// and OBJ_DC.
#define OBJ_MEMDC 10

// Stock objects.
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define SYSTEM_FONT 13

// Pens and brushes.
#define PS_SOLID 0
#define PS_DASH 1
#define PS_NULL 5
#define BS_SOLID 0
#define BS_NULL 1
#define BS_HOLLOW BS_NULL

typedef struct tagLOGPEN {
    UINT lopnStyle;
    // A POINT although CreatePen takes a single int: x carries the width and y is ignored.
    POINT lopnWidth;
    COLORREF lopnColor;
} LOGPEN, *PLOGPEN, *LPLOGPEN;

typedef struct tagLOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    LONG lbHatch;
} LOGBRUSH, *PLOGBRUSH, *LPLOGBRUSH;

// Fonts.
#define LF_FACESIZE 32
#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define FW_HEAVY 900
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define OUT_DEFAULT_PRECIS 0
#define CLIP_DEFAULT_PRECIS 0
#define DEFAULT_QUALITY 0
#define DRAFT_QUALITY 1
#define NONANTIALIASED_QUALITY 3
#define ANTIALIASED_QUALITY 4
#define CLEARTYPE_QUALITY 5
#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
// The family occupies the high four bits and the pitch the low ones, so both are ORed into
// lfPitchAndFamily: FIXED_PITCH | FF_MODERN is 0x31.
#define FF_DONTCARE 0x00
#define FF_SWISS 0x20
#define FF_MODERN 0x30

typedef struct tagLOGFONTW {
    // The sign selects the meaning: negative asks for a character height, positive for a cell
    // height that includes internal leading, and 0 for a default size.
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    // The terminator counts towards the 32 elements, so a face name has at most 31 characters.
    WCHAR lfFaceName[LF_FACESIZE];
} LOGFONTW, *PLOGFONTW, *LPLOGFONTW;
typedef LOGFONTW LOGFONT;

// Bitmaps.
typedef struct tagBITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    // Step through rows by this value, not by width times pixel size, because rows are padded. In
    // a DIB section rows end on 4-byte boundaries: 5 pixels of 24 bits need 15 bytes but take 16.
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    // The pointer makes the size of BITMAP depend on the build, so pass sizeof(BITMAP) to
    // GetObjectW, not a fixed number.
    LPVOID bmBits;
} BITMAP, *PBITMAP, *LPBITMAP;

typedef struct tagRGBQUAD {
    // Blue comes first here, whereas a COLORREF has red in its lowest byte. Copying the four bytes
    // across unchanged would swap red and blue.
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
} RGBQUAD;

#define BI_RGB 0L
#define BI_BITFIELDS 3L
#define DIB_RGB_COLORS 0

typedef struct tagBITMAPINFOHEADER {
    // Holds the size of this header, 40 bytes, and not that of the palette or pixels after it.
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;  // > 0 bottom-up, < 0 top-down
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
} BITMAPINFOHEADER, *PBITMAPINFOHEADER, *LPBITMAPINFOHEADER;

// Declared with one colour entry but used as a variable-length record. A 256-colour palette needs
// 40 + 256 * 4 = 1064 bytes, and the three masks need 40 + 12 = 52, so sizeof(BITMAPINFO), 44, is
// too small for either.
typedef struct tagBITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];  // the palette, or the three masks of BI_BITFIELDS
} BITMAPINFO, *PBITMAPINFO, *LPBITMAPINFO;

#pragma pack(push, 2)
// Two-byte packing keeps this at the 14 bytes stored in a bitmap file. With natural alignment
// bfSize would move from offset 2 to 4 and the record would grow to 16 bytes.
typedef struct tagBITMAPFILEHEADER {
    WORD bfType;
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    DWORD bfOffBits;
} BITMAPFILEHEADER, *PBITMAPFILEHEADER;
#pragma pack(pop)

// Starts with a BITMAP, so the buffer size given to GetObjectW decides whether a DIB section's
// caller gets just that part or the whole record.
typedef struct tagDIBSECTION {
    BITMAP dsBm;
    BITMAPINFOHEADER dsBmih;
    DWORD dsBitfields[3];
    HANDLE dshSection;
    DWORD dsOffset;
} DIBSECTION, *PDIBSECTION;

// Raster operations: BitBlt and StretchBlt (ternary), the pen's mix (binary).
#define SRCCOPY 0x00CC0020
// Bits 16 to 23 of a ternary code are its truth table, with source as 0xCC, destination as 0xAA
// and pattern as 0xF0. Here 0xCC | 0xAA gives 0xEE; SRCAND is 0xCC & 0xAA, or 0x88.
#define SRCPAINT 0x00EE0086
#define SRCAND 0x008800C6
#define SRCINVERT 0x00660046
#define NOTSRCCOPY 0x00330008
// This code and the four after it do not involve a source, which makes them suitable for PatBlt, a
// call that has no source DC.
#define PATCOPY 0x00F00021
#define PATINVERT 0x005A0049
#define DSTINVERT 0x00550009
#define BLACKNESS 0x00000042
#define WHITENESS 0x00FF0062

#define R2_BLACK 1
#define R2_NOT 6
// Drawing the same shape twice in this mode restores the original pixels, which suits temporary
// outlines.
#define R2_XORPEN 7
#define R2_NOP 11
#define R2_COPYPEN 13
#define R2_WHITE 16

// Background modes, polygon fill modes.
#define TRANSPARENT 1
#define OPAQUE 2
// Has the same value as TRANSPARENT, and SetBkMode and SetPolyFillMode both take an int, so the
// compiler cannot catch a constant passed to the wrong one.
#define ALTERNATE 1
#define WINDING 2

// Regions and clipping: the kinds a region or clip call answers.
#define ERROR 0
// An empty result is still a success and is nonzero; compare with NULLREGION to detect emptiness,
// since a plain truth test only excludes ERROR.
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3
#define RGN_AND 1
#define RGN_OR 2
#define RGN_XOR 3
// Operand order matters here alone among the combining modes of two regions: the result is the
// first source minus the second.
#define RGN_DIFF 4
#define RGN_COPY 5

// GetDeviceCaps.
#define TECHNOLOGY 2
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMCOLORS 24
#define RASTERCAPS 38
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define SIZEPALETTE 104
// An answer to GetDeviceCaps(TECHNOLOGY), not a DrawTextW format, despite the shared prefix; as a
// format its value would mean DT_CENTER.
#define DT_RASDISPLAY 1
#define RC_BITBLT 1
#define RC_BITMAP64 8
#define RC_DI_BITMAP 0x0080
#define RC_STRETCHBLT 0x0800

// System colours. On the device an index carries SYS_COLOR_INDEX_FLAG, so
// (HBRUSH)(COLOR_WINDOW + 1) as a class brush is told apart from a handle;
// GetSysColor and GetSysColorBrush take an index with or without it.
#define SYS_COLOR_INDEX_FLAG 0x40000000
#define COLOR_SCROLLBAR (0 | SYS_COLOR_INDEX_FLAG)
// The parentheses matter because + binds tighter than |. Without them COLOR_BACKGROUND + 1 would
// be 1 | 0x40000001, which is 0x40000001 instead of 0x40000002.
#define COLOR_BACKGROUND (1 | SYS_COLOR_INDEX_FLAG)
#define COLOR_DESKTOP COLOR_BACKGROUND
#define COLOR_ACTIVECAPTION (2 | SYS_COLOR_INDEX_FLAG)
#define COLOR_INACTIVECAPTION (3 | SYS_COLOR_INDEX_FLAG)
#define COLOR_MENU (4 | SYS_COLOR_INDEX_FLAG)
// As a class brush, COLOR_WINDOW + 1 is 0x40000006, the same number as COLOR_WINDOWFRAME, so
// whoever decodes a class brush has to subtract the 1 before looking up the colour.
#define COLOR_WINDOW (5 | SYS_COLOR_INDEX_FLAG)
#define COLOR_WINDOWFRAME (6 | SYS_COLOR_INDEX_FLAG)
#define COLOR_MENUTEXT (7 | SYS_COLOR_INDEX_FLAG)
#define COLOR_WINDOWTEXT (8 | SYS_COLOR_INDEX_FLAG)
#define COLOR_CAPTIONTEXT (9 | SYS_COLOR_INDEX_FLAG)
#define COLOR_ACTIVEBORDER (10 | SYS_COLOR_INDEX_FLAG)
#define COLOR_INACTIVEBORDER (11 | SYS_COLOR_INDEX_FLAG)
#define COLOR_APPWORKSPACE (12 | SYS_COLOR_INDEX_FLAG)
#define COLOR_HIGHLIGHT (13 | SYS_COLOR_INDEX_FLAG)
#define COLOR_HIGHLIGHTTEXT (14 | SYS_COLOR_INDEX_FLAG)
#define COLOR_BTNFACE (15 | SYS_COLOR_INDEX_FLAG)
#define COLOR_3DFACE COLOR_BTNFACE
#define COLOR_BTNSHADOW (16 | SYS_COLOR_INDEX_FLAG)
#define COLOR_3DSHADOW COLOR_BTNSHADOW
#define COLOR_GRAYTEXT (17 | SYS_COLOR_INDEX_FLAG)
#define COLOR_BTNTEXT (18 | SYS_COLOR_INDEX_FLAG)
#define COLOR_INACTIVECAPTIONTEXT (19 | SYS_COLOR_INDEX_FLAG)
#define COLOR_BTNHIGHLIGHT (20 | SYS_COLOR_INDEX_FLAG)
#define COLOR_BTNHILIGHT COLOR_BTNHIGHLIGHT
#define COLOR_3DHIGHLIGHT COLOR_BTNHIGHLIGHT
#define COLOR_3DHILIGHT COLOR_BTNHIGHLIGHT
#define COLOR_3DDKSHADOW (21 | SYS_COLOR_INDEX_FLAG)
#define COLOR_3DLIGHT (22 | SYS_COLOR_INDEX_FLAG)
#define COLOR_INFOTEXT (23 | SYS_COLOR_INDEX_FLAG)
#define COLOR_INFOBK (24 | SYS_COLOR_INDEX_FLAG)
#define COLOR_STATIC (25 | SYS_COLOR_INDEX_FLAG)
#define COLOR_STATICTEXT (26 | SYS_COLOR_INDEX_FLAG)
#define COLOR_GRADIENTACTIVECAPTION (27 | SYS_COLOR_INDEX_FLAG)
#define COLOR_GRADIENTINACTIVECAPTION (28 | SYS_COLOR_INDEX_FLAG)

// BeginPaint fills this in and EndPaint needs the same record back, so keep it unchanged between
// the two calls.
typedef struct tagPAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
} PAINTSTRUCT, *PPAINTSTRUCT, *LPPAINTSTRUCT;

// RedrawWindow's flags.
#define RDW_INVALIDATE 0x0001
#define RDW_INTERNALPAINT 0x0002
#define RDW_ERASE 0x0004
#define RDW_VALIDATE 0x0008
#define RDW_NOINTERNALPAINT 0x0010
// Setting and clearing are separate bits, so passing neither RDW_ERASE nor RDW_NOERASE requests no
// change to the erase state.
#define RDW_NOERASE 0x0020
#define RDW_NOCHILDREN 0x0040
#define RDW_ALLCHILDREN 0x0080
#define RDW_UPDATENOW 0x0100
#define RDW_ERASENOW 0x0200
#define RDW_FRAME 0x0400
#define RDW_NOFRAME 0x0800

WINCE_BEGIN_C
#define WINGDIAPI __attribute__((visibility("default")))

// Objects.
WINGDIAPI HGDIOBJ GetStockObject(int fnObject);
WINGDIAPI HPEN CreatePen(int fnPenStyle, int nWidth, COLORREF crColor);
WINGDIAPI HPEN CreatePenIndirect(const LOGPEN *lplgpn);
WINGDIAPI HBRUSH CreateSolidBrush(COLORREF crColor);
WINGDIAPI HFONT CreateFontIndirectW(const LOGFONTW *lplf);
WINGDIAPI int GetObjectW(HGDIOBJ hgdiobj, int cbBuffer, LPVOID lpvObject);
WINGDIAPI DWORD GetObjectType(HGDIOBJ h);
WINGDIAPI BOOL DeleteObject(HGDIOBJ hObject);
// Returns the object that was selected before. Keep it and select it back before deleting the new
// one, because an object must not be deleted while a DC still uses it.
WINGDIAPI HGDIOBJ SelectObject(HDC hdc, HGDIOBJ hgdiobj);
WINGDIAPI HGDIOBJ GetCurrentObject(HDC hdc, UINT uObjectType);
WINGDIAPI DWORD GetSysColor(int nIndex);
WINGDIAPI HBRUSH GetSysColorBrush(int nIndex);

// Bitmaps.
WINGDIAPI HBITMAP CreateCompatibleBitmap(HDC hdc, int nWidth, int nHeight);
WINGDIAPI HBITMAP CreateBitmap(int nWidth, int nHeight, UINT cPlanes, UINT cBitsPerPel, const void *lpvBits);
// Stores the address of the pixels through ppvBits. Without a caller's section the memory belongs
// to the bitmap, so the pointer must not be used after DeleteObject.
WINGDIAPI HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO *pbmi, UINT iUsage, void **ppvBits, HANDLE hSection,
                                   DWORD dwOffset);

// Device contexts.
WINGDIAPI HDC GetDC(HWND hWnd);
WINGDIAPI HDC GetWindowDC(HWND hWnd);
// Pairs with GetDC and GetWindowDC. A context from CreateCompatibleDC goes to DeleteDC instead,
// and one from BeginPaint to EndPaint.
WINGDIAPI int ReleaseDC(HWND hWnd, HDC hDC);
// Validates the update region as it starts, so call GetUpdateRect or GetUpdateRgn first if the old
// region is needed. A WM_PAINT handler that leaves the region invalid is sent the message again.
WINGDIAPI HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT lpPaint);
WINGDIAPI BOOL EndPaint(HWND hWnd, const PAINTSTRUCT *lpPaint);

// Update regions (client coordinates). A NULL rectangle or region is the
// whole client area. Children are clipped always, so invalidating a window
// leaves its children's update regions alone (RDW_ALLCHILDREN reaches them).
WINGDIAPI BOOL InvalidateRect(HWND hWnd, const RECT *lpRect, BOOL bErase);
WINGDIAPI BOOL InvalidateRgn(HWND hWnd, HRGN hRgn, BOOL bErase);
WINGDIAPI BOOL ValidateRect(HWND hWnd, const RECT *lpRect);
WINGDIAPI BOOL ValidateRgn(HWND hWnd, HRGN hRgn);
WINGDIAPI BOOL GetUpdateRect(HWND hWnd, LPRECT lpRect, BOOL bErase);
WINGDIAPI int GetUpdateRgn(HWND hWnd, HRGN hRgn, BOOL bErase);
WINGDIAPI BOOL UpdateWindow(HWND hWnd);
WINGDIAPI BOOL RedrawWindow(HWND hWnd, const RECT *lprcUpdate, HRGN hrgnUpdate, UINT flags);
// A new memory DC holds a 1 by 1 monochrome bitmap. Select a real bitmap before drawing, and
// create that bitmap from the window's DC, since one made compatible with the fresh memory DC
// would be monochrome.
WINGDIAPI HDC CreateCompatibleDC(HDC hdc);
WINGDIAPI BOOL DeleteDC(HDC hdc);
WINGDIAPI int SaveDC(HDC hdc);
// A positive nSavedDC is a level returned by SaveDC; a negative one counts back from the current
// state, so -1 undoes the latest save.
WINGDIAPI BOOL RestoreDC(HDC hdc, int nSavedDC);
WINGDIAPI BOOL SetViewportOrgEx(HDC hdc, int X, int Y, LPPOINT lpPoint);
WINGDIAPI BOOL GetViewportOrgEx(HDC hdc, LPPOINT lpPoint);
WINGDIAPI BOOL OffsetViewportOrgEx(HDC hdc, int nXOffset, int nYOffset, LPPOINT lpPoint);
WINGDIAPI int GetDeviceCaps(HDC hdc, int nIndex);
WINGDIAPI HWND WindowFromDC(HDC hDC);

// Clipping and regions.
WINGDIAPI int IntersectClipRect(HDC hdc, int nLeftRect, int nTopRect, int nRightRect, int nBottomRect);
WINGDIAPI int ExcludeClipRect(HDC hdc, int nLeftRect, int nTopRect, int nRightRect, int nBottomRect);
WINGDIAPI int GetClipBox(HDC hdc, LPRECT lprc);
// The DC works from a copy, so the caller still owns hrgn and must delete it. A NULL region
// removes the clip region.
WINGDIAPI int SelectClipRgn(HDC hdc, HRGN hrgn);
WINGDIAPI HRGN CreateRectRgn(int nLeftRect, int nTopRect, int nRightRect, int nBottomRect);
WINGDIAPI HRGN CreateRectRgnIndirect(const RECT *lprc);
// hrgnDest must already be a valid region, as its contents are replaced and no handle is created;
// it may also be one of the sources.
WINGDIAPI int CombineRgn(HRGN hrgnDest, HRGN hrgnSrc1, HRGN hrgnSrc2, int fnCombineMode);
WINGDIAPI BOOL SetRectRgn(HRGN hrgn, int nLeftRect, int nTopRect, int nRightRect, int nBottomRect);
WINGDIAPI int GetRgnBox(HRGN hrgn, LPRECT lprc);
WINGDIAPI BOOL PtInRegion(HRGN hrgn, int X, int Y);
WINGDIAPI int OffsetRgn(HRGN hrgn, int nXOffset, int nYOffset);

// Text state (the text layer draws with it).
WINGDIAPI COLORREF SetTextColor(HDC hdc, COLORREF crColor);
WINGDIAPI COLORREF GetTextColor(HDC hdc);
WINGDIAPI COLORREF SetBkColor(HDC hdc, COLORREF crColor);
WINGDIAPI COLORREF GetBkColor(HDC hdc);
WINGDIAPI int SetBkMode(HDC hdc, int iBkMode);
WINGDIAPI int GetBkMode(HDC hdc);
WINGDIAPI UINT SetTextAlign(HDC hdc, UINT fMode);
WINGDIAPI UINT GetTextAlign(HDC hdc);
WINGDIAPI int SetROP2(HDC hdc, int fnDrawMode);
WINGDIAPI int GetROP2(HDC hdc);
WINGDIAPI int SetPolyFillMode(HDC hdc, int iPolyFillMode);
WINGDIAPI BOOL GetCurrentPositionEx(HDC hdc, LPPOINT lpPoint);

// Drawing.
WINGDIAPI int FillRect(HDC hDC, const RECT *lprc, HBRUSH hbr);
WINGDIAPI BOOL PatBlt(HDC hdc, int nXLeft, int nYLeft, int nWidth, int nHeight, DWORD dwRop);
WINGDIAPI BOOL Rectangle(HDC hdc, int nLeftRect, int nTopRect, int nRightRect, int nBottomRect);
WINGDIAPI BOOL Ellipse(HDC hdc, int nLeftRect, int nTopRect, int nRightRect, int nBottomRect);
WINGDIAPI BOOL RoundRect(HDC hdc, int nLeftRect, int nTopRect, int nRightRect, int nBottomRect, int nWidth,
                         int nHeight);
WINGDIAPI BOOL MoveToEx(HDC hdc, int X, int Y, LPPOINT lpPoint);
// The end point is not drawn: from (0, 0), LineTo(hdc, 10, 0) covers x from 0 to 9. The current
// position still moves to the end point, so joined segments do not draw their shared pixel twice.
WINGDIAPI BOOL LineTo(HDC hdc, int nXEnd, int nYEnd);
WINGDIAPI BOOL Polyline(HDC hdc, const POINT *lppt, int cPoints);
WINGDIAPI BOOL Polygon(HDC hdc, const POINT *lpPoints, int nCount);
WINGDIAPI COLORREF SetPixel(HDC hdc, int X, int Y, COLORREF crColor);
WINGDIAPI COLORREF GetPixel(HDC hdc, int nXPos, int nYPos);
// Draws by XOR, so a second call with the same rectangle erases it; calls must stay paired.
WINGDIAPI BOOL DrawFocusRect(HDC hDC, const RECT *lprc);
WINGDIAPI BOOL BitBlt(HDC hdcDest, int nXDest, int nYDest, int nWidth, int nHeight, HDC hdcSrc, int nXSrc, int nYSrc,
                      DWORD dwRop);
WINGDIAPI BOOL StretchBlt(HDC hdcDest, int nXOriginDest, int nYOriginDest, int nWidthDest, int nHeightDest,
                          HDC hdcSrc, int nXOriginSrc, int nYOriginSrc, int nWidthSrc, int nHeightSrc, DWORD dwRop);

// WINGDIAPI stays defined past this point because the text functions below use it in a second
// C-linkage block.
WINCE_END_C

// Text output: DrawTextW and its DT_ flags, ExtTextOutW and its ETO_ flags,
// the text alignment flags, TEXTMETRICW and the measuring functions.
// DrawTextW is USER's on the device; here it lives with the text layer.

// DrawTextW formats.
#define DT_TOP 0x00000000
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_EXPANDTABS 0x00000040
#define DT_TABSTOP 0x00000080
#define DT_NOCLIP 0x00000100
#define DT_EXTERNALLEADING 0x00000200
#define DT_CALCRECT 0x00000400
#define DT_NOPREFIX 0x00000800
#define DT_INTERNAL 0x00001000
#define DT_EDITCONTROL 0x00002000
#define DT_PATH_ELLIPSIS 0x00004000
#define DT_END_ELLIPSIS 0x00008000
#define DT_MODIFYSTRING 0x00010000
#define DT_RTLREADING 0x00020000
#define DT_WORD_ELLIPSIS 0x00040000

// ExtTextOutW options.
#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004

// SetTextAlign flags.
#define TA_NOUPDATECP 0
#define TA_UPDATECP 1
#define TA_LEFT 0
#define TA_RIGHT 2
#define TA_CENTER 6
#define TA_TOP 0
#define TA_BOTTOM 8
#define TA_BASELINE 24

// tmPitchAndFamily bits (TMPF_FIXED_PITCH set means a variable pitch font).
#define TMPF_FIXED_PITCH 0x01
#define TMPF_VECTOR 0x02
#define TMPF_TRUETYPE 0x04
#define TMPF_DEVICE 0x08

typedef struct tagTEXTMETRICW {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    // Lies outside tmHeight, unlike the internal leading, so lines are spaced by the sum of both:
    // a height of 16 with external leading 2 gives a step of 18.
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    WCHAR tmFirstChar;
    WCHAR tmLastChar;
    WCHAR tmDefaultChar;
    WCHAR tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
} TEXTMETRICW, *PTEXTMETRICW, *LPTEXTMETRICW;

// The DC functions of the text layer. They draw with the DC's selected
// font, text colour, background colour and mode and text alignment.
WINCE_BEGIN_C
WINGDIAPI int WINAPI DrawTextW(HDC hdc, LPCWSTR lpString, int nCount, LPRECT lpRect, UINT uFormat);
WINGDIAPI BOOL WINAPI ExtTextOutW(HDC hdc, int x, int y, UINT fuOptions, const RECT *lprc, LPCWSTR lpString,
                                   UINT cbCount, const INT *lpDx);
WINGDIAPI BOOL WINAPI GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE lpSize);
// The entries of alpDx are running totals, not single widths. For characters 5, 6 and 7 wide and a
// limit of 12, lpnFit receives 2 and the first two entries are 5 and 11.
WINGDIAPI BOOL WINAPI GetTextExtentExPointW(HDC hdc, LPCWSTR lpszStr, int cchString, int nMaxExtent,
                                             INT *lpnFit, INT *alpDx, LPSIZE lpSize);
WINGDIAPI BOOL WINAPI GetTextMetricsW(HDC hdc, LPTEXTMETRICW lptm);
WINCE_END_C

