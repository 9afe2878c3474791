// The dialog layout and drawing helpers that the options pages and the
// forwarding settings page share: fonts, the sheet's title line, re-layout
// from a second template, focus tracking and the header painter.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "commonui.h"

// Posted by FocusTrackWndProc to the parent of a control that has just taken
// the focus: wParam is the control's window, lParam 0.
#define WM_CONTROLFOCUSED (WM_USER + 500)

// 1, or 2 once the options sheet has opened on a 192-dpi screen (it never
// goes back while talkres stays loaded). Font heights are multiplied by it.
extern int g_ScreenScale;

// The LOGFONT quality for the UI language: ANTIALIASED_QUALITY for the
// Chinese, Japanese and Korean languages, CLEARTYPE_QUALITY for the others.
// Computed once and kept for the life of the module.
BYTE GetFontQuality(void);

// A font made from the font selected into hdc (or from an all-zero LOGFONT
// without a DC), with the given face (NULL keeps it), lfHeight and weight
// (0 keeps the template's; otherwise ORed with the template's lfWeight). The
// caller deletes it. NULL when the DC has no font, its LOGFONT can't be read
// or the font can't be made.
HFONT CreateDlgFont(HDC hdc, LPCWSTR pszFace, int nHeight, int nWeight);

// A page's font: CreateDlgFont from the page's DC (no face, height 13 x
// ScreenScale, the given weight), sent (redraw TRUE) to each control named
// that the page has, in order. The caller deletes it. NULL, with nothing
// sent, when the page has no DC or the font can't be made.
HFONT SetPageFont(HWND hwndPage, int nWeight, const int *pIds, int cIds);

// Makes string uStringId the text of the sheet's title line (the sheet's
// first child of class "static") and lowers the soft keyboard. Nothing for a
// page without a parent or a sheet without children.
void SetSheetTitle(HWND hwndPage, UINT uStringId);

// Moves the dialog's controls to where template uTemplateId of hInst places
// them and refreshes what the move may spoil (texts and images of buttons
// and statics, list and combo selections). Items without an id (0xFFFF) are
// paired with the dialog's id-less controls in creation order. FALSE when
// the template is missing, truncated or an extended template, a control it
// names is missing, a rectangle can't be mapped or placed, or it has two or
// more id-less items; the controls that could be placed are still moved.
BOOL ApplyLayoutTemplate(HINSTANCE hInst, HWND hwndDlg, UINT uTemplateId);

// True when pszFormat, read as wsprintfW reads it, takes exactly the
// arguments pszKinds names, in that order: 's' a WCHAR string, 'd' an int
// (%d, %i, %u, %x, %X), 'c' a WCHAR; "%%" takes none. A conversion of any
// other kind, a char string or char, or a '%' that starts no conversion
// makes it FALSE, so a text of a window or a resource is only formatted
// when nothing is read that was not passed.
BOOL FormatTakesExactly(LPCWSTR pszFormat, LPCSTR pszKinds);

// The position a page's WM_VSCROLL asks for: the base in the high word of
// wParam (unsigned 16-bit) moved by a line (10 pixels) or a page
// (nPageHeight) for SB_LINEUP, SB_LINEDOWN, SB_PAGEUP and SB_PAGEDOWN, the
// base itself for SB_THUMBTRACK. FALSE for any other request, which the
// page ignores.
BOOL VScrollTarget(WPARAM wParam, int nPageHeight, int *pnTarget);

// One control whose focus changes are reported to its parent, and the
// window procedure it had before.
typedef struct tagFocusTrackEntry {
    int nId;
    WNDPROC pfnPrev;
} FocusTrackEntry;

// Subclasses the dialog's controls named by the table with FocusTrackWndProc,
// in table order, and makes the table the one FocusTrackWndProc consults. A
// control already subclassed keeps the procedure saved for it: the saved
// procedure is never FocusTrackWndProc itself.
void InstallFocusTrack(HWND hwndDlg, FocusTrackEntry *pTable, int cEntries);
LRESULT CALLBACK FocusTrackWndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

// The style that HeaderWndProc paints with: one per module, made at process
// attach and destroyed at detach.
class HeaderStyle {
public:
    HeaderStyle();
    virtual ~HeaderStyle();

    COLORREF crText;   // COLOR_HIGHLIGHT when made
    int nWeight;       // 600, or 400 after SetHeaderWeight(FALSE)
    UINT uFormat;      // DrawTextW format bits added to DT_WORD_ELLIPSIS
    COLORREF crLine;   // COLOR_WINDOWFRAME when made
    int nLineWidth;    // pixels
    int nInset;        // pixels from the control's top-left corner to the text
};

void ResetHeaderStyle(HeaderStyle *pStyle);
void SetHeaderWeight(BOOL bHeavy);
// Called from the library entry.
void HeaderStyleAttach(void);
void HeaderStyleDetach(void);
// The module's style; NULL outside attach and detach.
HeaderStyle *GetHeaderStyle(void);

// A static control's procedure that paints its text as a header: the parent's
// static background, a line along the bottom row, the text inset from the
// top-left corner and cut with an ellipsis 3 pixels from the screen's right
// edge.
LRESULT CALLBACK HeaderWndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

// Platform calls that not every platform build has yet: the UI language
// (0x0409 without it) and the soft keyboard preference (nothing without it).
LANGID UiLanguage(void);
void LowerSoftKeyboard(HWND hwnd);

// PropertySheetW of COMMCTRL, imported by ordinal 18: its result, or -1
// when COMMCTRL or the ordinal is missing.
int RunPropertySheet(LPCPROPSHEETHEADERW pHeader);
