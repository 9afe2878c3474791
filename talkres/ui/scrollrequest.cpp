// The scroll position a page's WM_VSCROLL asks for.

#include "ui.h"

// A line is 10 pixels.
#define SCROLL_LINE 10

BOOL VScrollTarget(WPARAM wParam, int nPageHeight, int *pnTarget)
{
    // The base travels in the high word, as an unsigned 16-bit value.
    int nBase = (int)(WORD)HIWORD(wParam);
    switch (LOWORD(wParam)) {
    case SB_LINEUP: *pnTarget = nBase - SCROLL_LINE; return TRUE;
    case SB_LINEDOWN: *pnTarget = nBase + SCROLL_LINE; return TRUE;
    case SB_PAGEUP: *pnTarget = nBase - nPageHeight; return TRUE;
    case SB_PAGEDOWN: *pnTarget = nBase + nPageHeight; return TRUE;
    case SB_THUMBTRACK: *pnTarget = nBase; return TRUE;
    default: return FALSE;
    }
}
