// Fonts of the options pages: the quality chosen by UI language, and fonts
// made from the font a page's DC holds.

#include "ui.h"

int g_ScreenScale = 1;

// -1 until the first font asks for it; then 4 or 5 for the module's life.
static int s_nFontQuality = -1;

BYTE GetFontQuality(void)
{
    if (s_nFontQuality != -1)
        return (BYTE)(s_nFontQuality & 0xFF);
    switch (UiLanguage()) {
    case 0x0404:  // Chinese (Taiwan)
    case 0x0411:  // Japanese
    case 0x0412:  // Korean
    case 0x0804:  // Chinese (PRC)
        s_nFontQuality = ANTIALIASED_QUALITY;
        break;
    default:
        s_nFontQuality = CLEARTYPE_QUALITY;
        break;
    }
    return (BYTE)s_nFontQuality;
}

HFONT CreateDlgFont(HDC hdc, LPCWSTR pszFace, int nHeight, int nWeight)
{
    LOGFONTW lf;
    memset(&lf, 0, sizeof(lf));
    if (hdc) {
        HGDIOBJ hCurrent = GetCurrentObject(hdc, OBJ_FONT);
        if (!hCurrent)
            return NULL;
        if (GetObjectW(hCurrent, sizeof(lf), &lf) != (int)sizeof(lf))
            return NULL;
    }
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
    lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    lf.lfQuality = GetFontQuality();
    // The pages ask for weights such as 728; ORed with the template's 400
    // the result stays bold, which is what they want.
    if (nWeight != 0)
        lf.lfWeight = lf.lfWeight | nWeight;
    if (pszFace) {
        wcsncpy(lf.lfFaceName, pszFace, LF_FACESIZE - 1);
        lf.lfFaceName[LF_FACESIZE - 1] = 0;
    }
    lf.lfHeight = nHeight;
    return CreateFontIndirectW(&lf);
}

HFONT SetPageFont(HWND hwndPage, int nWeight, const int *pIds, int cIds)
{
    HDC hdc = GetDC(hwndPage);
    if (!hdc)
        return NULL;
    HFONT hFont = CreateDlgFont(hdc, NULL, 13 * g_ScreenScale, nWeight);
    ReleaseDC(hwndPage, hdc);
    for (int i = 0; hFont && i < cIds; ++i) {
        HWND h = GetDlgItem(hwndPage, pIds[i]);
        if (h)
            SendMessageW(h, WM_SETFONT, (WPARAM)hFont, TRUE);
    }
    return hFont;
}
