// The header painter: a static control drawn as a section header, with its
// text in the highlight colour over a line along the control's bottom row.
// Its style is one record per module, made at process attach (so COREDLL is
// ready when the system colours are read) and destroyed at detach.

#include <new>

#include "ui.h"

#define HEADER_TEXT_CCH 260
#define HEADER_FONT_HEIGHT 14
// The text's ellipsis stops this many pixels short of the screen's right edge.
#define HEADER_SCREEN_MARGIN 3
#define HEADER_WEIGHT_HEAVY 600
#define HEADER_WEIGHT_LIGHT 400

HeaderStyle::HeaderStyle()
    : crText(0), nWeight(HEADER_WEIGHT_HEAVY), uFormat(0), crLine(0), nLineWidth(1), nInset(6)
{
}

HeaderStyle::~HeaderStyle() {}

alignas(HeaderStyle) static BYTE s_abHeaderStyle[sizeof(HeaderStyle)];
static HeaderStyle *s_pHeaderStyle = NULL;

void ResetHeaderStyle(HeaderStyle *pStyle)
{
    if (!pStyle)
        return;
    pStyle->crText = GetSysColor(COLOR_HIGHLIGHT);
    pStyle->crLine = GetSysColor(COLOR_WINDOWFRAME);
    pStyle->nLineWidth = 1;
    pStyle->nInset = 6;
    pStyle->uFormat = 0;
    pStyle->nWeight = HEADER_WEIGHT_HEAVY;
}

void HeaderStyleAttach(void)
{
    if (s_pHeaderStyle)
        return;
    s_pHeaderStyle = new (s_abHeaderStyle) HeaderStyle();
    ResetHeaderStyle(s_pHeaderStyle);
}

void HeaderStyleDetach(void)
{
    if (!s_pHeaderStyle)
        return;
    s_pHeaderStyle->~HeaderStyle();
    s_pHeaderStyle = NULL;
}

HeaderStyle *GetHeaderStyle(void)
{
    return s_pHeaderStyle;
}

void SetHeaderWeight(BOOL bHeavy)
{
    if (s_pHeaderStyle)
        s_pHeaderStyle->nWeight = bHeavy ? HEADER_WEIGHT_HEAVY : HEADER_WEIGHT_LIGHT;
}

static void PaintHeader(HWND hwnd, const HeaderStyle *pStyle)
{
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    if (!hdc)
        return;
    RECT rc;
    GetClientRect(hwnd, &rc);

    LOGFONTW lf;
    memset(&lf, 0, sizeof(lf));
    lf.lfHeight = HEADER_FONT_HEIGHT * g_ScreenScale;
    lf.lfWeight = pStyle->nWeight;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
    lf.lfClipPrecision = 1;  // CLIP_CHARACTER_PRECIS
    lf.lfQuality = GetFontQuality();
    lf.lfPitchAndFamily = DEFAULT_PITCH;
    wcscpy(lf.lfFaceName, TEXT("Tahoma"));
    HFONT hFont = CreateFontIndirectW(&lf);
    HGDIOBJ hOldFont = hFont ? SelectObject(hdc, hFont) : NULL;

    // The parent's static background; the brush is the parent's to keep.
    HWND hwndParent = GetParent(hwnd);
    HBRUSH hBrush = hwndParent ? (HBRUSH)SendMessageW(hwndParent, WM_CTLCOLORSTATIC, (WPARAM)hdc, (LPARAM)hwnd) : NULL;
    if (hBrush)
        FillRect(hdc, &rc, hBrush);

    HPEN hPen = CreatePen(PS_SOLID, pStyle->nLineWidth, pStyle->crLine);
    HGDIOBJ hOldPen = hPen ? SelectObject(hdc, hPen) : NULL;
    if (hPen) {
        MoveToEx(hdc, rc.left, rc.bottom - pStyle->nLineWidth, NULL);
        LineTo(hdc, rc.right + 1, rc.bottom - pStyle->nLineWidth);
    }

    WCHAR szText[HEADER_TEXT_CCH];
    szText[0] = 0;
    GetWindowTextW(hwnd, szText, HEADER_TEXT_CCH);
    // The text ends 3 pixels short of the screen's right edge, wherever the
    // control sits, and never past the control's own right edge.
    POINT ptOrigin = {0, 0};
    ClientToScreen(hwnd, &ptOrigin);
    RECT rcText = rc;
    rcText.left += pStyle->nInset;
    rcText.top += pStyle->nInset;
    rcText.right = GetSystemMetrics(SM_CXSCREEN) - HEADER_SCREEN_MARGIN - ptOrigin.x;
    if (rcText.right > rc.right)
        rcText.right = rc.right;
    int nOldMode = SetBkMode(hdc, TRANSPARENT);
    COLORREF crOld = SetTextColor(hdc, pStyle->crText);
    DrawTextW(hdc, szText, -1, &rcText, pStyle->uFormat | DT_WORD_ELLIPSIS);
    SetTextColor(hdc, crOld);
    SetBkMode(hdc, nOldMode);

    if (hOldPen)
        SelectObject(hdc, hOldPen);
    if (hOldFont)
        SelectObject(hdc, hOldFont);
    if (hPen)
        DeleteObject(hPen);
    if (hFont)
        DeleteObject(hFont);
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK HeaderWndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_ERASEBKGND:
        return 0;
    case WM_PAINT:
        // Without the module's style (outside attach and detach) the control
        // is only validated.
        if (s_pHeaderStyle) {
            PaintHeader(hwnd, s_pHeaderStyle);
        } else {
            PAINTSTRUCT ps;
            BeginPaint(hwnd, &ps);
            EndPaint(hwnd, &ps);
        }
        return 1;
    default:
        return DefWindowProcW(hwnd, uMsg, wParam, lParam);
    }
}
