// Helpers that talkres and CallPrefsPlus build from the same source: the
// large-button dialer mode test and the vertical scroll position of a window.
#pragma once

#include <windows.h>

// True when the dialer runs in large-button mode: HKLM
// SoftWare\Velmor\DialStage\LargeBtn holds DialerMode 5 and LargeMode 12.
// Read on every call; a missing key or value is mode off.
BOOL IsLargeButtonMode(void);

// The window's vertical scroll position; 0 when its scroll information
// cannot be read.
int GetVScrollPos(HWND hwnd);

// Sets the window's vertical scroll position and redraws the bar. The bar
// clamps the position to its range; read it back with GetVScrollPos.
void SetVScrollPos(HWND hwnd, int nPos);
