// Centring a window on the screen, as the forwarding dialogs do when they
// open and whenever the screen changes (a rotation).

#include "forwarding.h"

BOOL CenterOnScreen(HWND hwnd)
{
    if (!hwnd)
        return FALSE;
    int cxScreen = GetSystemMetrics(SM_CXSCREEN);
    int cyScreen = GetSystemMetrics(SM_CYSCREEN);
    RECT rc;
    GetWindowRect(hwnd, &rc);
    int cx = rc.right - rc.left;
    int cy = rc.bottom - rc.top;
    return MoveWindow(hwnd, (cxScreen - cx) / 2, (cyScreen - cy) / 2, cx, cy, FALSE);
}
