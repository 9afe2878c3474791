// The options sheet's title line: the sheet's first "static" child shows the
// current page's title.

#include "talkres.h"
#include "ui.h"

#define TITLE_CCH 260

void SetSheetTitle(HWND hwndPage, UINT uStringId)
{
    if (!hwndPage)
        return;
    HWND hwndSheet = GetParent(hwndPage);
    if (!hwndSheet)
        return;
    HWND hwndChild = GetWindow(hwndSheet, GW_CHILD);
    if (!hwndChild)
        return;
    for (; hwndChild; hwndChild = GetWindow(hwndChild, GW_HWNDNEXT)) {
        WCHAR szClass[TITLE_CCH];
        szClass[0] = 0;
        GetClassNameW(hwndChild, szClass, TITLE_CCH - 1);
        if (wcscmp(szClass, TEXT("static")) == 0)
            break;
    }
    if (hwndChild) {
        WCHAR szTitle[TITLE_CCH];
        szTitle[0] = 0;
        LoadStringW(g_hInstance, uStringId, szTitle, TITLE_CCH - 1);
        SetWindowTextW(hwndChild, szTitle);
    }
    // A new page starts with the soft keyboard down, title line or not.
    LowerSoftKeyboard(hwndSheet);
}
