#include "cfwarning.h"

// Strings are loaded into buffers of 260 units: at most 259 characters.
#define CF_STRING_UNITS 260

int ShowCFWarning(HWND hDlg, HINSTANCE hModule, UINT uTextId)
{
    WCHAR szText[CF_STRING_UNITS];
    WCHAR szCaption[CF_STRING_UNITS];
    // A missing string leaves its buffer empty rather than undefined.
    szText[0] = 0;
    szCaption[0] = 0;
    LoadStringW(hModule, uTextId, szText, CF_STRING_UNITS);
    LoadStringW(hModule, IDS_CFWARNINGCAPTION, szCaption, CF_STRING_UNITS);
    return MessageBoxW(hDlg, szText, szCaption, MB_RETRYCANCEL | MB_ICONWARNING);
}
