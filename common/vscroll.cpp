// The vertical scroll position of a window's own scroll bar.

#include "commonui.h"

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(SCROLLINFO) == 28, "SCROLLINFO size");
#endif

int GetVScrollPos(HWND hwnd)
{
    SCROLLINFO si;
    memset(&si, 0, sizeof(si));
    si.cbSize = sizeof(si);
    si.fMask = SIF_POS;
    // nPos stays 0 when the bar's information cannot be read.
    if (!GetScrollInfo(hwnd, SB_VERT, &si))
        return 0;
    return si.nPos;
}

void SetVScrollPos(HWND hwnd, int nPos)
{
    SCROLLINFO si;
    memset(&si, 0, sizeof(si));
    si.cbSize = sizeof(si);
    si.fMask = SIF_POS;
    si.nPos = nPos;
    SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
}
